// The settings window and its four tabs.
#include "UI/Settings/SettingsWindowView.h"

#include "UI/Common/NamingFormatEditors.h"
#include "UI/Common/Symbols.h"
#include "UI/Common/WindowFrame.h"
#include "UI/Settings/CameraSettingsTab.h"
#include "UI/Settings/GeneralSettingsTab.h"
#include "UI/Settings/RecordingSettingsTab.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

const QString SettingsWindowView::kTitle = QStringLiteral("Takekeeper 설정");

namespace {

struct TabEntry {
    QString label;
    Symbols::TabSymbol symbol;
};

const std::array<TabEntry, 4>& tabEntries()
{
    static const std::array<TabEntry, 4> entries = {{
        {QStringLiteral("일반"), Symbols::TabSymbol::gear},
        {QStringLiteral("녹화"), Symbols::TabSymbol::recordCircle},
        {QStringLiteral("카메라"), Symbols::TabSymbol::videoCamera},
        {QStringLiteral("네이밍"), Symbols::TabSymbol::textFormat},
    }};
    return entries;
}

constexpr int kMargin = 8;
constexpr int kIconSize = 16;

QIcon tabIcon(Symbols::TabSymbol symbol, const QColor& colour)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(kIconSize, kIconSize) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        Symbols::tabSymbol(painter, QRectF(0, 0, kIconSize, kIconSize), symbol, colour);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

SettingsWindowView::SettingsWindowView(CaptureSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session)
{
    setWindowTitle(kTitle);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(true);
    m_tabs->setIconSize(QSize(kIconSize, kIconSize));
    const std::array<QWidget*, 4> pages = {new GeneralSettingsTab(session), new RecordingSettingsTab(session),
                                           new CameraSettingsTab(session), new NamingSettingsTab(session)};
    for (size_t i = 0; i < pages.size(); ++i) {
        // Each page fills the window's width and scrolls when the screen is too short for it.
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setBackgroundRole(QPalette::Window);
        scroll->setFocusPolicy(Qt::NoFocus); // Tab goes from the tabs straight to the page's controls
        scroll->setWidget(pages[i]);
        pages[i]->installEventFilter(this);
        m_pages.append(pages[i]);
        m_tabs->addTab(scroll, tabEntries()[i].label);
    }
    // A closed picker is a pop-up menu: a wheel turn over it scrolls the page and changes nothing.
    for (QComboBox* picker : findChildren<QComboBox*>()) {
        picker->installEventFilter(this);
    }
    paintTabIcons();
    layout->addWidget(m_tabs);
    setMinimumWidth(kWidth);
    resize(kWidth, height());
    // The window's height follows the tab shown.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { fitToTab(true); });
    fitToTab(false);
}

QWidget* SettingsWindowView::page(int index) const
{
    return m_pages.value(index);
}

int SettingsWindowView::heightForCurrentTab() const
{
    QWidget* content = page(m_tabs->currentIndex());
    if (!content) {
        return height();
    }
    // In document mode the pages lie right under the tab bar, as wide as the tab widget.
    const int pageWidth = width() - 2 * kMargin;
    const int pageHeight =
        content->hasHeightForWidth() ? content->heightForWidth(pageWidth) : content->sizeHint().height();
    return 2 * kMargin + m_tabs->tabBar()->sizeHint().height() + pageHeight;
}

void SettingsWindowView::fitToTab(bool mayMove)
{
    if (m_fitting) {
        return;
    }
    m_fitting = true;
    int wanted = heightForCurrentTab();
    if (const QScreen* shown = screen()) {
        // A window taller than the screen would hide its lower rows: the page scrolls instead.
        const QRect room = shown->availableGeometry();
        const int frame =
            isVisible() ? frameGeometry().height() - geometry().height() : WindowFrame::kAllowance.height();
        wanted = std::min(wanted, room.height() - frame);
        // Grown past the screen's foot as it opens or changes tab, the window moves up (its position counts
        // its frame); otherwise it stays where the operator put it.
        if (mayMove && isVisible() && y() + frame + wanted > room.bottom() + 1) {
            move(x(), std::max(room.top(), room.bottom() + 1 - wanted - frame));
        }
    }
    if (wanted != height()) {
        resize(width(), wanted);
    }
    m_fittedHeight = wanted;
    m_fitting = false;
}

void SettingsWindowView::followPage()
{
    // A line typed into a field lays the page out again without changing its height: nothing moves then.
    if (height() == m_fittedHeight) {
        fitToTab(false);
    }
}

void SettingsWindowView::paintTabIcons()
{
    const QColor ink = palette().color(QPalette::WindowText);
    for (int i = 0; i < m_tabs->count(); ++i) {
        m_tabs->setTabIcon(i, tabIcon(tabEntries()[size_t(i)].symbol, ink));
    }
}

void SettingsWindowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Fonts and styles are final once the window is shown.
    fitToTab(true);
}

void SettingsWindowView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        paintTabIcons();
    }
    QWidget::changeEvent(event);
}

bool SettingsWindowView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        auto* picker = qobject_cast<QComboBox*>(watched);
        if (picker && !picker->view()->isVisible()) {
            event->ignore(); // on to the page below it
            return true;
        }
    }
    // A page whose rows appear or go (dated folders, a camera arriving) asks for a new layout: the
    // window follows once that layout is done, unless the operator has sized it.
    if (event->type() == QEvent::LayoutRequest && watched == page(m_tabs->currentIndex())) {
        QMetaObject::invokeMethod(this, [this] { followPage(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}
