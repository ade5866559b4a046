// Painted chips and glyph buttons of the record bar.
#include "UI/RecBar/BarControls.h"

#include "UI/Common/Theme.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

// Supplies the bar's fonts and two painted buttons, one for text and one for a glyph with an
// optional label. Neither button stores colours: each paint calls the look function given to the
// constructor, so a change of state needs only an update() to show. Size hints are built from font
// metrics, glyph size and padding, and GlyphButton::paintEvent() lays its content out from the
// same values, so those two have to change together. The glyphs are vector drawings that scale to
// the size asked for.
QFont barFont(int pixelSize, QFont::Weight weight, bool monospaced)
{
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The look function is called at every paint without a check, so it must not be empty, and what it
// captures has to live as long as the button.
ChipButton::ChipButton(const QString& text, QFont font, QMargins padding, std::function<ChipLook()> look,
                       QWidget* parent)
    : QAbstractButton(parent), m_padding(padding), m_look(std::move(look))
{
    setText(text);
    setFont(font);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize ChipButton::sizeHint() const
{
    // A text 40 pixels wide with 8 pixels of padding on each side gives a width of 56.
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + m_padding.left() + m_padding.right(),
                 metrics.height() + m_padding.top() + m_padding.bottom());
}

void ChipButton::paintEvent(QPaintEvent*)
{
    // Asked once per paint, so plate and text show the same state.
    const ChipLook look = m_look();
    QPainter painter(this);
    Theme::paintPlate(painter, rect(), look.radius, look.fill, look.stroke);
    painter.setPen(look.text);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

namespace Glyph {

void paint(QPainter& painter, Kind kind, QPointF topLeft, qreal size, const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(topLeft);
    // At size 14 the factor is 0.875, which also thins the 1.4 pen to about 1.2 pixels.
    painter.scale(size / 16.0, size / 16.0); // drawn on a 16 × 16 grid
    const QPen pen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (kind) {
    case Kind::folder:
    case Kind::folderPlus: {
        QPainterPath folder;
        folder.moveTo(1.5, 3.5);
        folder.lineTo(6, 3.5);
        folder.lineTo(7.5, 5);
        folder.lineTo(14.5, 5);
        folder.lineTo(14.5, 13.5);
        folder.lineTo(1.5, 13.5);
        folder.closeSubpath();
        painter.setPen(pen);
        painter.drawPath(folder);
        if (kind == Kind::folderPlus) {
            // The plus is centred on (8, 9.5), with arms of 2.2 units.
            painter.drawLine(QPointF(8, 7.3), QPointF(8, 11.7));
            painter.drawLine(QPointF(5.8, 9.5), QPointF(10.2, 9.5));
        }
        break;
    }
    case Kind::gear: {
        QPainterPath gear;
        constexpr int teeth = 8;
        // Sixteen steps of 22.5° alternate between tooth tips (radius 7.2) and gaps (5.6). Each
        // step adds an edge about 20.5° wide, and the 2° left over become the steep flank to the
        // next one.
        for (int i = 0; i < teeth * 2; ++i) {
            const qreal angle = i * M_PI / teeth;
            const qreal r = (i % 2 == 0) ? 7.2 : 5.6;
            const qreal half = M_PI / teeth / 2.2;
            const QPointF a(8 + r * qCos(angle - half), 8 + r * qSin(angle - half));
            const QPointF b(8 + r * qCos(angle + half), 8 + r * qSin(angle + half));
            // Without the moveTo() the outline would start at the origin, outside the gear.
            if (i == 0) {
                gear.moveTo(a);
            } else {
                gear.lineTo(a);
            }
            gear.lineTo(b);
        }
        gear.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(QPointF(8, 8), 2.3, 2.3);
        // The hole is cut out of the path rather than painted over, so the plate shows through it.
        painter.fillPath(gear.subtracted(hole), colour);
        break;
    }
    case Kind::camera: {
        QPainterPath body;
        // The body ends at x = 11 and the lens starts at 11.5, a half-unit gap that keeps them
        // apart.
        body.addRoundedRect(QRectF(1, 4.5, 10, 8), 1.5, 1.5);
        QPainterPath lens;
        lens.moveTo(11.5, 7.5);
        lens.lineTo(15, 5.5);
        lens.lineTo(15, 11.5);
        lens.lineTo(11.5, 9.5);
        lens.closeSubpath();
        painter.fillPath(body, colour);
        painter.fillPath(lens, colour);
        break;
    }
    }
    // Takes back the shift and scale, so the caller can go on in widget coordinates.
    painter.restore();
}

} // namespace Glyph

GlyphButton::GlyphButton(Glyph::Kind glyph, qreal glyphSize, QMargins padding, std::function<Look()> look,
                         QWidget* parent)
    : QAbstractButton(parent), m_glyph(glyph), m_glyphSize(glyphSize), m_padding(padding), m_look(std::move(look))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void GlyphButton::setLabel(const QString& label, const QFont& font, int spacing)
{
    // RecBar::followWidth() sets the labels at every resize; unchanged ones stop here and cause no
    // new layout.
    if (label == m_label && font == m_labelFont && spacing == m_spacing) {
        return;
    }
    m_label = label;
    m_labelFont = font;
    m_spacing = spacing;
    updateGeometry();
    update();
}

QSize GlyphButton::sizeHint() const
{
    const int glyph = qCeil(m_glyphSize);
    int width = glyph;
    int height = glyph;
    if (!m_label.isEmpty()) {
        const QFontMetrics metrics(m_labelFont);
        // The spacing counts only with a label: glyph 10, spacing 4, text 24 and padding 7 + 7
        // make 52.
        width += m_spacing + metrics.horizontalAdvance(m_label);
        height = std::max(height, metrics.height());
    }
    return QSize(width + m_padding.left() + m_padding.right(), height + m_padding.top() + m_padding.bottom());
}

void GlyphButton::paintEvent(QPaintEvent*)
{
    const Look look = m_look();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Theme::paintPlate(painter, rect(), look.radius, look.fill, look.stroke);
    const QRect content = rect().marginsRemoved(m_padding);
    const qreal glyphTop = content.top() + (content.height() - m_glyphSize) / 2.0;
    Glyph::paint(painter, m_glyph, QPointF(content.left(), glyphTop), m_glyphSize, look.ink);
    if (!m_label.isEmpty()) {
        painter.setFont(m_labelFont);
        painter.setPen(look.ink);
        QRect text = content;
        // Uses the same rounded-up glyph size as sizeHint(), so the text gets the full width
        // reserved for it.
        text.setLeft(content.left() + qCeil(m_glyphSize) + m_spacing);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, m_label);
    }
}
