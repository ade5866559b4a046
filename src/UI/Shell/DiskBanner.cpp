// The low-disk banner's capsule, painted.
#include "UI/Shell/DiskBanner.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

// Shows a warning text in a painted capsule that sizes itself to the text. setWarning stores the
// text, switches visibility and asks for new layout and painting; sizeHint and paintEvent then
// measure with the same font and paddings, and must stay in step.
const QColor DiskBanner::kFillColor = QColor::fromRgbF(1.0f, 0.23f, 0.19f, 0.9f);

DiskBanner::DiskBanner(QWidget* parent) : QWidget(parent)
{
    // Mouse events pass through to whatever lies beneath the banner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    hide();
}

// No value hides the banner; a present but empty text still shows the capsule with its icon.
void DiskBanner::setWarning(const std::optional<QString>& warning)
{
    m_text = warning.value_or(QString());
    setVisible(warning.has_value());
    updateGeometry();
    update();
}

QFont DiskBanner::bannerFont() const
{
    QFont font = this->font();
    font.setPixelSize(kFontPixels);
    font.setWeight(QFont::Medium);
    return font;
}

QSize DiskBanner::sizeHint() const
{
    const QFontMetrics metrics(bannerFont());
    // Whole pixels up, so the text is never cut by rounding.
    const int textWidth = int(std::ceil(QFontMetricsF(bannerFont()).horizontalAdvance(m_text))) + 1;
    // The paddings and icon space here are those paintEvent subtracts again, so at this width the
    // text fits whole and is shortened only when the layout gives less.
    return {kPaddingX + kIconSize + kIconSpacing + textWidth + kPaddingX,
            std::max(metrics.height(), kIconSize) + 2 * kPaddingY};
}

void DiskBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect());
    QPainterPath path;
    // A radius of half the height turns both ends into half circles.
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.fillPath(path, kFillColor);

    // A drive with an exclamation badge.
    const qreal top = capsule.center().y() - kIconSize / 2.0;
    const QRectF drive(kPaddingX, top + kIconSize * 0.35, kIconSize * 0.8, kIconSize * 0.5);
    painter.setPen(QPen(Qt::white, 1.3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(drive, 2, 2);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(drive.right() - 3, drive.center().y()), 1, 1);
    // The badge covers the drive's upper right part and reaches 2 pixels into the gap before the
    // text. It is filled white, and the mark takes the capsule's colour to stand out on it.
    const QRectF badge(kPaddingX + kIconSize * 0.5, top - 1, kIconSize * 0.5 + 2, kIconSize * 0.5 + 2);
    painter.drawEllipse(badge);
    painter.setPen(kFillColor);
    QFont badgeFont = bannerFont();
    badgeFont.setPixelSize(8);
    badgeFont.setBold(true);
    painter.setFont(badgeFont);
    painter.drawText(badge, Qt::AlignCenter, QStringLiteral("!"));

    painter.setFont(bannerFont());
    painter.setPen(Qt::white);
    const int textX = kPaddingX + kIconSize + kIconSpacing;
    painter.drawText(QRect(textX, 0, width() - textX - kPaddingX, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(bannerFont()).elidedText(m_text, Qt::ElideRight, width() - textX - kPaddingX));
}
