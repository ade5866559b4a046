// The Capture menu.
#include "UI/Shell/TakekeeperCommands.h"

#include "App/CaptureSession.h"
#include "Capture/CaptureChannel.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace {
constexpr int kCaptureMenuMinimumWidth = 280;

// Ctrl+Backspace, the key of "마지막 파일 삭제".
bool isDeleteLastKey(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Backspace && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

// The text of field before its caret goes; what follows the caret stays. A selection goes as a delete key
// takes it; with the caret at the start nothing goes (del() after an empty selection deletes forward).
void deleteToLineStart(QLineEdit* field)
{
    if (field->isReadOnly()) {
        return;
    }
    if (!field->hasSelectedText()) {
        const int caret = field->cursorPosition();
        if (caret == 0) {
            return;
        }
        field->cursorBackward(true, caret);
    }
    field->del();
}
} // namespace

TakekeeperCommands::TakekeeperCommands(CaptureSession* session, QWidget* window)
    : QObject(window), m_session(session), m_window(window)
{
    m_capture = new QMenu(QStringLiteral("Capture"), window);
    m_capture->setMinimumWidth(kCaptureMenuMinimumWidth);

    m_fullScreen = new QAction(QStringLiteral("창 전체 화면"), this);
    m_fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    m_fullScreen->setAutoRepeat(false);
    connect(m_fullScreen, &QAction::triggered, this, [] {
        QWidget* key = QApplication::activeWindow();
        if (!key) {
            return;
        }
        key->setWindowState(key->windowState() ^ Qt::WindowFullScreen);
    });

    m_recordAll = new QAction(QStringLiteral("전체 녹화"), this);
    m_recordAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_recordAll->setAutoRepeat(false); // a held key starts or stops once
    connect(m_recordAll, &QAction::triggered, this, [this] {
        if (m_session) {
            m_session->toggleAllRecording();
        }
    });

    m_noCamera = new QAction(QStringLiteral("연결된 카메라 없음"), this);
    m_noCamera->setEnabled(false);

    m_deleteLast = new QAction(QStringLiteral("마지막 파일 삭제"), this);
    m_deleteLast->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    m_deleteLast->setAutoRepeat(false);
    connect(m_deleteLast, &QAction::triggered, this, &TakekeeperCommands::deleteLast);

    m_recent = new QAction(QStringLiteral("최근 파일 보기"), this);
    m_recent->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    m_recent->setAutoRepeat(false);
    connect(m_recent, &QAction::triggered, this, [this] {
        if (m_session) {
            m_session->showTakePanel();
        }
    });

    m_quickNaming = new QAction(QStringLiteral("빠른 이름 변경…"), this);
    m_quickNaming->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    m_quickNaming->setAutoRepeat(false);
    connect(m_quickNaming, &QAction::triggered, this, [this] {
        if (m_session) {
            m_session->setShowQuickNaming(true);
        }
    });

    if (m_session) {
        for (auto signal : {&CaptureSession::channelsChanged, &CaptureSession::recordingCountChanged,
                            &CaptureSession::takeGroupsChanged, &CaptureSession::changed}) {
            connect(m_session, signal, this, &TakekeeperCommands::rebuild);
        }
        connect(m_session, &CaptureSession::channelsChanged, this, &TakekeeperCommands::watchChannels);
    }
    qApp->installEventFilter(this); // held keys, and Ctrl+Backspace in a text field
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
    return QStringLiteral("CAM ") + (cameraName.isEmpty() ? QString::number(position + 1) : cameraName);
}

void TakekeeperCommands::deleteLast()
{
    // In a text field the key keeps its editing meaning: delete from the caret to the start of the line.
    if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        deleteToLineStart(field);
        return;
    }
    if (m_session && !m_session->takeGroups().isEmpty()) {
        m_session->deleteTakeGroup(m_session->takeGroups().first());
    }
}

void TakekeeperCommands::setSessionWindowTest(std::function<bool(const QWidget*)> test)
{
    m_isSessionWindow = std::move(test);
}

bool TakekeeperCommands::sessionInFront() const
{
    if (!m_window) {
        return false;
    }
    // A popup (the gear's popover, a menu) leaves the window it belongs to active. With none of the
    // application's windows active no key arrives; a click on a menu item counts.
    const QWidget* front = QApplication::activeWindow();
    if (const QWidget* popup = QApplication::activePopupWidget(); popup && popup->parentWidget()) {
        front = popup->parentWidget()->window();
    }
    return !front || front == m_window->window() || (m_isSessionWindow && m_isSessionWindow(front));
}

bool TakekeeperCommands::eventFilter(QObject* watched, QEvent* event)
{
    // A held key: a press that the window system repeats runs no command again (the field or the camera
    // area still gets it as a key). X repeats a held key as a release and a press at the same moment, and
    // Qt does not always see the pair as a repeat.
    if (event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        m_lastRelease = {key->key(), key->nativeScanCode(), key->timestamp()};
    } else if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        // (Only keys of a real keyboard carry a scan code and the window system's time.)
        const bool repeated = key->isAutoRepeat()
                              || (key->nativeScanCode() != 0 && m_lastRelease.scanCode == key->nativeScanCode()
                                  && m_lastRelease.key == key->key() && m_lastRelease.time == key->timestamp());
        if (repeated) {
            event->accept();
            return true;
        }
    }
    // The session's keys do nothing with another window in front (settings, help, About), where the same
    // keys are the operator's text editing; F11 acts on whichever window is in front.
    if (event->type() == QEvent::Shortcut && watched != m_fullScreen) {
        auto* action = qobject_cast<QAction*>(watched);
        if (action && m_capture->actions().contains(action) && !sessionInFront()) {
            return true;
        }
    }
    // Ctrl+Backspace in a text field of the session's windows deletes the text before the caret, whether or
    // not there is a take to delete: the field takes the key before any shortcut and before its own
    // deleting of one word.
    const QEvent::Type type = event->type();
    if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) && watched->isWidgetType()
        && isDeleteLastKey(static_cast<QKeyEvent*>(event))) {
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (field && field == QApplication::focusWidget() && sessionInFront()) {
            event->accept();
            if (type == QEvent::KeyPress) {
                deleteToLineStart(field);
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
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
        record->setAutoRepeat(false);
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

    // The keys reach the actions from the take panel and through an open popup too, not only from the
    // main window; a window without a menu bar (tests) takes them itself.
    for (QAction* action : m_capture->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        action->setShortcutContext(Qt::ApplicationShortcut);
        if (m_window && !m_window->actions().contains(action)) {
            m_window->addAction(action);
        }
    }
}
