// Record sounds through QSoundEffect, one effect per sound kept for the life of the process.
#include "Platform/RecordSounds.h"

#include <QCoreApplication>
#include <QFile>
#include <QSoundEffect>
#include <QUrl>

namespace {

QSoundEffect* effectFor(RecordSound sound)
{
    static QSoundEffect* start = nullptr;
    static QSoundEffect* stop = nullptr;
    QSoundEffect*& slot = sound == RecordSound::Start ? start : stop;
    if (!slot) {
        const QString path = sound == RecordSound::Start ? QStringLiteral(":/sounds/record-start.wav")
                                                         : QStringLiteral(":/sounds/record-stop.wav");
        if (!QFile::exists(path)) {
            return nullptr;
        }
        // Parented to the application: the effect must outlive the call, since it plays asynchronously.
        slot = new QSoundEffect(QCoreApplication::instance());
        slot->setSource(QUrl(QStringLiteral("qrc") + path));
    }
    return slot;
}

} // namespace

void playRecordSound(RecordSound sound)
{
    if (!QCoreApplication::instance()) {
        return;
    }
    if (QSoundEffect* effect = effectFor(sound)) {
        effect->play(); // with no audio output the effect reports an error status and stays silent
    }
}
