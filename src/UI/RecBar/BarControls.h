// Small painted controls of the record bar: text chips, folder and gear buttons, and the glyphs they draw.
// None of them takes the keyboard focus, so keys keep going to the window's shortcuts and fields.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <functional>

// How a chip looks right now: text colour, fill (may be transparent), stroke (may be transparent).
struct ChipLook {
    QColor text;
    QColor fill;
    QColor stroke;
    qreal radius = 5;
};

// A text chip whose look is asked for at every paint, so it follows the model and the colour scheme.
class ChipButton : public QAbstractButton {
    Q_OBJECT
public:
    ChipButton(const QString& text, QFont font, QMargins padding, std::function<ChipLook()> look,
               QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMargins m_padding;
    std::function<ChipLook()> m_look;
};

namespace Glyph {
enum class Kind { folder, folderPlus, gear, camera };
// Draws the glyph in a square of side size at topLeft, in colour.
void paint(QPainter& painter, Kind kind, QPointF topLeft, qreal size, const QColor& colour);
} // namespace Glyph

// A glyph with an optional text beside it on a rounded, lightly filled plate: the bar's folder buttons,
// the gear and the camera menu.
class GlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QColor ink;
        QColor fill;
        QColor stroke = Qt::transparent;
        qreal radius = 5;
    };
    GlyphButton(Glyph::Kind glyph, qreal glyphSize, QMargins padding, std::function<Look()> look,
                QWidget* parent = nullptr);
    // The text beside the glyph ("" shows the glyph alone).
    void setLabel(const QString& label, const QFont& font, int spacing);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph::Kind m_glyph;
    qreal m_glyphSize;
    QMargins m_padding;
    std::function<Look()> m_look;
    QString m_label;
    QFont m_labelFont;
    int m_spacing = 5;
};

// The bar's fonts: the system font, or its monospaced design, at a pixel size and weight.
QFont barFont(int pixelSize, QFont::Weight weight, bool monospaced);
