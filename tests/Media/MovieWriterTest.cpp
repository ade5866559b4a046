// The movie writer's queue at the start of a take, and waiting for every writer before the process ends.
#include "Media/MovieWriter.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <future>

namespace {

// A 1080p Proxy movie of that name in dir, whose first 30 frames are taken at once.
MovieWriterSettings proxySettings(const QTemporaryDir& dir, const char* name)
{
    MovieWriterSettings settings;
    settings.path = dir.filePath(QString::fromLatin1(name));
    settings.width = 1920;
    settings.height = 1080;
    settings.profile = ProResProfile::Proxy;
    settings.startQueueFrames = 30;
    return settings;
}

TEST(MovieWriter, TakesABurstAtTheStartOfATakeBeyondItsUsualQueue)
{
    // The card hands over the first frames of a take while the encoder's threads meet their first
    // pictures: a burst as deep as the start queue is taken whole, however slow the encoder is then.
    QTemporaryDir dir;
    MovieWriterSettings settings = proxySettings(dir, "start.mov");
    settings.encoderThreads = 1; // an encoder far slower than the burst
    settings.videoQueueFrames = 8;
    MovieWriterError error;
    auto writer = MovieWriter::create(settings, &error);
    ASSERT_TRUE(writer) << error.message.toStdString();
    PixelBufferRef frame = PixelBufferRef::makeStandalone(settings.width, settings.height);
    frame->fill(128, 128, 128);
    int taken = 0;
    for (int i = 0; i < settings.startQueueFrames; ++i) {
        taken += writer->appendVideo(frame, i) ? 1 : 0; // queued by reference: the burst takes no time
    }
    EXPECT_EQ(taken, settings.startQueueFrames);

    auto done = std::make_shared<std::promise<bool>>();
    auto future = done->get_future();
    writer->finish([done](bool success, const QString&) { done->set_value(success); });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(future.get());
    EXPECT_EQ(writer->framesInFile(), settings.startQueueFrames);
    EXPECT_EQ(writer->lengthInFile(), settings.startQueueFrames);
}

TEST(MovieWriter, AWriterLetGoUnfinishedIsWaitedForAndLeavesAWholeMovie)
{
    // A writer dropped without finish closes its movie on its own thread: whoever ends the process
    // waits for that thread, and finds the movie whole.
    QTemporaryDir dir;
    const MovieWriterSettings settings = proxySettings(dir, "dropped.mov");
    MovieWriterError error;
    auto writer = MovieWriter::create(settings, &error);
    ASSERT_TRUE(writer) << error.message.toStdString();
    EXPECT_GE(MovieWriter::writersAtWork(), 1);
    PixelBufferRef frame = PixelBufferRef::makeStandalone(settings.width, settings.height);
    frame->fill(128, 128, 128);
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(writer->appendVideo(frame, i));
    }
    writer.reset();

    ASSERT_TRUE(MovieWriter::waitForWriters(60'000));
    EXPECT_EQ(MovieWriter::writersAtWork(), 0);
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_read_frames", "-of", "csv=p=0", settings.path});
    ASSERT_TRUE(probe.waitForFinished(30'000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), "12");
}

} // namespace
