// One compact naming field of a tile's strip: a small label and a borderless text field in a rounded box
// that brightens while the field has the keyboard.
#pragma once

#include "UI/Multiview/FieldScrollController.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QVariantAnimation;

class NamingFieldBox : public QWidget {
    Q_OBJECT
public:
    // The text field is exactly width wide whatever it holds: longer text scrolls inside it, its head shown
    // while it is not edited.
    NamingFieldBox(TileNamingField field, const QString& label, int width, const QString& placeholder,
                   bool dimWhenEmpty, FieldScrollController* scroll, QWidget* parent = nullptr);

    TileNamingField field() const { return m_field; }
    QLineEdit* edit() const { return m_edit; }
    QString text() const;
    // A value from the model: shown without counting as an edit.
    void setValue(const QString& value);
    void setShowLabel(bool show);
    // The text field's font: 12 pixels, medium, monospaced.
    static QFont textFont();
    // width, or the least that shows that many characters of the text font whole where that is wider.
    static int widthShowing(int characters, int width);
    bool isFocused() const;
    // The opacities in use now: label, text.
    std::pair<qreal, qreal> opacities() const;
    static constexpr int kFocusFadeMs = 100;
    // How focused the box is drawn, 0 to 1: follows isFocused over kFocusFadeMs, easing in and out.
    qreal focusAmount() const { return m_focusAmount; }
    QVariantAnimation* focusAnimation() const { return m_focusAnimation; }

signals:
    // The operator changed the text (typing, pasting, deleting): never sent for setValue.
    void edited(const QString& text);
    // The text field has lost the keyboard focus (Return, a click elsewhere).
    void focusLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restyle();

    const TileNamingField m_field;
    const bool m_dimWhenEmpty;
    QPointer<FieldScrollController> m_scroll;
    QLabel* m_label;
    QLineEdit* m_edit;
    std::pair<qreal, qreal> m_shownOpacities{-1, -1}; // what the label and text are styled with now
    QVariantAnimation* m_focusAnimation;
    qreal m_focusAmount = 0;
};
