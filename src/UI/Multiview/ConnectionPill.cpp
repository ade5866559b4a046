// The connection pill and its menu.
#include "UI/Multiview/ConnectionPill.h"

#include "Capture/CaptureChannel.h"
#include "UI/Common/TileFont.h"
#include "UI/Multiview/SystemColor.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {

// Only sizeHint() adds these margins, once for each side; paintEvent() just centres the text in
// whatever size results.
constexpr int kMarginX = 4;
constexpr int kMarginY = 2;

// Any value other than HDMI reads as SDI, the same split refresh() uses, so label and check mark
// agree.
QString labelOf(DLInputConnection connection)
{
    return connection == DLInputConnection::HDMI ? QStringLiteral("HDMI") : QStringLiteral("SDI");
}

} // namespace

ConnectionPill::ConnectionPill(std::shared_ptr<CaptureChannel> channel, QWidget* parent)
    : QToolButton(parent), m_channel(std::move(channel))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setPopupMode(QToolButton::InstantPopup);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* menu = new QMenu(this);
    // The menu is dark whatever the application's appearance.
    menu->setStyleSheet(QStringLiteral(
        "QMenu { background: #2b2b2b; color: white; border: 1px solid #444; padding: 4px; }"
        "QMenu::item { padding: 3px 18px 3px 22px; border-radius: 4px; }"
        "QMenu::item:selected { background: #3d7be0; }"
        "QMenu::indicator { width: 12px; height: 12px; left: 5px; }"));
    m_sdi = menu->addAction(QStringLiteral("SDI"));
    m_hdmi = menu->addAction(QStringLiteral("HDMI"));
    // There is no action group: setChecked() needs checkable actions, and refresh() alone keeps
    // exactly one of the two checked.
    for (QAction* action : {m_sdi, m_hdmi}) {
        action->setCheckable(true);
    }
    // Qt flips a checkable action before it emits triggered, so picking the entry already in use
    // would clear its mark; refresh() sets both marks again from the channel. setChecked() does
    // not emit triggered, so this cannot loop.
    connect(m_sdi, &QAction::triggered, this, [this] { m_channel->switchConnection(DLInputConnection::SDI); refresh(); });
    connect(m_hdmi, &QAction::triggered, this, [this] { m_channel->switchConnection(DLInputConnection::HDMI); refresh(); });
    setMenu(menu);
    connect(m_channel.get(), &CaptureChannel::connectionChanged, this, &ConnectionPill::refresh);
    refresh();
}

bool ConnectionPill::isOffered(const CaptureChannel& channel)
{
    return channel.supportsSDI() && channel.supportsHDMI();
}

void ConnectionPill::refresh()
{
    // The check mark follows the connection the input runs on, not the one last chosen.
    const bool hdmi = m_channel->connection() == DLInputConnection::HDMI;
    m_sdi->setChecked(!hdmi);
    m_hdmi->setChecked(hdmi);
    // "HDMI" and "SDI" differ in width and the size policy is fixed, so the layout must ask
    // sizeHint() again.
    updateGeometry();
    update();
}

QSize ConnectionPill::sizeHint() const
{
    // Must be the font paintEvent() uses, or the label may not fit. Fractions round up before the
    // margins: an advance of 33.2 gives 34 + 8 = 42.
    const QFontMetricsF fm(TileFont::make(14, QFont::Medium, TileFont::Design::monospaced));
    return QSize(int(std::ceil(fm.horizontalAdvance(labelOf(m_channel->connection())))) + 2 * kMarginX,
                 int(std::ceil(fm.height())) + 2 * kMarginY);
}

// The base class is not called, so no style frame or menu arrow is drawn.
void ConnectionPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath back;
    back.addRoundedRect(QRectF(rect()), 3, 3);
    painter.fillPath(back, SystemColor::black(0.45));
    painter.setFont(TileFont::make(14, QFont::Medium, TileFont::Design::monospaced));
    painter.setPen(SystemColor::white(0.85));
    painter.drawText(rect(), Qt::AlignCenter, labelOf(m_channel->connection()));
}
