// Painting the logo.
#include "UI/Multiview/TakekeeperLogo.h"

#include "UI/Common/TileFont.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

const QString kWord = QStringLiteral("takekeeper");
const QString kByline = QStringLiteral("by brightfold");

// Shared by size and paint, so the letter spacing counts in the measured width as well as in the
// drawn text.
QFont bylineFont(const TakekeeperLogo& logo)
{
    QFont font = TileFont::make(logo.bylineSize);
    font.setLetterSpacing(QFont::AbsoluteSpacing, logo.bylineSpacing);
    return font;
}

} // namespace

QColor TakekeeperLogo::accent() { return QColor(231, 150, 122); }

// Leaves markOffset out, so a moved mark may reach past this size without shifting the layout. Row
// and byline are stacked, and the wider one sets the width.
QSizeF TakekeeperLogo::size() const
{
    const QFontMetricsF word(TileFont::make(wordSize, QFont::Thin, TileFont::Design::rounded));
    const QFontMetricsF byline(bylineFont(*this));
    const qreal rowWidth = word.horizontalAdvance(kWord) + markSize;
    const qreal rowHeight = std::max(word.height(), markSize);
    return {std::max(rowWidth, byline.horizontalAdvance(kByline)), rowHeight + lineSpacing + byline.height()};
}

void TakekeeperLogo::paint(QPainter& painter, qreal centreX, qreal top) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont wordFont = TileFont::make(wordSize, QFont::Thin, TileFont::Design::rounded);
    const QFontMetricsF word(wordFont);
    const qreal wordWidth = word.horizontalAdvance(kWord);
    const qreal rowHeight = std::max(word.height(), markSize);
    // Word and mark are centred together, so with a 32-pixel mark the word's own middle lies 16
    // pixels left of centreX.
    const qreal rowLeft = centreX - (wordWidth + markSize) / 2;

    painter.setFont(wordFont);
    painter.setPen(wordColour);
    // The row is as high as the taller of word and mark, and the word is centred in it.
    const qreal baseline = top + (rowHeight - word.height()) / 2 + word.ascent();
    painter.drawText(QPointF(rowLeft, baseline), kWord);

    const QRectF square(rowLeft + wordWidth + markOffset.x(), top + (rowHeight - markSize) / 2 + markOffset.y(),
                        markSize, markSize);
    // Multiplied, so an opacity already set by the caller still applies to the mark.
    painter.setOpacity(painter.opacity() * markOpacity);
    QPen ring(accent(), ringWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt counts dashes in pen widths, so the pixel lengths are divided: 4.5 / 1.8 gives 2.5.
    ring.setDashPattern({dashOn / ringWidth, dashOff / ringWidth});
    ring.setMiterLimit(10);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path; moving in by half its width keeps the ring inside the square.
    const qreal inset = ringWidth / 2;
    painter.drawEllipse(square.adjusted(inset, inset, -inset, -inset));
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent());
    painter.drawEllipse(square.center(), dotDiameter / 2, dotDiameter / 2);
    painter.setOpacity(painter.opacity() / markOpacity);

    const QFont byFont = bylineFont(*this);
    const QFontMetricsF byline(byFont);
    painter.setFont(byFont);
    painter.setPen(bylineColour);
    painter.drawText(QPointF(centreX - byline.horizontalAdvance(kByline) / 2,
                             top + rowHeight + lineSpacing + byline.ascent()),
                     kByline);
    // Gives the caller back its font, pen, brush, opacity and render hints.
    painter.restore();
}
