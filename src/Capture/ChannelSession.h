// What a capture channel asks of its session: the session implements this, and a channel holds it weakly.
// Keeps the capture engine free of the session's headers, and lets a channel be tested with a fake session.
#pragma once

#include "Capture/DeviceSettings.h"
#include "Capture/RecordingCodec.h"
#include "Take/Take.h"
#include "Values/Timecode.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

class CaptureChannel;
struct SlateInfo;

// The take number issued with a channel's last numbered clip name.
struct TakeIssue {
    QString key;           // the take counter it came from
    qint64 take = 0;       // the take number
    NamingFields parts;    // the naming it was issued with, its frame-rate part as the name carries it
};

class ChannelSession {
public:
    virtual ~ChannelSession() = default;

    // Every call below runs on the main thread. A channel's work queue reaches the first five only through
    // one synchronous hop when a recording starts, in this order: recordingFolder, recordingCodec,
    // availableBytes, a clip name (which asks for the folder again), takeIssued.
    virtual QString generateClipName(CaptureChannel& channel, const Timecode& timecode,
                                     const std::optional<QString>& fpsOverride) = 0;
    virtual QString generatePlaybackClipName(CaptureChannel& channel, const Timecode& timecode,
                                             const std::optional<QString>& fpsOverride) = 0;
    // An absolute folder path. An empty clip name or folder means: record nothing now (the session has
    // said why, on the channel's line and in its message).
    virtual QString recordingFolder() = 0;
    virtual RecordingCodec recordingCodec() const = 0;
    virtual std::optional<TakeIssue> takeIssued(CaptureChannel& channel) = 0;
    // Bytes that can still be written on the volume of a recording folder (which may not exist yet); none
    // when it cannot be told. Asked in the same hop, before the clip name, so a start refused for want of
    // space takes no take number. The session refreshes its low-disk warning on the way.
    virtual std::optional<qint64> availableBytes(const QString& folder)
    {
        Q_UNUSED(folder);
        return std::nullopt;
    }

    // Posted asynchronously by the channel.
    virtual void takeStarted(const TakeRef& take) = 0;
    virtual void takeFinished(const TakeRef& take) = 0;
    virtual void applySlate(const SlateInfo& slate, const TakeRef& take, CaptureChannel& channel) = 0;
    virtual void setMessage(const QString& message) = 0;

    // The session's clock: a take's start time is read from it, so that the takes and the groups they are
    // filed into agree on the time (tests give the session a clock of their own).
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }

    // The settings a channel keeps for its device, in the session's store. Asked once, when the channel is
    // created; the store outlives the channel.
    virtual DeviceSettings deviceSettings(const QString& displayName) = 0;

    // The session as a QObject, so that a channel can hold it weakly (QPointer) and post to it.
    virtual QObject* sessionObject() = 0;
};
