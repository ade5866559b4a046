// D-Bus inhibitions: logind's Inhibit gives a file descriptor that inhibits until closed; the
// screensaver's Inhibit gives a cookie that UnInhibit ends. Everything of D-Bus runs on one service
// thread: Qt D-Bus connects to a bus synchronously, and a bus that accepts and never answers keeps the
// connecting thread waiting.
#include "Platform/SleepActivity.h"

#include "Platform/ServiceThread.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <atomic>
#include <optional>

namespace {

constexpr auto kLogindService = "org.freedesktop.login1";
constexpr auto kLogindPath = "/org/freedesktop/login1";
constexpr auto kLogindInterface = "org.freedesktop.login1.Manager";
constexpr auto kScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr auto kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr auto kScreenSaverInterface = "org.freedesktop.ScreenSaver";
constexpr auto kApplicationName = "Takekeeper";
// Connections of our own rather than Qt's shared default ones: Qt holds one lock over connecting either
// default bus, so a hung system bus would hold up every other thread's first question to the session bus.
constexpr auto kSystemConnection = "takekeeper.sleep.system";
constexpr auto kSessionConnection = "takekeeper.sleep.session";

ServiceThread& sleepThread()
{
    static ServiceThread* const thread = new ServiceThread(QStringLiteral("svc/sleep")); // never ends before the process
    return *thread;
}

// Sleep thread only: the connection named, made again when an earlier attempt failed.
QDBusConnection connectedBus(QDBusConnection::BusType type, const QString& name)
{
    QDBusConnection bus(name);
    if (bus.isConnected()) {
        return bus;
    }
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(type, name);
}

void unInhibitScreenSaver(uint cookie)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                       kScreenSaverInterface, "UnInhibit");
    call << cookie;
    connectedBus(QDBusConnection::SessionBus, kSessionConnection).call(call, QDBus::NoBlock);
}

} // namespace

// Shared with the sleep thread's jobs and pending replies, so that an answer arriving after the activity
// ended is undone.
struct SleepActivity::State {
    std::atomic<bool> ended = false;    // set by the owner, read on the sleep thread
    QDBusUnixFileDescriptor logindLock; // sleep thread only; closing it ends the inhibition
    std::optional<uint> screenSaverCookie; // sleep thread only

    // Sleep thread only.
    static void begin(const std::shared_ptr<State>& state, const QString& reason);
    void end();
};

void SleepActivity::State::begin(const std::shared_ptr<State>& state, const QString& reason)
{
    QObject* context = sleepThread().context();
    // An activity that ended while the thread waited for a bus asks for nothing.
    if (state->ended) {
        return;
    }
    QDBusConnection system = connectedBus(QDBusConnection::SystemBus, kSystemConnection);
    if (system.isConnected() && !state->ended) { // an absent service answers with an error, asynchronously
        QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindInterface, "Inhibit");
        call << QStringLiteral("sleep:idle") << QString::fromLatin1(kApplicationName) << reason
             << QStringLiteral("block");
        auto* watcher = new QDBusPendingCallWatcher(system.asyncCall(call), context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                         [state](QDBusPendingCallWatcher* w) {
                             const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
                             if (!reply.isError() && !state->ended) {
                                 state->logindLock = reply.value();
                             } // an answer after the end is dropped, which closes its descriptor
                             w->deleteLater();
                         });
    }

    QDBusConnection session = connectedBus(QDBusConnection::SessionBus, kSessionConnection);
    if (session.isConnected() && !state->ended) {
        QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                           kScreenSaverInterface, "Inhibit");
        call << QString::fromLatin1(kApplicationName) << reason;
        auto* watcher = new QDBusPendingCallWatcher(session.asyncCall(call), context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                         [state](QDBusPendingCallWatcher* w) {
                             const QDBusPendingReply<uint> reply = *w;
                             if (!reply.isError()) {
                                 if (state->ended) {
                                     unInhibitScreenSaver(reply.value());
                                 } else {
                                     state->screenSaverCookie = reply.value();
                                 }
                             }
                             w->deleteLater();
                         });
    }
}

void SleepActivity::State::end()
{
    logindLock = QDBusUnixFileDescriptor();
    if (screenSaverCookie) {
        unInhibitScreenSaver(*screenSaverCookie);
        screenSaverCookie.reset();
    }
}

SleepActivity::SleepActivity(const QString& reason) : m_state(std::make_shared<State>())
{
    if (!QCoreApplication::instance()) {
        return;
    }
    sleepThread().post([state = m_state, reason] { State::begin(state, reason); });
}

SleepActivity::~SleepActivity()
{
    m_state->ended = true;
    if (QCoreApplication::instance()) {
        sleepThread().post([state = m_state] { state->end(); });
    }
}
