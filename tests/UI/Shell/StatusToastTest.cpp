// The toast's timings on a clock of the test's own.
#include "UI/Shell/StatusToast.h"

#include "UI/Common/ManualScheduler.h"

#include <gtest/gtest.h>

TEST(StatusToast, ShowsAChangedTextAndHidesSixSecondsAfterTheLastChange)
{
    ManualScheduler clock;
    StatusToast toast(nullptr, clock);
    EXPECT_FALSE(toast.isShowing());

    toast.setMessage("카메라 A 연결됨");
    EXPECT_TRUE(toast.isShowing());
    clock.advance(4000);
    toast.setMessage("카메라 B 연결됨"); // a different text restarts the hide
    clock.advance(5999);
    EXPECT_TRUE(toast.isShowing());
    EXPECT_EQ(toast.message(), "카메라 B 연결됨");
    clock.advance(1);
    EXPECT_FALSE(toast.isShowing());
    EXPECT_EQ(toast.message(), "카메라 B 연결됨") << "the text stays; only the toast hides";
}

TEST(StatusToast, TheSameTextSaidAgainShowsAgainAndRestartsTheHide)
{
    // A refusal said twice (Ctrl+R on a folder whose disk is away, pressed again later) is shown twice.
    ManualScheduler clock;
    StatusToast toast(nullptr, clock);
    toast.setMessage("저장 공간 부족");
    clock.advance(3000);
    toast.setMessage("저장 공간 부족"); // while it shows: six more seconds from here
    clock.advance(5999);
    EXPECT_TRUE(toast.isShowing());
    clock.advance(1);
    EXPECT_FALSE(toast.isShowing());
    toast.setMessage("저장 공간 부족"); // after it hid: shown again
    EXPECT_TRUE(toast.isShowing());
    EXPECT_EQ(clock.pendingCount(), 1); // one hide pending, never two
    clock.advance(StatusToast::kHideAfterMs);
    EXPECT_FALSE(toast.isShowing());
    toast.setMessage(""); // an empty text said again stays hidden
    toast.setMessage("");
    EXPECT_FALSE(toast.isShowing());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(StatusToast, AnEmptyTextHidesAtOnceAndCancelsThePendingHide)
{
    ManualScheduler clock;
    StatusToast toast(nullptr, clock);
    toast.setMessage("녹화 시작");
    clock.advance(1000);
    toast.setMessage("");
    EXPECT_FALSE(toast.isShowing());
    EXPECT_EQ(clock.pendingCount(), 0);

    toast.setMessage("녹화 정지");
    clock.advance(2000);
    toast.flash(); // shown again (a new main window with a message): six more seconds
    clock.advance(5999);
    EXPECT_TRUE(toast.isShowing());
    clock.advance(1);
    EXPECT_FALSE(toast.isShowing());
}

TEST(StatusToast, ALongMessageStaysOnOneLine)
{
    ManualScheduler clock;
    StatusToast toast(nullptr, clock);
    toast.setMessage(QString(300, QChar(u'가')));
    const int oneLine = toast.sizeHint().height();
    toast.setMessage("짧은 글");
    EXPECT_EQ(toast.sizeHint().height(), oneLine);
}
