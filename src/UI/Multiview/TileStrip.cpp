// The strip's two tabs, their painted outline and their placement.
#include "UI/Multiview/TileStrip.h"

#include "UI/Multiview/StripTabShape.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace {

// Places two tabs at the outer ends of a band and paints them. The band has no layout of its own:
// a resize or a layout request runs layoutTabs(), which reads both tabs' size hints, has
// tabFrames() divide the width and sets the geometries. Content put into the rows from leftRow()
// and rightRow() thus decides the next division.
constexpr qreal kOutlineOpacity = 0.22;

// One tab: its shape filled and its top edge and curve stroked, over which the content row lies.
class StripTab : public QWidget {
public:
    StripTab(StripTabShape::Side side, QWidget* parent) : QWidget(parent), m_side(side)
    {
        auto* row = new QHBoxLayout(this);
        row->setSpacing(0);
        const int curve = int(StripTabShape::kCurve);
        // The curved side gets a margin as wide as the curve, so the row's items stay clear of it.
        row->setContentsMargins(side == StripTabShape::Side::leading ? curve : 0, 0,
                                side == StripTabShape::Side::trailing ? curve : 0, 0);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFixedHeight(TileStrip::kHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel down, the 1-pixel pen covers the whole top pixel row; centred on 0, half of
        // it would be clipped.
        const QRectF bounds = QRectF(rect()).adjusted(0, 0.5, 0, 0);
        painter.fillPath(StripTabShape{m_side, StripTabShape::kCurve, false}.path(bounds), TileStrip::stripFill());
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, float(kOutlineOpacity)), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(StripTabShape{m_side, StripTabShape::kCurve, true}.path(bounds));
    }

private:
    StripTabShape::Side m_side;
};

} // namespace

TileStrip::TileStrip(QWidget* parent)
    : QWidget(parent), m_left(new StripTab(StripTabShape::Side::trailing, this)),
      m_right(new StripTab(StripTabShape::Side::leading, this))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The cast holds because StripTab's constructor installs a QHBoxLayout.
QHBoxLayout* TileStrip::leftRow() const { return static_cast<QHBoxLayout*>(m_left->layout()); }

QHBoxLayout* TileStrip::rightRow() const { return static_cast<QHBoxLayout*>(m_right->layout()); }

QColor TileStrip::stripFill() { return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.05f); }

std::pair<QRect, QRect> TileStrip::tabFrames(int width, int leftNatural, int rightNatural)
{
    const int right = std::min(rightNatural, std::max(0, width));
    // Width 300 with natural widths 250 and 90 gives the right tab 90 at x 210 and the left 202,
    // leaving the gap of 8. At width 60 the right tab takes all 60 and the left is clamped from -8
    // to 0.
    const int left = std::clamp(width - right - kMinGap, 0, leftNatural);
    return {QRect(0, 0, left, kHeight), QRect(width - right, 0, right, kHeight)};
}

QSize TileStrip::sizeHint() const
{
    return {m_left->sizeHint().width() + kMinGap + m_right->sizeHint().width(), kHeight};
}

void TileStrip::resizeEvent(QResizeEvent*) { layoutTabs(); }

bool TileStrip::event(QEvent* event)
{
    // A tab whose content changed (a pill appeared, a field grew) asks for a new layout.
    if (event->type() == QEvent::LayoutRequest) {
        layoutTabs();
    }
    return QWidget::event(event);
}

void TileStrip::layoutTabs()
{
    const auto [left, right] = tabFrames(width(), m_left->sizeHint().width(), m_right->sizeHint().width());
    m_left->setGeometry(left);
    m_right->setGeometry(right);
}
