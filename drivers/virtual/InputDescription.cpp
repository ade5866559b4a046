// Reading a device's JSON description.
#include "InputDescription.h"

#include <QJsonArray>

namespace vcard {
namespace {

using namespace CardSDK;

// Fails only on an unknown space. Numbers must be JSON numbers: a string such as "0x52" reads as
// 0, or as 9 for the line.
bool parsePacket(const QJsonObject& json, AncData& packet)
{
    packet.did = uint8_t(json.value(QStringLiteral("did")).toInt());
    packet.sdid = uint8_t(json.value(QStringLiteral("sdid")).toInt());
    packet.line = uint32_t(json.value(QStringLiteral("line")).toInt(9));
    const QString space = json.value(QStringLiteral("space")).toString(QStringLiteral("vanc"));
    if (space != QLatin1String("vanc") && space != QLatin1String("hanc")) {
        return false;
    }
    packet.space = space == QLatin1String("hanc") ? kAncillarySpaceHANC : kAncillarySpaceVANC;
    packet.bytes.clear();
    for (const QJsonValue& byte : json.value(QStringLiteral("bytes")).toArray()) {
        packet.bytes.push_back(uint8_t(byte.toInt()));
    }
    return true;
}

} // namespace

// Most fields missing from the JSON keep the value description came with, so the caller can fill
// in defaults first. On false, the fields read up to that point have already been changed.
bool parseDescription(const QJsonObject& json, InputDescription& description)
{
    description.name = json.value(QStringLiteral("name")).toString(description.name);
    description.camera = json.value(QStringLiteral("camera")).toString(description.camera);
    // Unlike the name and camera, a missing kind does not keep the old value but becomes input.
    const QString kind = json.value(QStringLiteral("kind")).toString(QStringLiteral("input"));
    if (kind == QLatin1String("input")) {
        description.kind = DeviceKind::Input;
    } else if (kind == QLatin1String("outputOnly")) {
        description.kind = DeviceKind::OutputOnly;
    } else if (kind == QLatin1String("legacy")) {
        description.kind = DeviceKind::Legacy;
    } else if (kind == QLatin1String("other")) {
        description.kind = DeviceKind::Other;
    } else {
        return false;
    }
    description.sdi = json.value(QStringLiteral("sdi")).toBool(description.sdi);
    description.hdmi = json.value(QStringLiteral("hdmi")).toBool(description.hdmi);
    description.formatDetection = json.value(QStringLiteral("formatDetection")).toBool(description.formatDetection);
    description.hanc = json.value(QStringLiteral("hanc")).toBool(description.hanc);
    description.stepped = json.value(QStringLiteral("stepped")).toBool(description.stepped);
    if (json.contains(QStringLiteral("mode"))) {
        // A mode that is present but unknown rejects the whole description; an absent one leaves
        // the current mode.
        const VideoMode* mode = modeByName(json.value(QStringLiteral("mode")).toString());
        if (!mode) {
            return false;
        }
        description.mode = *mode;
    }
    const QJsonObject timecode = json.value(QStringLiteral("timecode")).toObject();
    // A missing or empty object leaves all timecode settings as they were. Otherwise only start
    // falls back to its old value; the others take the defaults given here, so {"vitc": true}
    // turns on both RP188 and VITC, and clears recordRun, dropFrame and userBits.
    if (!timecode.isEmpty()) {
        description.timecodeSources = (timecode.value(QStringLiteral("rp188")).toBool(true) ? VCARD_TC_RP188 : 0) |
                                      (timecode.value(QStringLiteral("vitc")).toBool(false) ? VCARD_TC_VITC : 0);
        description.recordRun = timecode.value(QStringLiteral("run")).toString() == QLatin1String("record");
        description.dropFrame = timecode.value(QStringLiteral("dropFrame")).toBool(false);
        description.timecodeStart = timecode.value(QStringLiteral("start")).toString(description.timecodeStart);
        // Read as a 64-bit integer because user bits fill 32 unsigned bits: 0x80000000 would not
        // fit an int and would come back as the default.
        description.userBits = uint32_t(timecode.value(QStringLiteral("userBits")).toInteger(0));
    }
    if (json.contains(QStringLiteral("roll"))) {
        // The list replaces the earlier signals instead of adding to them, so an empty one turns
        // them all off. Names combine as bits, and an unknown name adds nothing rather than
        // failing.
        description.rollSignals = 0;
        for (const QJsonValue& how : json.value(QStringLiteral("roll")).toArray()) {
            const QString text = how.toString();
            description.rollSignals |= text == QLatin1String("anc")         ? VCARD_ROLL_ANC
                                       : text == QLatin1String("timecode")  ? VCARD_ROLL_TC_FLAG
                                       : text == QLatin1String("recordRun") ? VCARD_ROLL_RECORD_RUN
                                       : text == QLatin1String("osd")       ? VCARD_ROLL_OSD
                                                                            : 0;
        }
    }
    // A missing tone yields an empty object, so both values below keep what they had.
    const QJsonObject tone = json.value(QStringLiteral("tone")).toObject();
    description.toneHz = tone.value(QStringLiteral("hz")).toDouble(description.toneHz);
    description.toneLevelDb = tone.value(QStringLiteral("levelDb")).toDouble(description.toneLevelDb);
    for (const QJsonValue& packetJson : json.value(QStringLiteral("anc")).toArray()) {
        AncData packet;
        if (!parsePacket(packetJson.toObject(), packet)) {
            return false;
        }
        // Packets are appended to those already in description, so parsing twice into the same one
        // would repeat them.
        description.packets.push_back(packet);
    }
    return true;
}

} // namespace vcard
