// Clip names and take numbers: the in-memory take counters, the take issued with a channel's last
// numbered name, the names reserved until their takes end, and the slate rename. The session owns one
// and hands it a channel's naming fields as a plain value, so the rules can be exercised without a card.
// testTakeCounter is written back by TEST names and scene by the slate rename; the session copies both
// back to the channel.
// Names are compared without regard to case, as exFAT and FAT volumes compare them.
#pragma once

#include "App/NamingFormat.h"
#include "Capture/ChannelSession.h"
#include "Capture/SlateInfo.h"
#include "Take/Take.h"
#include "Values/NamingFields.h"
#include "Values/Timecode.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class ClipNaming {
public:
    // Room kept in a clip name for a collision suffix ("_2" …) and the ".mov" extension, so that the
    // file name never passes the file system's 255 bytes.
    static constexpr int kSuffixReserveBytes = 8;
    static constexpr auto kMovieExtension = ".mov";

    // A scene and a cut are both non-empty, as typed.
    static bool hasStructuredName(const NamingFields& naming);
    // [season "_"] [episode "_"] scene "_" cut "_" camera, as typed, always joined by "_".
    static QString counterKey(const NamingFields& naming);

    qint64 nextTakeNumber(const NamingFields& naming) const;
    // False (and nothing changes) without a structured name.
    bool setNextTakeNumber(qint64 number, const NamingFields& naming);

    // The name of a recording that starts now in folder (timecode, TEST, frame-rate or numbered name),
    // unique against the files in folder and the names already reserved; the name is reserved for the
    // channel until its take ends or the channel's next name. fpsOverride: see the session.
    QString generateClipName(const QUuid& channelId, NamingFields& naming, const Timecode& timecode,
                             const std::optional<QString>& fpsOverride, const QString& folder,
                             const NamingFormat& format);
    // The name of a recording of the camera's playback; issues no take and advances no TEST count.
    QString generatePlaybackClipName(const QUuid& channelId, const NamingFields& naming, const Timecode& timecode,
                                     const std::optional<QString>& fpsOverride, const QString& folder,
                                     const NamingFormat& format);
    // Removes and returns the take issued with the channel's last numbered name.
    std::optional<TakeIssue> takeIssued(const QUuid& channelId);

    // Renames take's file after its slate, within the folder the file lies in. Returns false (and changes
    // nothing) when the slate shows no scene; otherwise naming.scene is the slate's scene afterwards.
    bool applySlate(const SlateInfo& slate, Take& take, NamingFields& naming, const NamingFormat& format);

    // A take started under a reserved name keeps it until takeFinished; a channel's reservation that
    // never started (its recorder failed) is dropped with its next name.
    void takeStarted(const Take& take);
    void takeFinished(const Take& take);
    // A file or folder of that name (in any case) is in folder, or the name is reserved there.
    bool isTaken(const QString& folder, const QString& fileName) const;
    // Forgets what was issued to a channel that is gone (a take already started keeps its name).
    void forgetChannel(const QUuid& channelId);

    // The counters: key → last take number issued or set. Changed also by deleting and renumbering.
    QHash<QString, qint64>& takeCounters() { return m_takeCounters; }
    const QHash<QString, qint64>& takeCounters() const { return m_takeCounters; }
    qint64 counter(const QString& key) const { return m_takeCounters.value(key, 0); }

    // Makes a composed name safe as a file name with room for a suffix and the extension.
    static QString fileSafe(const QString& name);
    // The operator's fields cut (on character boundaries) so that a name composed of them in format, with
    // any take number, frame-rate part and TEST label, and then a collision suffix and ".mov", stays within
    // the file system's 255 bytes: the part of a name that changes from take to take is never cut off.
    // When the fields are too long together, the longest are cut to an equal share of the room.
    static NamingFields boundedParts(const NamingFields& parts, const NamingFormat& format);
    // The file-safe name of bounded parts (the composition rule of format).
    static QString composeName(const NamingFields& parts, std::optional<qint64> take, const QString& extra,
                               const NamingFormat& format);

private:
    class UsedNames;
    enum class Recording { Live, Playback };

    UsedNames usedNames(const QString& folder) const;
    // The one composer behind both clip-name operations; a live recording may issue a take and advance
    // the TEST count, a playback recording does neither.
    QString makeClipName(Recording recording, const QUuid& channelId, NamingFields& naming, const Timecode& timecode,
                         const std::optional<QString>& fpsOverride, const QString& folder, const NamingFormat& format);
    QString timecodeName(const NamingFields& naming, const Timecode& timecode, const NamingFormat& format,
                         const UsedNames& used) const;
    QString frameRateText(const NamingFields& naming, const std::optional<QString>& fpsOverride) const;
    void reserve(const QUuid& channelId, const QString& folder, const QString& name);

    QHash<QString, qint64> m_takeCounters;    // main thread
    QHash<QUuid, TakeIssue> m_issuedTakes;    // main thread; at most one per channel
    QHash<QUuid, QString> m_pendingNames;     // main thread; channel → name key issued, take not started yet
    QSet<QString> m_recordingNames;           // main thread; name keys of takes that started and not finished
};
