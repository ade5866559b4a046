// Record sounds through QSoundEffect on the sound layer's thread, one effect per sound kept for the life
// of the process.
#include "Platform/RecordSounds.h"

#include "Platform/AudioOutput.h"

#include <QCoreApplication>
#include <QFile>
#include <QSoundEffect>
#include <QUrl>

#include <chrono>

namespace {

// Sound thread only.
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
        // Lives on the sound thread, as long as it: the effect plays asynchronously on its loop.
        slot = new QSoundEffect(soundThread().context());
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
    const auto asked = std::chrono::steady_clock::now();
    soundThread().post([sound, asked] {
        // Building the first effect connects to the sound server, which may take long to answer.
        ensureSoundEngine();
        if (std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(kRecordSoundLatestMs)) {
            return;
        }
        if (QSoundEffect* effect = effectFor(sound)) {
            effect->play(); // with no audio output the effect reports an error status and stays silent
        }
    });
}
