// The Capture menu.
#include "UI/TakekeeperCommands.h"

#include "App/CaptureSession.h"
#include "Capture/CaptureChannel.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace {
// Builds the Capture menu and keeps it in step with the session. The fixed actions are made once
// in the constructor, while those for each channel are thrown away and made again in rebuild,
// which also sets titles, enabled states and order. Session signals and camera name changes, the
// latter hooked up by watchChannels, lead to rebuild, so the menu is current before it is opened.
// Every action is also added to the window, which lets the shortcuts work with the menu closed.
// The session is held by a QPointer and tested before use, as it may go first.
constexpr int kCaptureMenuMinimumWidth = 280;
} // namespace

TakekeeperCommands::TakekeeperCommands(CaptureSession* session, QWidget* window)
    : QObject(window), m_session(session), m_window(window)
{
    m_capture = new QMenu(QStringLiteral("Capture"), window);
    m_capture->setMinimumWidth(kCaptureMenuMinimumWidth);

    m_fullScreen = new QAction(QStringLiteral("창 전체 화면"), this);
    m_fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    connect(m_fullScreen, &QAction::triggered, this, [] {
        // Acts on the window in front, which need not be m_window; there is none while another
        // application is active.
        QWidget* key = QApplication::activeWindow();
        if (!key) {
            return;
        }
        // Flipping this one bit keeps the others, so a maximized window is maximized again after
        // leaving full screen.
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

    if (m_session) {
        // The braced list compiles as long as these signals share one signature; a signal with
        // other parameters needs its own connect.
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
}

QString TakekeeperCommands::camName(const QString& cameraName, int position)
{
    // Position 0 with an empty name gives "CAM 1"; a camera named "A" gives "CAM A" wherever it
    // stands.
    return QStringLiteral("CAM ") + (cameraName.isEmpty() ? QString::number(position + 1) : cameraName);
}

void TakekeeperCommands::deleteLast()
{
    // In a text field the key keeps its editing meaning: delete from the caret to the start of the line.
    if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        if (!field->isReadOnly()) {
            field->cursorBackward(true, field->cursorPosition());
            field->del();
        }
        // Also reached for a read-only field, so the key does not delete a take group while a line
        // edit has the focus.
        return;
    }
    // This method is public and can be called while the action is disabled, so the list is tested
    // here too: first() needs an entry.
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
        // Runs over the whole list at each channelsChanged. Without the unique connection, a
        // channel that stays would gain another connection each time and one name change would
        // rebuild the menu repeatedly.
        connect(channel.get(), &CaptureChannel::cameraNameChanged, this, &TakekeeperCommands::rebuild,
                Qt::UniqueConnection);
    }
}

void TakekeeperCommands::rebuild()
{
    // clear deletes the separators, which the menu owns, but not the actions, which have this
    // object as parent. The fixed ones are therefore added again below, and the per-channel ones
    // are deleted next.
    m_capture->clear();
    qDeleteAll(m_perChannel);
    m_perChannel.clear();
    // The window takes the per-channel keys (Ctrl+1 … Ctrl+4) while the menu is rebuilt.
    const QList<std::shared_ptr<CaptureChannel>> channels =
        m_session ? m_session->channels() : QList<std::shared_ptr<CaptureChannel>>{};

    for (int i = 0; i < channels.size(); ++i) {
        // The action keeps the id, not the index, which may mean another channel once the list
        // changes.
        const QUuid id = channels[i]->id;
        auto* focus = new QAction(QStringLiteral("크게 보기 — ") + camName(channels[i]->cameraName(), i), this);
        connect(focus, &QAction::triggered, this, [this, id] {
            if (!m_session) {
                return;
            }
            // Choosing the channel that is already focused clears the focus, so the item works as
            // a toggle.
            const bool focused = m_session->focusedChannelID() == id;
            m_session->setFocusedChannelID(focused ? std::nullopt : std::optional<QUuid>(id));
        });
        m_capture->addAction(focus);
        m_perChannel.append(focus);
    }
    m_capture->addAction(m_fullScreen);
    m_capture->addSeparator();

    // One recording camera is enough to turn the title to stopping and to disable deleting the
    // last file.
    const bool recording = m_session && m_session->recordingCount() > 0;
    m_recordAll->setText(recording ? QStringLiteral("전체 녹화 정지") : QStringLiteral("전체 녹화"));
    m_recordAll->setEnabled(!channels.isEmpty());
    m_capture->addAction(m_recordAll);

    for (int i = 0; i < channels.size(); ++i) {
        // A weak reference, so that the menu does not keep a removed channel alive; triggering the
        // action then does nothing.
        std::weak_ptr<CaptureChannel> weak = channels[i];
        auto* record = new QAction(QStringLiteral("녹화 — ") + camName(channels[i]->cameraName(), i), this);
        // Channels 0 to 8 get Ctrl+1 to Ctrl+9. For a tenth, Key_1 + 9 would be the colon rather
        // than a digit, so it gets no key.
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

    // The keys act whichever of the application's windows is in front (the settings and help windows,
    // the take panel, an open popup), not only the main window; a window without a menu bar (tests) takes
    // them itself.
    for (QAction* action : m_capture->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        action->setShortcutContext(Qt::ApplicationShortcut);
        // The fixed actions stay on the window from one rebuild to the next and are skipped here;
        // deleted per-channel actions leave it by themselves, so their successors are added.
        if (m_window && !m_window->actions().contains(action)) {
            m_window->addAction(action);
        }
    }
}
