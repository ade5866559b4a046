// The camera tile: picture, overlays, border, monitoring column, strip, focus and drag-to-swap.
#include "UI/Multiview/ChannelTile.h"

#include "App/CaptureSession.h"
#include "Capture/CaptureChannel.h"
#include "UI/Common/TileFont.h"
#include "UI/Multiview/AudioMeterView.h"
#include "UI/Multiview/ConnectionPill.h"
#include "UI/Multiview/FieldScrollController.h"
#include "UI/Multiview/MonitorButton.h"
#include "UI/Multiview/NamingRecButton.h"
#include "UI/Multiview/PreviewLayerView.h"
#include "UI/Multiview/SystemColor.h"
#include "UI/Multiview/TakekeeperLogo.h"
#include "UI/Multiview/TileNamingFields.h"
#include "UI/Multiview/TileStrip.h"
#include "UI/Multiview/TriggerPill.h"

#include <QApplication>
#include <QDateTime>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>

namespace {

// Composes a camera tile from a live picture, a monitoring column, a strip of controls and a
// transparent layer on which the badges, the no-signal card and the border are painted. Channel
// signals lead to refreshOverlays(), which repaints that layer and keeps the blink timer in line
// with recording; TileOverlays::of() decides what is visible from a plain set of facts. Children
// are placed by hand in layoutChildren() on a resize. Dragging the strip's left tab carries the
// channel's id as text, and the tile that receives it asks the session to swap the two places.
const QString kDeviceConnected = QStringLiteral("기기 연결됨");
const QString kNoSdiSignal = QStringLiteral("SDI 신호 없음");
const QString kNoHdmiSignal = QStringLiteral("HDMI 신호 없음");

constexpr qreal kBadgeBackground = 0.72;
// Shared by the monitoring button and the meters, so that the two fade as one column.
constexpr qreal kColumnOpacity = 0.72;
constexpr qreal kDimmedDot = 0.2;

// The sizes that differ between a large tile and a tile of a grid.
struct TileMetrics {
    // The two tables below fill these fields by position, so a field added, removed or moved here
    // must be changed at the same place in both.
    qreal groupSpacing, rowSpacing;
    qreal wordSize, markSize, ringWidth, dashOn, dashOff, dotDiameter;
    QPointF markOffset;
    qreal bylineSize, bylineSpacing;
    qreal statusDot, statusDotSpacing, connectedSize, noSignalSize, deviceNameSize;
    qreal boltSize, triggerTextSize;
    qreal recDot, recTextSize, recMarginX, recMarginY;
    qreal slateSymbol, slateTextSize;
    qreal columnHeight, columnSpacing, columnRight, columnBottom;
    int monitorSymbol;
};

const TileMetrics kLarge{10, 4, 66, 66, 4.2, 10.5, 7.5, 12, {-16, 4}, 18, 3, 6, 5, 11, 12, 9, 9, 10,
                         8, 11, 8, 5, 9, 10, 148, 5, 10, 8, 22};
const TileMetrics kSmall{5, 2, 33, 33, 2.1, 5.5, 3.8, 6, {-8, 2}, 9, 1.5, 4, 3, 7.5, 8, 6.5, 7, 8,
                         6, 8, 6, 3, 7, 8, 90, 3, 6, 5, 16};

const TileMetrics& metrics(bool large) { return large ? kLarge : kSmall; }

// "bolt.fill": a lightning bolt in a square of the given size.
QPainterPath boltPath(const QRectF& box)
{
    const qreal x = box.left(), y = box.top(), w = box.width(), h = box.height();
    QPainterPath p;
    // The points are fractions of the box, so the bolt scales with it. The two waist edges lie at
    // 0.58 and 0.40 of the height, which gives the zigzag.
    p.moveTo(x + 0.62 * w, y);
    p.lineTo(x + 0.12 * w, y + 0.58 * h);
    p.lineTo(x + 0.46 * w, y + 0.58 * h);
    p.lineTo(x + 0.36 * w, y + h);
    p.lineTo(x + 0.88 * w, y + 0.40 * h);
    p.lineTo(x + 0.54 * w, y + 0.40 * h);
    p.closeSubpath();
    return p;
}

// "doc.viewfinder": a page inside four corner brackets.
void paintViewfinder(QPainter& painter, const QRectF& box, const QColor& colour)
{
    painter.save();
    const qreal s = box.width();
    const qreal arm = 0.28 * s;
    painter.setPen(QPen(colour, std::max(1.0, 0.1 * s), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // The brackets are moved in by half of the 0.1 stroke so that the stroke keeps to the box.
    const QRectF r = box.adjusted(0.05 * s, 0.05 * s, -0.05 * s, -0.05 * s);
    const QPointF corners[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    // Both offset tables follow the order of corners, clockwise from the top left, and point
    // inward: at the bottom right the arms run left and up.
    const QPointF dx[4] = {{arm, 0}, {-arm, 0}, {-arm, 0}, {arm, 0}};
    const QPointF dy[4] = {{0, arm}, {0, arm}, {0, -arm}, {0, -arm}};
    for (int i = 0; i < 4; ++i) {
        // Drawing arm, corner and arm as one polyline gives the corner a round join instead of two
        // line ends.
        painter.drawPolyline(QPolygonF{corners[i] + dy[i], corners[i], corners[i] + dx[i]});
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(box.center().x() - 0.2 * s, box.center().y() - 0.26 * s, 0.4 * s, 0.52 * s),
                            0.06 * s, 0.06 * s);
    painter.restore();
}

// The layer over the picture and the strip on which the tile paints its overlays and border.
class OverlayLayer : public QWidget {
public:
    // The layer is a child of the tile, so its plain pointer to the tile does not outlive it.
    explicit OverlayLayer(ChannelTile* tile) : QWidget(tile), m_tile(tile)
    {
        // It covers the whole tile, so without this it would swallow clicks meant for the picture,
        // the monitoring button and the strip.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // No background is filled in, which lets the picture and the strip show through.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_tile->paintOverlay(painter);
    }

private:
    ChannelTile* m_tile;
};

} // namespace

// Decides from the facts alone, without touching a widget or the channel, so the same facts give
// the same overlays.
TileOverlays TileOverlays::of(const TileFacts& facts)
{
    TileOverlays shown;
    shown.noSignalCard = !facts.hasSignal;
    // The name belongs to the no-signal card, so it disappears with it even when a device name is
    // known.
    shown.deviceNameRow = shown.noSignalCard && !facts.deviceName.isEmpty();
    shown.triggerBadge = facts.triggerKind != TriggerKind::Manual;
    shown.triggerStatus = shown.triggerBadge && facts.triggerKind == TriggerKind::CameraFlag
                          && !facts.statusText.isEmpty();
    shown.recBadge = facts.isRecording;
    // A small tile shows REC without the clip name, even when one is known.
    shown.clipName = facts.isRecording && facts.large && facts.clipName.has_value();
    shown.slateBadge = facts.slate.has_value();
    // One border is chosen by rank: a drag target outranks recording, so a recording tile under a
    // drag turns blue and goes back to red afterwards.
    if (facts.isDragTarget) {
        shown.border = {SystemColor::blue(0.65), 3};
    } else if (facts.isRecording) {
        shown.border = {SystemColor::red(), 2};
    } else {
        shown.border = {SystemColor::white(0.06), 1};
    }
    return shown;
}

// The channel argument is moved into m_channel, so later initialisers must read the member. The
// picture needs it, which means m_channel has to be declared before m_picture in the class.
ChannelTile::ChannelTile(CaptureSession& session, std::shared_ptr<CaptureChannel> channel, bool large, QWidget* parent)
    : QWidget(parent), m_session(&session), m_channel(std::move(channel)), m_large(large),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); }),
      m_picture(new PreviewLayerView(m_channel->preview(), this)), m_monitor(new MonitorButton(this)),
      m_meters(new AudioMeterView(large, this)), m_strip(new TileStrip(this)),
      m_scroll(new FieldScrollController(this)), m_overlay(new OverlayLayer(this)),
      m_blink(new QTimer(this))
{
    setAcceptDrops(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    m_monitor->setSymbolSize(metrics(large).monitorSymbol);
    m_monitor->setOpacity(kColumnOpacity);
    m_monitor->setToolTip(QStringLiteral("모니터링"));
    m_meters->setOpacity(kColumnOpacity);
    // Creates m_naming, which layoutChildren() uses without a null check, so it must run before
    // the first resize.
    buildStrip();
    // Raised above its siblings, or the picture would hide the badges and the strip would cover
    // the border.
    m_overlay->raise();
    // The left tab is the drag handle; its mouse events are watched in eventFilter().
    m_strip->leftTab()->installEventFilter(this);
    m_strip->leftTab()->setCursor(Qt::OpenHandCursor);

    CaptureChannel* c = m_channel.get();
    connect(m_picture, &PreviewLayerView::doubleClicked, this, &ChannelTile::handleDoubleClick);
    // The click changes the channel, not the button. The button follows through
    // isMonitoringChanged, so it also shows a change made elsewhere.
    connect(m_monitor, &QAbstractButton::clicked, this, [this] { m_channel->setIsMonitoring(!m_channel->isMonitoring()); });
    connect(c, &CaptureChannel::isMonitoringChanged, this, [this] { m_monitor->setOn(m_channel->isMonitoring()); });
    // The signal reports later changes, so the present state is copied once by hand; the levels
    // are treated the same way below.
    m_monitor->setOn(c->isMonitoring());
    auto levels = [this] { m_meters->setLevels(m_channel->audioLevelL(), m_channel->audioLevelR()); };
    connect(c, &CaptureChannel::audioLevelsChanged, this, levels);
    levels();
    // These signals share one member type, which lets them sit in one list. What they report is
    // not passed on: the overlay takes the channel's state afresh when it paints.
    for (auto signal : {&CaptureChannel::hasSignalChanged, &CaptureChannel::connectionChanged,
                        &CaptureChannel::triggerKindChanged, &CaptureChannel::statusTextChanged,
                        &CaptureChannel::isRecordingChanged, &CaptureChannel::currentClipNameChanged,
                        &CaptureChannel::latestSlateChanged}) {
        connect(c, signal, this, &ChannelTile::refreshOverlays);
    }
    // Fires once per start; the handler asks for the next wake itself, so the blink stays tied to
    // the clock instead of drifting with a fixed interval.
    m_blink->setSingleShot(true);
    connect(m_blink, &QTimer::timeout, this, [this] {
        // Repaints just the dot, with a pixel around it for the soft edge. The rectangle is the
        // one left by the last painting of the REC badge, and it fits because layer and tile share
        // their origin.
        m_overlay->update(m_recDotRect.toAlignedRect().adjusted(-1, -1, 1, 1));
        scheduleBlink();
    });
    refreshOverlays();
}

ChannelTile::~ChannelTile() = default;

// The naming row's sideways scroller. It asks for the row's natural width as the row is now (a field shows or
// hides), where a plain scroll area keeps the size the row had when it was set.
class NamingRowScroller : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Falls back to the base hint while no widget has been set.
    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QScrollArea::sizeHint(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::Resize) {
            // A resized naming row makes the layout ask for sizeHint() again, so the scroller
            // follows it.
            updateGeometry();
        }
        // The base class also relies on this filter to follow its widget, so the event is passed
        // on.
        return QScrollArea::eventFilter(watched, event);
    }
};

// A 1-pixel divider of grey 0.25, 6 pixels short of the strip's top and bottom.
static QWidget* stripDivider(QWidget* parent)
{
    auto* divider = new QWidget(parent);
    divider->setFixedSize(1, TileStrip::kHeight - 12);
    // A plain widget paints its palette's window colour only when automatic filling is on.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.25f, 0.25f, 0.25f));
    divider->setPalette(palette);
    return divider;
}

// Fills the strip's two tabs from left to right. The left one holds the optional connection pill
// and the naming row, the right one the trigger pill and the record button.
void ChannelTile::buildStrip()
{
    QHBoxLayout* left = m_strip->leftRow();
    // The pill comes with its own spacing and divider, so a channel that is not offered one starts
    // directly with the naming row.
    if (ConnectionPill::isOffered(*m_channel)) {
        m_connection = new ConnectionPill(m_channel, m_strip->leftTab());
        left->addSpacing(6);
        left->addWidget(m_connection, 0, Qt::AlignVCenter);
        left->addSpacing(6);
        left->addWidget(stripDivider(m_strip->leftTab()), 0, Qt::AlignVCenter);
    }
    // The naming row at its natural width, scrolling sideways (without bars) when the tab is narrower.
    m_naming = new TileNamingFields(*m_session, m_channel, m_scroll);
    auto* scroller = new NamingRowScroller(m_strip->leftTab());
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its own size instead of being squeezed to the viewport; that is what leaves
    // something to scroll.
    scroller->setWidgetResizable(false);
    scroller->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroller->setWidget(m_naming);
    scroller->setFixedHeight(TileStrip::kHeight);
    scroller->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    scroller->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The stretch gives the naming row the width left over in the tab.
    left->addWidget(scroller, 1);
    // The scroll controller holds this callback and could outlive the fields while the tile is
    // torn down. The guarded pointer turns null when they are destroyed, and the step is then
    // dropped.
    m_scroll->onStep = [naming = QPointer<TileNamingFields>(m_naming)](TileNamingField field, int step) {
        if (naming) {
            naming->step(field, step);
        }
    };

    QHBoxLayout* right = m_strip->rightRow();
    m_trigger = new TriggerPill(m_channel, m_strip->rightTab());
    right->addSpacing(6);
    right->addWidget(m_trigger, 0, Qt::AlignVCenter);
    right->addSpacing(6);
    right->addWidget(stripDivider(m_strip->rightTab()), 0, Qt::AlignVCenter);
    m_record = new NamingRecButton(m_channel, m_strip->rightTab());
    right->addWidget(m_record);
}

// Copies the channel's present state together with the tile's own size class and drag flag into
// one value, the input TileOverlays::of() works from.
TileFacts ChannelTile::facts() const
{
    const CaptureChannel& c = *m_channel;
    TileFacts f;
    f.hasSignal = c.hasSignal();
    f.deviceName = c.deviceName();
    f.triggerKind = c.triggerKind();
    f.statusText = c.statusText();
    f.isRecording = c.isRecording();
    f.clipName = c.currentClipName();
    f.slate = c.latestSlate();
    f.large = m_large;
    f.isDragTarget = m_isDragTarget;
    return f;
}

void ChannelTile::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
    // A pending wake was computed from the old clock, so it is scheduled anew.
    refreshOverlays();
}

qreal ChannelTile::recDotOpacity(qint64 msSinceEpoch)
{
    // The phase depends on the time alone, so tiles reading the same clock blink together whenever
    // their recordings began. With a period of 750 ms, time 1000 falls in period 1 and is dimmed,
    // and 1500 falls in period 2 and is full.
    const qint64 n = msSinceEpoch / kBlinkMs;
    return n % 2 == 0 ? 1.0 : kDimmedDot;
}

std::optional<QUuid> ChannelTile::strictUuid(const QString& text)
{
    // Requires the whole text to be the plain 36-character form, which is what startDrag() writes.
    // QUuid's own parser also takes braces and answers bad text with a null id, so the shape is
    // checked before it is called.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    return QUuid::fromString(text);
}

// Tells whether the data held a channel id in the expected form; it does not report what the
// session made of the swap. Text that is no such id is refused before the session is asked.
bool ChannelTile::acceptDrop(const QMimeData* data)
{
    if (!data || !data->hasText()) {
        return false;
    }
    const std::optional<QUuid> from = strictUuid(data->text());
    if (!from) {
        return false;
    }
    if (m_session) {
        m_session->swapDisplayOrder(*from, m_channel->id);
    }
    return true;
}

void ChannelTile::handleDoubleClick()
{
    if (!m_session) {
        return;
    }
    // On a large tile the double click gives up the focus; on a small one it trades places with
    // the focused channel.
    if (m_large) {
        m_session->setFocusedChannelID(std::nullopt);
    } else {
        m_session->swapFocusedWith(m_channel->id);
    }
}

void ChannelTile::refreshOverlays()
{
    // Starting or ending a recording arrives here as well, so the timer is started or stopped
    // along with the repaint.
    scheduleBlink();
    m_overlay->update();
}

void ChannelTile::scheduleBlink()
{
    // Without a recording there is no dot to blink, so an idle tile causes no timer wakes.
    if (!m_channel->isRecording()) {
        m_blink->stop();
        return;
    }
    // The dot changes on whole multiples of 0.75 s of the clock: wake just after the next one.
    const qint64 now = m_clock();
    // With a period of 750 ms and a clock 600 ms into it, the wait is 150 + 2 = 152 ms. The 2 ms
    // put the wake past the boundary, where the dot has its new opacity.
    const qint64 wait = kBlinkMs - (now % kBlinkMs) + 2;
    // Starting a running timer replaces its wait, so repeated refreshes leave a single wake
    // pending. A wake that comes early just schedules another short one.
    m_blink->start(int(wait));
}

void ChannelTile::setDragTarget(bool on)
{
    // Repeated calls with the same value cost no repaint.
    if (on != m_isDragTarget) {
        m_isDragTarget = on;
        m_overlay->update();
    }
}

// In the tile's coordinates, which the overlay shares. A tile lower than its strip gets an empty
// picture area, never a negative height.
QRectF ChannelTile::pictureArea() const { return QRectF(0, 0, width(), std::max(0, height() - kStripHeight)); }

void ChannelTile::resizeEvent(QResizeEvent*) { layoutChildren(); }

void ChannelTile::layoutChildren()
{
    const TileMetrics& m = metrics(m_large);
    const QRect picture = pictureArea().toRect();
    m_picture->setGeometry(picture);
    // QRect's bottom() is the last row inside the rectangle, so the strip begins one pixel below
    // it.
    m_strip->setGeometry(0, picture.bottom() + 1, width(), kStripHeight);
    m_overlay->setGeometry(rect());
    // The field labels are given up first when the tile gets narrow.
    m_naming->setShowLabels(width() >= TileNamingFields::kLabelWidth);

    // The lower-right column: the monitoring button on top, the meters filling the rest.
    const QSize button = m_monitor->sizeHint();
    const int metersWidth = 2 * m_meters->barWidth() + AudioMeterView::kSpacing;
    // The wider part sets the column's width and the other is centred in it. On a large tile the
    // meters need 36 pixels and the button 30, so the button moves in by 3.
    const int columnWidth = std::max(button.width(), metersWidth);
    // A low picture shortens the column: on a small tile with 80 pixels of picture it is min(90,
    // 80 - 5) = 75 high and starts at the top edge.
    const int columnHeight = std::min(int(m.columnHeight), std::max(0, picture.height() - int(m.columnBottom)));
    const int right = picture.right() + 1 - int(m.columnRight);
    const int bottom = picture.bottom() + 1 - int(m.columnBottom);
    const int top = bottom - columnHeight;
    const int left = right - columnWidth;
    m_monitor->setGeometry(left + (columnWidth - button.width()) / 2, top, button.width(), button.height());
    const int metersTop = top + button.height() + int(m.columnSpacing);
    // The meters get what the button leaves: 148 - 30 - 5 = 113 pixels on a large tile at full
    // height. The clamp covers a column too short for the button and the gap.
    m_meters->setGeometry(left + (columnWidth - metersWidth) / 2, metersTop, metersWidth, std::max(0, bottom - metersTop));
}

void ChannelTile::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the presence of text is tested while the drag hovers; whether it is a channel id is
    // settled at the drop.
    if (event->mimeData()->hasText()) {
        setDragTarget(true);
        event->acceptProposedAction();
    }
}

void ChannelTile::dragLeaveEvent(QDragLeaveEvent*) { setDragTarget(false); }

void ChannelTile::dropEvent(QDropEvent* event)
{
    // A drop comes instead of a leave event, so the highlight has to be cleared here too.
    setDragTarget(false);
    if (acceptDrop(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

// Turns a press and a long enough move on the left tab into a drag. Presses and releases are noted
// but passed on, so the tab still handles them.
bool ChannelTile::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_strip->leftTab()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A press of another button clears the flag, so moving with it held does not begin a
            // drag.
            m_pressed = mouse->button() == Qt::LeftButton;
            m_pressPos = mouse->position().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_pressed = false;
        } else if (event->type() == QEvent::MouseMove && m_pressed) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Until the pointer has moved by the platform's drag distance this still counts as a
            // click.
            if ((mouse->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
                // Cleared before the drag starts, because the drag may take the release event for
                // itself and the next move would then begin a second one.
                m_pressed = false;
                startDrag();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChannelTile::startDrag()
{
    auto* data = new QMimeData;
    // Written without braces, since strictUuid() on the receiving side refuses them.
    data->setText(m_channel->id.toString(QUuid::WithoutBraces));
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data.
    drag->setMimeData(data);
    // A small picture of the tile under the pointer.
    const QPixmap shot = grab().scaledToWidth(std::min(200, std::max(1, width())), Qt::SmoothTransformation);
    drag->setPixmap(shot);
    // The hot spot is the picture's centre, so the pointer holds it in the middle.
    drag->setHotSpot(QPoint(shot.width() / 2, shot.height() / 2));
    // Does not return until the drag ends. The result is not needed, because the tile that takes
    // the drop asks for the swap.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void ChannelTile::paintOverlay(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The decision is taken once for this painting and handed down, so the card, the badges and
    // the border agree with each other.
    const TileOverlays shown = overlays();
    const QRectF area = pictureArea();
    if (shown.noSignalCard) {
        paintNoSignalCard(painter, area, shown);
    }
    // Painted after the card, so the badges stay readable over it, and before the border, which
    // ends up on top.
    paintTopLeft(painter, area, shown);

    // The border along the outer edge, centred on it: only its inner half shows.
    painter.setPen(QPen(shown.border.colour, shown.border.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // With the outer half cut off by the widget's edge, the recording pen of width 2 shows as a
    // 1-pixel line and the drag pen of width 3 as 1.5.
    painter.drawRect(QRectF(rect()));
}

// Works in two passes: the heights of the rows are added up first to centre the block, then the
// rows are painted downwards with y as the running top edge.
void ChannelTile::paintNoSignalCard(QPainter& painter, const QRectF& area, const TileOverlays& shown)
{
    const TileMetrics& m = metrics(m_large);
    TakekeeperLogo logo;
    logo.wordSize = m.wordSize;
    logo.wordColour = SystemColor::white(0.55);
    logo.markSize = m.markSize;
    logo.ringWidth = m.ringWidth;
    logo.dashOn = m.dashOn;
    logo.dashOff = m.dashOff;
    logo.dotDiameter = m.dotDiameter;
    logo.markOffset = m.markOffset;
    logo.markOpacity = 0.65;
    logo.bylineSize = m.bylineSize;
    logo.bylineSpacing = m.bylineSpacing;
    logo.lineSpacing = m.rowSpacing;

    const QFont connectedFont = TileFont::make(m.connectedSize, QFont::Medium);
    const QFont noSignalFont = TileFont::make(m.noSignalSize);
    const QFont nameFont = TileFont::make(m.deviceNameSize);
    const QFontMetricsF connected(connectedFont), noSignal(noSignalFont), name(nameFont);
    // HDMI has its own text; any other connection is described as SDI.
    const QString signalText = m_channel->connection() == DLInputConnection::HDMI ? kNoHdmiSignal : kNoSdiSignal;

    const QSizeF logoSize = logo.size();
    qreal stateHeight = std::max(connected.height(), m.statusDot) + m.rowSpacing + noSignal.height();
    // The name row counts only when it will be painted, otherwise the rest would sit above the
    // centre.
    if (shown.deviceNameRow) {
        stateHeight += m.rowSpacing + name.height();
    }
    const qreal total = logoSize.height() + m.groupSpacing + stateHeight;
    const qreal cx = area.center().x();
    qreal y = area.center().y() - total / 2;
    logo.paint(painter, cx, y);
    y += logoSize.height() + m.groupSpacing;

    // "기기 연결됨" with its dot.
    const qreal rowHeight = std::max(connected.height(), m.statusDot);
    // Dot, gap and text are measured as one row so that they are centred together, not the text
    // alone.
    const qreal rowWidth = m.statusDot + m.statusDotSpacing + connected.horizontalAdvance(kDeviceConnected);
    qreal x = cx - rowWidth / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColor::orange(0.8));
    painter.drawEllipse(QRectF(x, y + (rowHeight - m.statusDot) / 2, m.statusDot, m.statusDot));
    painter.setFont(connectedFont);
    painter.setPen(SystemColor::orange(0.8));
    // drawText() takes the baseline at a point, so the ascent is added to the top of the line; the
    // other texts are placed in the same way.
    painter.drawText(QPointF(x + m.statusDot + m.statusDotSpacing, y + (rowHeight - connected.height()) / 2 + connected.ascent()),
                     kDeviceConnected);
    y += rowHeight + m.rowSpacing;

    painter.setFont(noSignalFont);
    painter.setPen(SystemColor::white(0.35));
    painter.drawText(QPointF(cx - noSignal.horizontalAdvance(signalText) / 2, y + noSignal.ascent()), signalText);
    y += noSignal.height() + m.rowSpacing;

    if (shown.deviceNameRow) {
        // A long name is shortened to leave 8 pixels free at either side, and the shortened text
        // is the one centred.
        const QString text = name.elidedText(m_channel->deviceName(), Qt::ElideRight, area.width() - 16);
        painter.setFont(nameFont);
        painter.setPen(SystemColor::white(0.18));
        painter.drawText(QPointF(cx - name.horizontalAdvance(text) / 2, y + name.ascent()), text);
    }
}

// Stacks the trigger badge, the REC badge and the slate badge from the top. y is where the next
// one starts, so a badge that is not shown leaves no hole.
void ChannelTile::paintTopLeft(QPainter& painter, const QRectF& area, const TileOverlays& shown)
{
    const TileMetrics& m = metrics(m_large);
    qreal y = area.top();

    if (shown.triggerBadge) {
        // The bolt and, for the camera-flag trigger, its status text; no background.
        const QFont font = TileFont::make(m.triggerTextSize, QFont::Medium);
        const QFontMetricsF fm(font);
        // The taller of bolt and text decides the height, with 5 pixels added above and below;
        // both are then centred on mid.
        const qreal height = std::max(m.boltSize, fm.height()) + 2 * 5;
        const qreal mid = y + height / 2;
        const QColor ink = SystemColor::white(0.55);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPath(boltPath(QRectF(area.left() + 7, mid - m.boltSize / 2, m.boltSize, m.boltSize)));
        if (shown.triggerStatus) {
            const qreal textLeft = area.left() + 7 + m.boltSize + 4;
            // The text ends 7 pixels before the picture's right edge, matching the bolt's distance
            // from the left.
            const QString text = fm.elidedText(m_channel->statusText(), Qt::ElideRight, area.right() - textLeft - 7);
            painter.setFont(font);
            painter.setPen(ink);
            painter.drawText(QPointF(textLeft, mid - fm.height() / 2 + fm.ascent()), text);
        }
        y += height + 3;
    } else {
        // Without a trigger badge the next one still keeps 3 pixels from the top edge.
        y += 3;
    }

    if (shown.recBadge) {
        const QFont recFont = TileFont::make(m.recTextSize, QFont::DemiBold, TileFont::Design::monospaced);
        const QFont clipFont = TileFont::make(9, QFont::Normal, TileFont::Design::monospaced);
        const QFontMetricsF rec(recFont), clip(clipFont);
        const QString recText = QStringLiteral("REC");
        // The clip name's line height counts only when the name is shown.
        const qreal contentHeight = std::max({m.recDot, rec.height(), shown.clipName ? clip.height() : 0.0});
        qreal width = m.recDot + 5 + rec.horizontalAdvance(recText);
        QString clipText;
        if (shown.clipName) {
            // Room left for the clip name after the outer offset, both margins, the dot with REC,
            // the gap and 12 free pixels. On a large tile 400 wide with REC measuring 20, that is
            // 400 - 7 - 16 - 33 - 5 - 12 = 327.
            const qreal room = area.width() - 7 - 2 * m.recMarginX - width - 5 - 12;
            clipText = clip.elidedText(QStringLiteral("· ") + m_channel->currentClipName().value_or(QString()),
                                       Qt::ElideRight, std::max<qreal>(0, room));
            // The width grows by the shortened text, so the badge hugs what is really drawn.
            width += 5 + clip.horizontalAdvance(clipText);
        }
        const QRectF badge(area.left() + 7, y, width + 2 * m.recMarginX, contentHeight + 2 * m.recMarginY);
        QPainterPath back;
        back.addRoundedRect(badge, 4, 4);
        painter.fillPath(back, SystemColor::black(kBadgeBackground));
        const qreal mid = badge.center().y();
        qreal x = badge.left() + m.recMarginX;
        // Kept for the blink timer, which repaints this rectangle alone.
        m_recDotRect = QRectF(x, mid - m.recDot / 2, m.recDot, m.recDot);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColor::red(recDotOpacityNow()));
        painter.drawEllipse(m_recDotRect);
        x += m.recDot + 5;
        painter.setFont(recFont);
        painter.setPen(SystemColor::red());
        painter.drawText(QPointF(x, mid - rec.height() / 2 + rec.ascent()), recText);
        x += rec.horizontalAdvance(recText) + 5;
        if (shown.clipName) {
            painter.setFont(clipFont);
            painter.setPen(SystemColor::white(0.5));
            painter.drawText(QPointF(x, mid - clip.height() / 2 + clip.ascent()), clipText);
        }
        y = badge.bottom() + 3;
    }

    if (shown.slateBadge) {
        const QFont font = TileFont::make(m.slateTextSize, QFont::Medium, TileFont::Design::monospaced);
        const QFontMetricsF fm(font);
        // The slate is read without a check of its own because slateBadge is set only when there
        // is one. On a large tile 400 wide the text may take 400 - 7 - 14 - 9 - 4 - 12 = 354
        // pixels.
        const QString text = fm.elidedText(m_channel->latestSlate()->summaryText(), Qt::ElideRight,
                                           std::max<qreal>(0, area.width() - 7 - 14 - m.slateSymbol - 4 - 12));
        const qreal contentHeight = std::max(m.slateSymbol, fm.height());
        // The same margin, symbol and gap widths return when the symbol and text are placed below;
        // they must change together or the text leaves its background.
        const QRectF badge(area.left() + 7, y, 7 + m.slateSymbol + 4 + fm.horizontalAdvance(text) + 7,
                           contentHeight + 2 * 3);
        QPainterPath back;
        back.addRoundedRect(badge, 4, 4);
        painter.fillPath(back, SystemColor::black(kBadgeBackground));
        const qreal mid = badge.center().y();
        paintViewfinder(painter, QRectF(badge.left() + 7, mid - m.slateSymbol / 2, m.slateSymbol, m.slateSymbol),
                        Qt::white);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(badge.left() + 7 + m.slateSymbol + 4, mid - fm.height() / 2 + fm.ascent()), text);
    }
}
