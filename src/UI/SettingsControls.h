// Controls of the settings forms: a painted on/off switch, a segmented picker that may show no segment
// chosen, and a titled section of label/control rows.
#pragma once

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>
#include <QWidget>

class QFormLayout;
class QLabel;

// An on/off switch drawn as a switch, not a check box. toggled() follows clicks and setChecked alike;
// clicked() only the user.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr, bool small = false);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_small;
};

// Segments side by side, at most one chosen. activated() fires on the user's choice only.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(const QStringList& labels, QWidget* parent = nullptr);
    // -1 shows no segment chosen (a stored value none of the segments offers).
    void setCurrentIndex(int index);
    int currentIndex() const;
    QAbstractButton* segment(int index) const { return m_group.button(index); }

signals:
    void activated(int index);

private:
    QButtonGroup m_group;
};

// A titled section of rows: the label at the leading side, the control at the trailing side.
class SettingsSection : public QGroupBox {
    Q_OBJECT
public:
    explicit SettingsSection(const QString& title, QWidget* parent = nullptr);
    // A row; returns the label (null for a row without one).
    QLabel* addRow(const QString& label, QWidget* control);
    void addWideRow(QWidget* row);
    QFormLayout* form() const { return m_form; }

private:
    QFormLayout* m_form;
};

// The secondary text colour of the current palette.
QColor secondaryText(const QWidget* widget);
