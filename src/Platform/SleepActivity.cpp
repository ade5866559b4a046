// D-Bus inhibitions: logind's Inhibit gives a file descriptor that inhibits until closed; the
// screensaver's Inhibit gives a cookie that UnInhibit ends.
#include "Platform/SleepActivity.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <optional>

namespace {

constexpr auto kLogindService = "org.freedesktop.login1";
constexpr auto kLogindPath = "/org/freedesktop/login1";
constexpr auto kLogindInterface = "org.freedesktop.login1.Manager";
constexpr auto kScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr auto kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr auto kScreenSaverInterface = "org.freedesktop.ScreenSaver";
constexpr auto kApplicationName = "Takekeeper";


void unInhibitScreenSaver(uint cookie)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                       kScreenSaverInterface, "UnInhibit");
    call << cookie;
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

} // namespace

// Shared with the pending replies, so that an answer arriving after the activity ended is undone.
struct SleepActivity::State {
    bool ended = false;
    QDBusUnixFileDescriptor logindLock; // closing it ends the inhibition
    std::optional<uint> screenSaverCookie;
};

SleepActivity::SleepActivity(const QString& reason) : m_state(std::make_shared<State>())
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        return;
    }

    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) { // an absent service answers with an error, asynchronously
        QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindInterface, "Inhibit");
        call << QStringLiteral("sleep:idle") << QString::fromLatin1(kApplicationName) << reason
             << QStringLiteral("block");
        auto* watcher = new QDBusPendingCallWatcher(system.asyncCall(call), app);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, app,
                         [state = m_state](QDBusPendingCallWatcher* w) {
                             const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
                             if (!reply.isError() && !state->ended) {
                                 state->logindLock = reply.value();
                             } // an answer after the end is dropped, which closes its descriptor
                             w->deleteLater();
                         });
    }

    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                           kScreenSaverInterface, "Inhibit");
        call << QString::fromLatin1(kApplicationName) << reason;
        auto* watcher = new QDBusPendingCallWatcher(session.asyncCall(call), app);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, app,
                         [state = m_state](QDBusPendingCallWatcher* w) {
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

SleepActivity::~SleepActivity()
{
    m_state->ended = true;
    m_state->logindLock = QDBusUnixFileDescriptor();
    if (m_state->screenSaverCookie) {
        unInhibitScreenSaver(*m_state->screenSaverCookie);
        m_state->screenSaverCookie.reset();
    }
}
