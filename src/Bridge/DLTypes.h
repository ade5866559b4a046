// The bridge's plain values: what the rest of the application sees of a card's video mode, timecode and
// ancillary packets. No capture-card SDK type crosses the bridge.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

enum class DLInputConnection : int { SDI = 0, HDMI = 1 };

struct DLVideoFormat {
    int32_t width = 0;
    int32_t height = 0;
    int64_t frameDuration = 0; // in units of timeScale
    int64_t timeScale = 0;     // units per second

    friend bool operator==(const DLVideoFormat&, const DLVideoFormat&) = default;
};

struct DLTimecode {
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t frames = 0;
    bool dropFrame = false;
    bool recordingTriggered = false; // the camera's recording flag carried in the timecode
    uint32_t userBits = 0;           // 0 when the card reports none

    friend bool operator==(const DLTimecode&, const DLTimecode&) = default;
};

struct DLAncPacket {
    uint8_t did = 0;    // data identifier
    uint8_t sdid = 0;   // secondary data identifier
    QByteArray payload; // the user data words as 8-bit values

    friend bool operator==(const DLAncPacket&, const DLAncPacket&) = default;
};

using DLAncPackets = QList<DLAncPacket>;

// A failure the bridge reports: the domain ("DeckLink"), the card's result code and a Korean message.
struct DLError {
    QString domain;
    int64_t code = 0;
    QString message; // shown to the user as it stands
};
