// Finds and loads the capture-card driver library once per process and hands out its three factories.
#pragma once

#include "card/CardSDK.h"

#include <QString>

namespace CardDriver {

// Environment variable naming the driver library to load instead of the one that ships with the build.
inline constexpr const char* kDriverPathVariable = "TAKEKEEPER_CARD_DRIVER";
// File name of the virtual card driver that ships with the build.
inline constexpr const char* kVirtualDriverFileName = "libtakekeeper_virtualcard.so";

// The driver library this process uses: the environment override when set (even when that file is
// missing), else the virtual driver beside the executable, else the one in the build tree. Any thread.
QString libraryPath();

// The library is loaded (at the first call, once per process) and offers the three factories.
// Any thread; the first call may block for the time dlopen takes.
bool isLoaded();

// Why loading failed (dlopen's or dlsym's message), empty when loaded.
QString loadError();

// The dlopen handle of the loaded driver, or null: tests look up the virtual driver's control
// functions in the very instance the bridge talks to.
void* handle();

// The factories: each returns an object carrying one reference, or null when the library is missing,
// cannot be loaded or gives none. Any thread.
IDeckLinkIterator* CreateDeckLinkIteratorInstance();
IDeckLinkAPIInformation* CreateDeckLinkAPIInformationInstance();
IDeckLinkDiscovery* CreateDeckLinkDiscoveryInstance();

} // namespace CardDriver
