// The take model.
#include "Take/Take.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Runs on the constructing thread, since Qt lets an object be moved only from the thread it lives
// in. Without an application object, or when already on its thread, the object stays put.
void belongToMainThread(QObject* object)
{
    // A take is made on a channel's work queue but observed from the main thread.
    if (auto* app = QCoreApplication::instance(); app && object->thread() != app->thread()) {
        object->moveToThread(app->thread());
    }
}

} // namespace

Take::Take(const QString& clipName, const QString& cameraName, const QString& fileURL, const FrameRate& rate,
           const QDateTime& startedAt)
    : id(QUuid::createUuid()), clipName(clipName), cameraName(cameraName), fileURL(fileURL), rate(rate),
      startedAt(startedAt)
{
    belongToMainThread(this);
}

// Signals even when the value is unchanged, as the other setters here do.
void Take::setDurationFrames(int64_t frames)
{
    // Stored before the signal, so a directly connected slot reads the new value.
    m_durationFrames = frames;
    emit durationFramesChanged();
}

void Take::setDetectedSlateName(const std::optional<QString>& name)
{
    m_detectedSlateName = name;
    emit detectedSlateNameChanged();
}

// Also changes currentFileURL() and displayName(), which have no signals of their own.
void Take::setRenamedFileURL(const std::optional<QString>& path)
{
    m_renamedFileURL = path;
    emit renamedFileURLChanged();
}

void Take::setIsClosed(bool closed)
{
    m_isClosed = closed;
    emit isClosedChanged();
}

void Take::setIsDeleted(bool deleted)
{
    m_isDeleted = deleted;
    emit isDeletedChanged();
}

void Take::setFile(TakeFile file)
{
    m_file = file;
    emit fileChanged();
}

// Tests presence, not content: a detected name that is set but empty still hides the clip name. A
// renamed "A_23.98fps.mov" shows as "A_23.98fps".
QString Take::displayName() const
{
    if (m_renamedFileURL) {
        return QFileInfo(*m_renamedFileURL).completeBaseName();
    }
    if (m_detectedSlateName) {
        return *m_detectedSlateName;
    }
    return clipName;
}

TakeGroup::TakeGroup(const QDateTime& startedAt) : id(QUuid::createUuid()), startedAt(startedAt)
{
    belongToMainThread(this);
}

void TakeGroup::setTakes(const QList<TakeRef>& takes)
{
    m_takes = takes;
    emit takesChanged();
}

// Sends the same signal as a full replacement, so listeners must reread takes().
void TakeGroup::append(const TakeRef& take)
{
    m_takes.append(take);
    emit takesChanged();
}
