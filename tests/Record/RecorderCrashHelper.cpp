// Records a 5 s take at 29.97 into the path given, for the tests that cut a take short:
//   recorder_crash_helper <movie>              says "fed <n>" after every frame, then "ready" once the
//                                              first two fragments are in the file, and waits to be killed,
//                                              never finishing;
//   recorder_crash_helper <movie> full <bytes> records on a disk that fills up after <bytes> (a file size
//                                              limit), finishes, and says "finished <ok> <frames in file>
//                                              <length in file> <error>";
//   recorder_crash_helper <movie> killat <n>   finishes and kills itself after finishing step n (0: the
//                                              movie box appended, 1: the first one freed, 2: all freed);
//   recorder_crash_helper <folder> starts <n>  tries n takes in the folder on a disk where no write succeeds
//                                              and says "refused <starts that failed>".
// Every frame's picture is a flat grey whose level is 16 + its number, so a decoded frame says which it is.
#include "Record/Recorder.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <sys/resource.h>

int main(int argc, char** argv)
{
    constexpr int kFrames = 150;
    constexpr int kWidth = 320;
    constexpr int kHeight = 180;
    constexpr int kSelfExitSeconds = 60; // never outlives a test that forgot it
    if (argc < 2) {
        std::fprintf(stderr, "usage: recorder_crash_helper <movie path> [full <bytes>]\n");
        return 2;
    }
    if (argc >= 4 && QByteArray(argv[2]) == "starts") {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit nothing{0, 0};
        setrlimit(RLIMIT_FSIZE, &nothing);
        const int tries = std::atoi(argv[3]);
        int refused = 0;
        for (int i = 0; i < tries; ++i) {
            const QString path = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/take_%1.mov").arg(i);
            refused += Recorder::create(path, kWidth, kHeight, FrameRate{1001, 30000}, Timecode{1, 0, 0, 0, true},
                                        ProResProfile::Standard, nullptr) ? 0 : 1;
        }
        std::printf("refused %d\n", refused);
        return 0;
    }
    const bool fullDisk = argc >= 4 && QByteArray(argv[2]) == "full";
    const bool killAt = argc >= 4 && QByteArray(argv[2]) == "killat";
    RecorderTuning tuning;
    tuning.videoQueueFrames = kFrames; // a busy machine drops no frame: fragments hold what the tests expect
    tuning.encoderThreads = 1;
    if (killAt) {
        const int step = std::atoi(argv[3]);
        tuning.finalizeHook = [step](FinalizeStep reached) {
            if (int(reached) == step) {
                std::raise(SIGKILL);
            }
        };
    }
    if (fullDisk) {
        // Writing past the limit fails with EFBIG instead of raising SIGXFSZ: the disk is "full".
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t limit = rlim_t(std::strtoull(argv[3], nullptr, 10));
        const rlimit fileSize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
    }
    RecorderError error;
    auto recorder = Recorder::create(QString::fromLocal8Bit(argv[1]), kWidth, kHeight, FrameRate{1001, 30000},
                                     Timecode{1, 0, 0, 0, true}, ProResProfile::Standard, &error, tuning);
    if (!recorder) {
        std::fprintf(stderr, "%s\n", error.message.toUtf8().constData());
        return 1;
    }
    PixelBufferRef frame = PixelBufferRef::makeStandalone(kWidth, kHeight);
    QByteArray audio(1602 * 4, '\0');
    for (int i = 0; i < kFrames; ++i) {
        frame->fill(uint8_t(16 + i), 128, 128);
        recorder->appendVideo(frame, MediaTime(int64_t(i) * 1001, 30000));
        recorder->appendAudio(audio, 1601, MediaTime(int64_t(i) * 1601, 48000));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        frame = PixelBufferRef::makeStandalone(kWidth, kHeight);
        if (!fullDisk && !killAt) {
            std::printf("fed %d\n", i + 1);
            std::fflush(stdout);
        }
    }
    if (fullDisk || killAt) {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool ok = false;
        QString message;
        recorder->finish([&](bool success, std::optional<RecorderError> failure) {
            std::lock_guard lock(mutex);
            ok = success;
            message = failure ? failure->message : QString();
            finished = true;
            done.notify_all();
        });
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, std::chrono::seconds(kSelfExitSeconds), [&] { return finished; })) {
            return 1;
        }
        std::printf("finished %d %lld %lld %s\n", ok ? 1 : 0, static_cast<long long>(recorder->framesInFile()),
                    static_cast<long long>(recorder->lengthInFile()), message.toUtf8().constData());
        std::fflush(stdout);
        return 0;
    }
    constexpr int kSecondFragmentClosed = 122; // frames encoded once the frames of 0–4 s are in the file
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSelfExitSeconds);
    while (recorder->framesEncoded() < kSecondFragmentClosed && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("ready %lld\n", static_cast<long long>(recorder->framesWritten()));
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(kSelfExitSeconds));
    return 1;
}
