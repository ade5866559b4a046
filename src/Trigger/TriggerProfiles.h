// Maker trigger profiles: where a camera puts its recording flag (a payload bit of an ancillary packet or
// a bit of the timecode's user bits), read from "trigger_profiles.json".
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct VancFlagProfile {
    bool enabled = false;
    QString source;          // "userBits": the flag is in the user bits; anything else: in a packet
    QString did;             // hexadecimal
    QString sdid;            // hexadecimal
    int64_t byteIndex = 0;   // payload byte holding the flag, from 0
    QString mask;            // hexadecimal
    bool recordingWhenSet = true;
    std::optional<QString> note;

    // Text to an unsigned 32-bit value: an optional "0x" (any case), then hexadecimal digits only;
    // anything else, the empty text included, gives 0.
    static uint32_t hex(const QString& text);

    friend bool operator==(const VancFlagProfile&, const VancFlagProfile&) = default;
};

using VancFlagProfiles = QMap<QString, VancFlagProfile>;

namespace TriggerProfiles {

inline constexpr auto kFileName = "trigger_profiles.json";
inline constexpr auto kFolderName = "Stagedeck";
inline constexpr auto kBuiltInPath = ":/trigger_profiles.json";

struct Loaded {
    VancFlagProfiles profiles; // empty when no file could be read
    // Empty, or a Korean sentence saying that the user's file was damaged and which profiles are used
    // instead; the channel shows it as its status text.
    QString message;
};

// The user's file: "Stagedeck/trigger_profiles.json" in the Videos folder; empty when there is none.
QString userFilePath();

// Decodes a profiles file. On failure returns none and, when error is given, a Korean reason.
std::optional<VancFlagProfiles> decode(const QByteArray& json, QString* error = nullptr);

// Reads the candidates in order; the first that reads and decodes gives the profiles. A candidate that
// exists but cannot be read or decoded is named in the message. Nothing is cached. Any thread.
Loaded loadFrom(const QStringList& candidates);

// The user's file, else the profiles built into the application, with the message about a damaged file.
Loaded loadWithMessage();

// The profiles of loadWithMessage() alone.
VancFlagProfiles load();

} // namespace TriggerProfiles
