// What a virtual device is and which camera is plugged into it, as a JSON description gives it (a device
// of a scenario, an "add" event, or vcard_add_device).
#pragma once

#include "VirtualCardControl.h"
#include "VirtualObjects.h"

#include <QJsonObject>
#include <QString>

#include <vector>

namespace vcard {

enum class DeviceKind { Input, OutputOnly, Legacy, Other };

struct InputDescription {
    QString name = QStringLiteral("Virtual Card (1)");
    // The camera letter it shows in the lower-left corner; empty: the first letter from "A" on that no
    // other present device shows, so that the cameras of a card show A, B, C, D.
    QString camera;
    DeviceKind kind = DeviceKind::Input;
    bool sdi = true;
    bool hdmi = true;
    bool formatDetection = true;
    bool hanc = true;
    VideoMode mode = videoModes().front();
    int timecodeSources = VCARD_TC_RP188;
    bool recordRun = false;
    bool dropFrame = false;
    QString timecodeStart = QStringLiteral("01:00:00:00");
    uint32_t userBits = 0;
    int rollSignals = VCARD_ROLL_ANC | VCARD_ROLL_TC_FLAG;
    double toneHz = 1000;
    double toneLevelDb = -18;
    std::vector<AncData> packets;
    bool stepped = false;
};

// Fills description from json over its defaults; false for a malformed one (an unknown kind or mode, a
// packet in no known space).
bool parseDescription(const QJsonObject& json, InputDescription& description);

} // namespace vcard
