// The record sounds never keep their caller waiting for the sound server.
#include "HungService.h"
#include "Platform/RecordSounds.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

TEST(RecordSounds, ASoundServerThatNeverAnswersKeepsOnlyTheSoundThreadWaiting)
{
    HungService server;
    ASSERT_TRUE(server.isListening());
    qputenv("PULSE_SERVER", server.pulseServer());

    playRecordSound(RecordSound::Start);
    EXPECT_FALSE(server.gaveUp()) << "the start sound waited for the sound server";
    bool mainRan = false;
    QTimer::singleShot(0, [&] { mainRan = true; });
    // The sound thread reached the server, which answers nothing, while the main thread goes on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainRan && server.accepted() >= 1; }, 15'000));
    playRecordSound(RecordSound::Stop);
    playRecordSound(RecordSound::Start);
    EXPECT_FALSE(server.gaveUp()) << "a later sound waited for the sound server";
    server.closeAll();
}
