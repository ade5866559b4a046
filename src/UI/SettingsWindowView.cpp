// The settings window and its four tabs.
#include "UI/SettingsWindowView.h"

#include "UI/CameraSettingsTab.h"
#include "UI/GeneralSettingsTab.h"
#include "UI/NamingFormatEditors.h"
#include "UI/RecordingSettingsTab.h"

#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

// Builds the settings window from four pages in a tab widget and sizes it to the page shown. The
// constructor fits the first tab directly; later tab changes queue the fit through a zero timer,
// so it runs once control is back in the event loop.
const QString SettingsWindowView::kTitle = QStringLiteral("Takekeeper 설정");

SettingsWindowView::SettingsWindowView(CaptureSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session)
{
    setWindowTitle(kTitle);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_tabs = new QTabWidget(this);
    m_tabs->setDocumentMode(true);
    m_tabs->addTab(new GeneralSettingsTab(session), style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                   QStringLiteral("일반"));
    m_tabs->addTab(new RecordingSettingsTab(session), style()->standardIcon(QStyle::SP_MediaPlay),
                   QStringLiteral("녹화"));
    m_tabs->addTab(new CameraSettingsTab(session), style()->standardIcon(QStyle::SP_ComputerIcon),
                   QStringLiteral("카메라"));
    m_tabs->addTab(new NamingSettingsTab(session), style()->standardIcon(QStyle::SP_FileIcon),
                   QStringLiteral("네이밍"));
    layout->addWidget(m_tabs);
    setMinimumWidth(kWidth);
    // The window's height follows the tab shown.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { QTimer::singleShot(0, this, &SettingsWindowView::fitToTab); });
    fitToTab();
}

// Sets the height from the current page's minimum size hint, replacing a height set by hand, while
// a width beyond kWidth is kept.
void SettingsWindowView::fitToTab()
{
    QWidget* page = m_tabs->currentWidget();
    if (!page) {
        return;
    }
    page->adjustSize();
    // Tab bar, both layout margins and 8 pixels more: with a 30 pixel bar and a page of 400 the
    // window becomes 400 + 30 + 8 + 8 + 8 = 454 high.
    const int extra = m_tabs->tabBar()->sizeHint().height() + layout()->contentsMargins().top() +
                      layout()->contentsMargins().bottom() + 8;
    resize(std::max(kWidth, width()), page->minimumSizeHint().height() + extra);
}
