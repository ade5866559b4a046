// Controls of the settings forms: a painted on/off switch, a segmented picker that may show no segment
// chosen, a one-line text shortened in the middle, and a titled section of label/control rows.
#pragma once

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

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

// One line of text that never sets its row's width: shortened in the middle when it does not fit, with the
// whole text as its tool tip then. For texts the operator types or picks (paths, folder names).
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    // The text as drawn at the present width.
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

// A titled section of rows, each on its own: the label at the leading side (wrapped when the row is
// narrow), the control at the trailing side; a control that grows takes the rest of the row.
class SettingsSection : public QGroupBox {
    Q_OBJECT
public:
    explicit SettingsSection(const QString& title, QWidget* parent = nullptr);
    // A row; returns the label.
    QLabel* addRow(const QString& label, QWidget* control);
    void addWideRow(QWidget* row);
    // Shows or hides the row that holds control (a wide row is its own widget).
    void setRowVisible(QWidget* control, bool visible);
    bool isRowVisible(QWidget* control) const;

private:
    QWidget* rowOf(QWidget* control) const;

    QVBoxLayout* m_rows;
};

// The secondary text colour of the current palette.
QColor secondaryText(const QWidget* widget);
