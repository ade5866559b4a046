// The multiview: content choice, grid geometry and the key map.
#include "UI/Multiview/MultiviewView.h"

#include "App/CaptureSession.h"
#include "Capture/CaptureChannel.h"
#include "UI/Multiview/ChannelTile.h"
#include "UI/Multiview/WaitingView.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace {

// The N key by its place on the keyboard (X11 key code on evdev keyboards), so that it opens quick naming
// also while a Hangul layout makes it type a jamo.
constexpr quint32 kScanCodeN = 57;

constexpr Qt::KeyboardModifiers kModifierMask = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

GridGeometry GridGeometry::of(QSizeF area, int n)
{
    GridGeometry g;
    if (n <= 0) {
        return g;
    }
    const qreal W = area.width(), H = area.height();
    g.columns = n == 1 ? 1 : 2;
    g.rows = (n + g.columns - 1) / g.columns;
    const qreal gh = kGap * (g.columns - 1);
    const qreal gv = kGap * (g.rows - 1);
    const qreal byWidth = (W - 2 * kMargin - gh) / g.columns * 9.0 / 16.0;
    const qreal byHeight = (H - 2 * kMargin - gv - kStrip * g.rows) / g.rows;
    // An area smaller than the margins, gaps and strips leaves no picture (never a negative one).
    g.videoHeight = std::max<qreal>(0, std::min(byWidth, byHeight));
    g.videoWidth = 16.0 * g.videoHeight / 9.0;
    const qreal gridWidth = g.columns * g.videoWidth + gh + 2 * kMargin;
    const qreal gridHeight = g.rows * (g.videoHeight + kStrip) + gv + 2 * kMargin;
    g.grid = QRectF(W / 2 - gridWidth / 2, H / 2 - gridHeight / 2, gridWidth, gridHeight);
    for (int i = 0; i < n; ++i) {
        const int row = i / g.columns, column = i % g.columns;
        g.tiles.append(QRectF(g.grid.left() + kMargin + column * (g.videoWidth + kGap),
                              g.grid.top() + kMargin + row * (g.videoHeight + kStrip + kGap), g.videoWidth,
                              g.videoHeight + kStrip));
    }
    return g;
}

MultiviewView::MultiviewView(CaptureSession& session, QWidget* parent) : QWidget(parent), m_session(&session)
{
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    for (auto signal : {&CaptureSession::channelsChanged, &CaptureSession::displayOrderChanged,
                        &CaptureSession::visibleChannelIDsChanged, &CaptureSession::focusedChannelIDChanged}) {
        connect(&session, signal, this, &MultiviewView::rebuild);
    }
    auto waitingState = [this] {
        if (m_waiting && m_session) {
            m_waiting->setState(m_session->message(), m_session->diagnostics());
        }
    };
    connect(&session, &CaptureSession::messageChanged, this, waitingState);
    connect(&session, &CaptureSession::diagnosticsChanged, this, waitingState);
    rebuild();
}

MultiviewView::~MultiviewView() { removeKeyMap(); }

QList<std::shared_ptr<CaptureChannel>> MultiviewView::tileList() const
{
    QList<std::shared_ptr<CaptureChannel>> ordered;
    if (!m_session) {
        return ordered;
    }
    for (const QUuid& id : m_session->displayOrder()) {
        if (auto channel = m_session->channel(id)) {
            ordered.append(channel);
        }
    }
    QList<std::shared_ptr<CaptureChannel>> visible;
    for (const auto& channel : ordered) {
        if (m_session->visibleChannelIDs().contains(channel->id)) {
            visible.append(channel);
        }
    }
    return visible.isEmpty() ? ordered : visible;
}

QList<ChannelTile*> MultiviewView::tiles() const
{
    if (m_focusedTile) {
        return {m_focusedTile};
    }
    QList<ChannelTile*> shown;
    for (const QUuid& id : m_gridOrder) {
        shown.append(m_gridTiles.value(id));
    }
    return shown;
}

// A widget leaving the screen: hidden now, deleted once the event that led here has finished (a tile
// may be removed from inside its own double-click).
static void retire(QWidget* widget)
{
    if (widget) {
        widget->hide();
        widget->deleteLater();
    }
}

void MultiviewView::rebuild()
{
    if (!m_session) {
        return;
    }
    CaptureSession& session = *m_session;
    std::shared_ptr<CaptureChannel> focused;
    if (const auto id = session.focusedChannelID()) {
        focused = session.channel(*id);
    }

    // 1. The focused channel alone, large.
    if (focused) {
        if (!m_focusedTile || m_focusedTile->channel() != focused) {
            retire(m_focusedTile);
            m_focusedTile = new ChannelTile(session, focused, true, this);
        }
    } else {
        retire(m_focusedTile);
        m_focusedTile = nullptr;
    }

    // 2. The grid, its tiles kept by channel. A tile's "large" follows the count, so a tile that changes
    // between one and several is made anew.
    QList<std::shared_ptr<CaptureChannel>> list = focused ? QList<std::shared_ptr<CaptureChannel>>{} : tileList();
    const bool large = list.size() == 1;
    QHash<QUuid, ChannelTile*> kept;
    m_gridOrder.clear();
    for (const auto& channel : list) {
        ChannelTile* tile = m_gridTiles.take(channel->id);
        if (tile && (tile->channel() != channel || tile->isLarge() != large)) {
            retire(tile);
            tile = nullptr;
        }
        if (!tile) {
            tile = new ChannelTile(session, channel, large, this);
        }
        kept.insert(channel->id, tile);
        m_gridOrder.append(channel->id);
    }
    for (ChannelTile* gone : std::as_const(m_gridTiles)) {
        retire(gone);
    }
    m_gridTiles = kept;

    // 3. The waiting screen while there is no channel; a new one each time it comes back.
    if (session.channels().isEmpty()) {
        if (!m_waiting) {
            m_waiting = new WaitingView(this);
        }
        m_waiting->setState(session.message(), session.diagnostics());
    } else {
        retire(m_waiting);
        m_waiting = nullptr;
    }
    layoutContent();
    for (ChannelTile* tile : tiles()) {
        tile->show();
    }
    if (m_waiting) {
        m_waiting->show();
    }
}

void MultiviewView::layoutContent()
{
    if (m_waiting) {
        m_waiting->setGeometry(rect());
    }
    if (m_focusedTile) {
        m_focusedTile->setGeometry(rect());
        return;
    }
    const GridGeometry g = GridGeometry::of(size(), int(m_gridOrder.size()));
    for (int i = 0; i < m_gridOrder.size(); ++i) {
        const QRectF frame = g.tiles[i];
        // Whole pixels: the left and top edges rounded, the size kept.
        m_gridTiles.value(m_gridOrder[i])->setGeometry(int(std::lround(frame.left())), int(std::lround(frame.top())),
                                                        int(std::lround(frame.width())), int(std::lround(frame.height())));
    }
}

void MultiviewView::resizeEvent(QResizeEvent*) { layoutContent(); }

void MultiviewView::showEvent(QShowEvent*) { installKeyMap(); }

void MultiviewView::hideEvent(QHideEvent*) { removeKeyMap(); }

void MultiviewView::installKeyMap()
{
    // At most one at a time.
    removeKeyMap();
    qApp->installEventFilter(this);
    m_keyMapInstalled = true;
}

void MultiviewView::removeKeyMap()
{
    if (m_keyMapInstalled) {
        qApp->removeEventFilter(this);
        m_keyMapInstalled = false;
    }
}

bool MultiviewView::textHasFocus()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        return false;
    }
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)
           || qobject_cast<QAbstractSpinBox*>(focus);
}

bool MultiviewView::keysHeldElsewhere(const QWidget* receiver)
{
    // A key sent into a popup is its own also when the popup has just closed on it: a drop-down list
    // closes on Escape's shortcut check, before the press itself arrives.
    return QApplication::activePopupWidget() || QApplication::activeModalWidget()
           || (receiver && receiver->window()->windowType() == Qt::Popup) || textHasFocus();
}

bool MultiviewView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Key events reach the window first and then its widgets: the map reads them at the widgets.
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && watched->isWidgetType()) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const MultiviewKey key{keyEvent->key(), keyEvent->modifiers(), keyEvent->text(), keyEvent->nativeScanCode()};
        if (type == QEvent::ShortcutOverride) {
            // Keys the map takes are not given to shortcuts first: the press then reaches the map.
            if (keyAction(key, keysHeldElsewhere(static_cast<QWidget*>(watched))).kind != KeyAction::pass) {
                event->accept();
                return true;
            }
            return false;
        }
        return handleKey(key, keysHeldElsewhere(static_cast<QWidget*>(watched)));
    }
    return QWidget::eventFilter(watched, event);
}

MultiviewView::KeyAction MultiviewView::keyAction(const MultiviewKey& key, bool textFocus) const
{
    if (!m_session || textFocus) {
        return {};
    }
    const Qt::KeyboardModifiers modifiers = key.modifiers & kModifierMask;
    if (modifiers == Qt::NoModifier) {
        if (key.key == Qt::Key_N || (key.scanCode == kScanCodeN && QGuiApplication::platformName() == "xcb")) {
            return {KeyAction::quickNaming};
        }
        // Digits are matched by the characters they type: a whole number, an optional sign, then digits.
        static const QRegularExpression number(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
        if (number.match(key.text).hasMatch()) {
            bool ok = false;
            const qlonglong d = key.text.toLongLong(&ok);
            if (ok && d >= 1 && d <= tileList().size()) {
                return {KeyAction::toggleFocus, int(d - 1)};
            }
        }
        if (key.text == QStringLiteral("0")) {
            return {KeyAction::clearFocus};
        }
        if (key.key == Qt::Key_Escape && m_session->focusedChannelID()) {
            return {KeyAction::clearFocus};
        }
        return {};
    }
    if (modifiers == Qt::ControlModifier && !m_session->channels().isEmpty()) {
        switch (key.key) {
        case Qt::Key_Left:
            return {KeyAction::stepCut, -1};
        case Qt::Key_Right:
            return {KeyAction::stepCut, 1};
        case Qt::Key_Down:
            return {KeyAction::stepScene, -1};
        case Qt::Key_Up:
            return {KeyAction::stepScene, 1};
        default:
            break;
        }
    }
    return {};
}

bool MultiviewView::handleKey(const MultiviewKey& key, bool textFocus)
{
    const KeyAction action = keyAction(key, textFocus);
    CaptureSession* session = m_session;
    switch (action.kind) {
    case KeyAction::pass:
        return false;
    case KeyAction::quickNaming:
        session->setShowQuickNaming(true);
        break;
    case KeyAction::toggleFocus: {
        const QUuid id = tileList().at(action.value)->id;
        session->setFocusedChannelID(session->focusedChannelID() == id ? std::nullopt : std::optional<QUuid>(id));
        break;
    }
    case KeyAction::clearFocus:
        session->setFocusedChannelID(std::nullopt);
        break;
    case KeyAction::stepCut:
        session->stepCut(action.value);
        break;
    case KeyAction::stepScene:
        session->stepScene(action.value);
        break;
    }
    return true;
}
