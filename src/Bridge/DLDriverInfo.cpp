// Driver queries for the diagnostics, answered through the loaded driver's factories.
#include "Bridge/DLDriverInfo.h"

#include "Bridge/CardDriver.h"
#include "Bridge/ComPtr.h"

#include <QFileInfo>

#include <cstdlib>

// Answers the diagnostics' questions by asking CardDriver and, for the version, a short-lived SDK
// object. Even the path query goes through CardDriver's one-time load, so the path and load error
// stay the same for the whole process, while the file test looks at the disk again on each call.
bool DLDriverInfo::frameworkInstalled() { return QFileInfo(CardDriver::libraryPath()).isFile(); }

bool DLDriverInfo::driverLoadable()
{
    return bool(ComPtr<IDeckLinkIterator>::adopt(CardDriver::CreateDeckLinkIteratorInstance()));
}

std::optional<QString> DLDriverInfo::installedVersion()
{
    const auto information = ComPtr<IDeckLinkAPIInformation>::adopt(CardDriver::CreateDeckLinkAPIInformationInstance());
    if (!information) {
        return std::nullopt;
    }
    const char* text = nullptr;
    if (!CardSDK::succeeded(information->GetString(CardSDK::kAPIInfoVersion, &text)) || !text) {
        return std::nullopt;
    }
    // Copied before the free below; the QString owns its own text.
    QString version = QString::fromUtf8(text);
    std::free(const_cast<char*>(text)); // the SDK hands out malloc'ed texts
    if (version.isEmpty()) {
        return std::nullopt;
    }
    return version;
}

QString DLDriverInfo::requiredVersion() { return QStringLiteral("16.0"); }

QString DLDriverInfo::libraryPath() { return CardDriver::libraryPath(); }

QString DLDriverInfo::loadError() { return CardDriver::loadError(); }
