// The Capture and help menus.
#include "UI/TakekeeperCommands.h"

#include "App/CaptureSession.h"
#include "Capture/CaptureChannel.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QOperatingSystemVersion>
#include <QSysInfo>
#include <QUrlQuery>
#include <QVersionNumber>
#include <QWidget>

namespace {
// The maker's product page; its host is a value of the deployment.
constexpr auto kProductPage = "https://takekeeper.app/takekeeper/features.html";
constexpr auto kInquiryFragment = "takekeeper-inquiry";
constexpr int kCaptureMenuMinimumWidth = 280;

QString currentSystemVersion()
{
    // The kernel's version stands for the system's on Linux: "6.1.0-18-amd64" gives 6.1.
    const QVersionNumber version = QVersionNumber::fromString(QSysInfo::kernelVersion());
    return TakekeeperCommands::systemVersion(version.majorVersion(), version.minorVersion(), version.microVersion());
}
} // namespace

TakekeeperCommands::TakekeeperCommands(CaptureSession* session, QWidget* window)
    : QObject(window), m_session(session), m_window(window)
{
    m_capture = new QMenu(QStringLiteral("Capture"), window);
    m_capture->setMinimumWidth(kCaptureMenuMinimumWidth);
    m_help = new QMenu(QStringLiteral("도움말"), window);

    m_fullScreen = new QAction(QStringLiteral("창 전체 화면"), this);
    m_fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    connect(m_fullScreen, &QAction::triggered, this, [] {
        QWidget* key = QApplication::activeWindow();
        if (!key) {
            return;
        }
        key->setWindowState(key->windowState() ^ Qt::WindowFullScreen);
    });

    m_recordAll = new QAction(QStringLiteral("전체 녹화"), this);
    m_recordAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(m_recordAll, &QAction::triggered, this, [this] {
        if (m_session) {
            m_session->toggleAllRecording();
        }
    });

    m_noCamera = new QAction(QStringLiteral("연결된 카메라 없음"), this);
    m_noCamera->setEnabled(false);

    m_deleteLast = new QAction(QStringLiteral("마지막 파일 삭제"), this);
    m_deleteLast->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    connect(m_deleteLast, &QAction::triggered, this, &TakekeeperCommands::deleteLast);

    m_recent = new QAction(QStringLiteral("최근 파일 보기"), this);
    m_recent->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(m_recent, &QAction::triggered, this, [this] {
        if (m_session) {
            m_session->showTakePanel();
        }
    });

    m_quickNaming = new QAction(QStringLiteral("빠른 이름 변경…"), this);
    m_quickNaming->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    connect(m_quickNaming, &QAction::triggered, this, [this] {
        if (m_session) {
            m_session->setShowQuickNaming(true);
        }
    });

    QAction* help = m_help->addAction(QStringLiteral("Takekeeper 도움말"));
    connect(help, &QAction::triggered, this, [this] {
        if (m_openHelp) {
            m_openHelp();
        }
    });
    m_help->addSeparator();
    QAction* contact = m_help->addAction(QStringLiteral("Contact Developer…"));
    connect(contact, &QAction::triggered, this, [] {
        QDesktopServices::openUrl(inquiryURL(QCoreApplication::applicationVersion(), currentSystemVersion()));
    });

    if (m_session) {
        for (auto signal : {&CaptureSession::channelsChanged, &CaptureSession::recordingCountChanged,
                            &CaptureSession::takeGroupsChanged, &CaptureSession::changed}) {
            connect(m_session, signal, this, &TakekeeperCommands::rebuild);
        }
        connect(m_session, &CaptureSession::channelsChanged, this, &TakekeeperCommands::watchChannels);
    }
    watchChannels();
    rebuild();
}

TakekeeperCommands::~TakekeeperCommands() = default;

void TakekeeperCommands::install(QMenuBar* bar)
{
    bar->addMenu(m_capture);
    bar->addMenu(m_help);
}

QString TakekeeperCommands::camName(const QString& cameraName, int position)
{
    return QStringLiteral("CAM ") + (cameraName.isEmpty() ? QString::number(position + 1) : cameraName);
}

QString TakekeeperCommands::systemVersion(int major, int minor, int patch)
{
    QString text = QStringLiteral("%1.%2").arg(major).arg(minor);
    if (patch >= 1) {
        text += QStringLiteral(".%1").arg(patch);
    }
    return text;
}

QUrl TakekeeperCommands::inquiryURL(const QString& appVersion, const QString& systemVersion)
{
    QUrl url(QString::fromLatin1(kProductPage));
    QUrlQuery query;
    // Full encoding: "+" or "&" in a version stay part of its value.
    query.addQueryItem(QStringLiteral("app"), QString::fromLatin1(QUrl::toPercentEncoding(appVersion)));
    query.addQueryItem(QStringLiteral("os"), QString::fromLatin1(QUrl::toPercentEncoding(systemVersion)));
    url.setQuery(query);
    url.setFragment(QString::fromLatin1(kInquiryFragment));
    return url;
}

void TakekeeperCommands::deleteLast()
{
    // In a text field the key keeps its editing meaning: delete from the caret to the start of the line.
    if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        if (!field->isReadOnly()) {
            field->cursorBackward(true, field->cursorPosition());
            field->del();
        }
        return;
    }
    if (m_session && !m_session->takeGroups().isEmpty()) {
        m_session->deleteTakeGroup(m_session->takeGroups().first());
    }
}

void TakekeeperCommands::watchChannels()
{
    if (!m_session) {
        return;
    }
    for (const auto& channel : m_session->channels()) {
        connect(channel.get(), &CaptureChannel::cameraNameChanged, this, &TakekeeperCommands::rebuild,
                Qt::UniqueConnection);
    }
}

void TakekeeperCommands::rebuild()
{
    m_capture->clear();
    qDeleteAll(m_perChannel);
    m_perChannel.clear();
    // The window takes the per-channel keys (Ctrl+1 … Ctrl+4) while the menu is rebuilt.
    const QList<std::shared_ptr<CaptureChannel>> channels =
        m_session ? m_session->channels() : QList<std::shared_ptr<CaptureChannel>>{};

    for (int i = 0; i < channels.size(); ++i) {
        const QUuid id = channels[i]->id;
        auto* focus = new QAction(QStringLiteral("크게 보기 — ") + camName(channels[i]->cameraName(), i), this);
        connect(focus, &QAction::triggered, this, [this, id] {
            if (!m_session) {
                return;
            }
            const bool focused = m_session->focusedChannelID() == id;
            m_session->setFocusedChannelID(focused ? std::nullopt : std::optional<QUuid>(id));
        });
        m_capture->addAction(focus);
        m_perChannel.append(focus);
    }
    m_capture->addAction(m_fullScreen);
    m_capture->addSeparator();

    const bool recording = m_session && m_session->recordingCount() > 0;
    m_recordAll->setText(recording ? QStringLiteral("전체 녹화 정지") : QStringLiteral("전체 녹화"));
    m_recordAll->setEnabled(!channels.isEmpty());
    m_capture->addAction(m_recordAll);

    for (int i = 0; i < channels.size(); ++i) {
        std::weak_ptr<CaptureChannel> weak = channels[i];
        auto* record = new QAction(QStringLiteral("녹화 — ") + camName(channels[i]->cameraName(), i), this);
        if (i < 9) {
            record->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)));
        }
        connect(record, &QAction::triggered, this, [weak] {
            if (auto channel = weak.lock()) {
                channel->toggleRecording();
            }
        });
        m_capture->addAction(record);
        m_perChannel.append(record);
    }
    if (channels.isEmpty()) {
        m_capture->addAction(m_noCamera);
    }

    const bool hasGroups = m_session && !m_session->takeGroups().isEmpty();
    m_deleteLast->setEnabled(hasGroups && !recording);
    m_capture->addAction(m_deleteLast);
    m_recent->setEnabled(hasGroups);
    m_capture->addAction(m_recent);
    m_capture->addSeparator();
    m_quickNaming->setEnabled(!channels.isEmpty());
    m_capture->addAction(m_quickNaming);

    // Shortcuts of actions in a menu of the menu bar fire from the window; a window without a menu bar
    // (tests) takes them itself.
    if (m_window) {
        for (QAction* action : m_capture->actions()) {
            if (!action->isSeparator() && !m_window->actions().contains(action)) {
                m_window->addAction(action);
            }
        }
    }
}
