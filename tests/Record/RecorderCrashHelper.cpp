// Records a 5 s take at 29.97 into the path given, says "ready" and waits to be killed, never finishing.
#include "Record/Recorder.h"

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    constexpr int kFrames = 150;
    constexpr int kWidth = 320;
    constexpr int kHeight = 180;
    constexpr int kSelfExitSeconds = 60; // never outlives a test that forgot it
    if (argc < 2) {
        std::fprintf(stderr, "usage: recorder_crash_helper <movie path>\n");
        return 2;
    }
    RecorderError error;
    auto recorder = Recorder::create(QString::fromLocal8Bit(argv[1]), kWidth, kHeight, FrameRate{1001, 30000},
                                     Timecode{1, 0, 0, 0, true}, ProResCodecType::ProRes422, &error);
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
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::printf("ready %lld\n", static_cast<long long>(recorder->framesWritten()));
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(kSelfExitSeconds));
    return 1;
}
