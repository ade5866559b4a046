// The take model: one recorded movie and the takes the cameras recorded together.
#pragma once

#include "Values/FrameRate.h"
#include "Values/NamingFields.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

// Whether a finished take's movie is there to be used.
enum class TakeFile {
    Written,    // the movie lies at the take's file (or the take still records)
    Missing,    // no movie at the take's file: nothing reached it whole, or it was deleted while recording
    Unreadable, // kept as it was written, but the disk could not give it back when the take finished
};

// One recorded movie. Created on a channel's work queue, but it belongs to the main thread from birth:
// its published fields change there only and their signals are delivered there.
class Take : public QObject {
    Q_OBJECT
public:
    Take(const QString& clipName, const QString& cameraName, const QString& fileURL, const FrameRate& rate,
         const QDateTime& startedAt = QDateTime::currentDateTime());

    // Fixed at creation.
    const QUuid id;
    const QString clipName;
    const QString cameraName;
    const QString fileURL; // the movie as first written: folder / clip name + ".mov" (a local path)
    const FrameRate rate;
    const QDateTime startedAt;

    // Filled right after creation from the session's issue record; none when there is no record.
    std::optional<QString> counterKey;
    std::optional<qint64> takeNumber;
    // The naming the take number was issued with; its frame-rate part is the one the name carries.
    std::optional<NamingFields> namingParts;

    // Published (main thread only).
    int64_t durationFrames() const { return m_durationFrames; }
    void setDurationFrames(int64_t frames);
    std::optional<QString> detectedSlateName() const { return m_detectedSlateName; }
    void setDetectedSlateName(const std::optional<QString>& name);
    std::optional<QString> renamedFileURL() const { return m_renamedFileURL; }
    void setRenamedFileURL(const std::optional<QString>& path);
    bool isClosed() const { return m_isClosed; }
    void setIsClosed(bool closed);
    bool isDeleted() const { return m_isDeleted; }
    void setIsDeleted(bool deleted);
    // Set once when the take finishes.
    TakeFile file() const { return m_file; }
    void setFile(TakeFile file);

    // Where the movie lies now: the renamed file when there is one, else the file as first written.
    QString currentFileURL() const { return m_renamedFileURL.value_or(fileURL); }

    // The renamed file's base name, else the slate name, else the clip name. Clip names may hold dots
    // ("…_23.98fps"), so only the last extension is cut.
    QString displayName() const;

signals:
    void durationFramesChanged();
    void detectedSlateNameChanged();
    void renamedFileURLChanged();
    void isClosedChanged();
    void isDeletedChanged();
    void fileChanged();

private:
    int64_t m_durationFrames = 0;
    std::optional<QString> m_detectedSlateName;
    std::optional<QString> m_renamedFileURL;
    bool m_isClosed = false;
    bool m_isDeleted = false;
    TakeFile m_file = TakeFile::Written;
};

using TakeRef = std::shared_ptr<Take>;

// The takes that the cameras recorded together; created and filled by the session on the main thread.
class TakeGroup : public QObject {
    Q_OBJECT
public:
    explicit TakeGroup(const QDateTime& startedAt = QDateTime::currentDateTime());

    const QUuid id;
    const QDateTime startedAt;

    const QList<TakeRef>& takes() const { return m_takes; }
    void setTakes(const QList<TakeRef>& takes);
    void append(const TakeRef& take);

signals:
    void takesChanged();

private:
    QList<TakeRef> m_takes;
};

using TakeGroupRef = std::shared_ptr<TakeGroup>;
