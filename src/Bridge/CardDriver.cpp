// Run-time loading of the capture-card driver library: resolved once, by path, with dlopen/dlsym.
#include "Bridge/CardDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#include <mutex>

namespace CardDriver {
namespace {

// Resolves the driver path, opens that library once and passes the three factory calls on to it.
// Every public function goes through loaded(), so whichever is called first triggers the load and
// later ones read the same Loaded record. A failure is kept in that record as well: the factories
// then return null and loadError() gives the text, with no second attempt in this process.
struct Loaded {
    QString path;
    QString error;
    void* handle = nullptr;
    CreateDeckLinkIteratorInstanceFn createIterator = nullptr;
    CreateDeckLinkAPIInformationInstanceFn createAPIInformation = nullptr;
    CreateDeckLinkDiscoveryInstanceFn createDiscovery = nullptr;
};

QString resolvePath()
{
    const QByteArray overridePath = qgetenv(kDriverPathVariable);
    if (!overridePath.isEmpty()) {
        return QString::fromLocal8Bit(overridePath);
    }
    // applicationDirPath() needs the application object. Since the path is kept from the first
    // load on, a first call made before that object exists skips this place for the rest of the
    // process.
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(kVirtualDriverFileName);
        if (QFileInfo::exists(beside)) {
            return beside;
        }
    }
#ifdef TK_VIRTUAL_CARD_DRIVER_PATH
    return QStringLiteral(TK_VIRTUAL_CARD_DRIVER_PATH);
#else
    // A name without a slash makes dlopen search the system's library paths instead of the current
    // directory.
    return QString::fromLatin1(kVirtualDriverFileName);
#endif
}

const Loaded& loaded()
{
    static Loaded state;
    static std::once_flag once;
    // Threads that arrive during the load wait here. Nothing writes to state afterwards, so the
    // returned reference is read without a lock.
    std::call_once(once, [] {
        state.path = resolvePath();
        // RTLD_LOCAL: the driver's symbols stay out of the global namespace; a second dlopen of the same
        // file (a test reaching the control functions) returns this very instance.
        void* handle = dlopen(state.path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* message = dlerror();
            state.error = message ? QString::fromLocal8Bit(message) : QStringLiteral("dlopen failed");
            return;
        }
        state.createIterator =
            reinterpret_cast<CreateDeckLinkIteratorInstanceFn>(dlsym(handle, CardSDK::kIteratorFactorySymbol));
        state.createAPIInformation = reinterpret_cast<CreateDeckLinkAPIInformationInstanceFn>(
            dlsym(handle, CardSDK::kAPIInformationFactorySymbol));
        state.createDiscovery =
            reinterpret_cast<CreateDeckLinkDiscoveryInstanceFn>(dlsym(handle, CardSDK::kDiscoveryFactorySymbol));
        // All three or none: one missing factory clears the others too, which lets isLoaded() test
        // createDiscovery alone.
        if (!state.createIterator || !state.createAPIInformation || !state.createDiscovery) {
            state.error = QStringLiteral("%1: the driver does not offer the card factories").arg(state.path);
            state.createIterator = nullptr;
            state.createAPIInformation = nullptr;
            state.createDiscovery = nullptr;
            // The handle stays open: unloading a library whose static objects may have started is riskier.
        }
        state.handle = handle;
    });
    return state;
}

} // namespace

QString libraryPath() { return loaded().path; }

bool isLoaded() { return loaded().createDiscovery != nullptr; }

QString loadError() { return loaded().error; }

void* handle() { return loaded().handle; }

IDeckLinkIterator* CreateDeckLinkIteratorInstance()
{
    const auto factory = loaded().createIterator;
    return factory ? factory() : nullptr;
}

IDeckLinkAPIInformation* CreateDeckLinkAPIInformationInstance()
{
    const auto factory = loaded().createAPIInformation;
    return factory ? factory() : nullptr;
}

IDeckLinkDiscovery* CreateDeckLinkDiscoveryInstance()
{
    const auto factory = loaded().createDiscovery;
    return factory ? factory() : nullptr;
}

} // namespace CardDriver
