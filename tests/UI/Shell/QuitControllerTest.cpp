// The quit road: when it asks, when it stops the recordings, and when it lets the application end.
#include "UI/Shell/QuitController.h"

#include "UI/Common/ManualScheduler.h"

#include <gtest/gtest.h>

namespace {

// The application as the quit road sees it: a setting, a session with a recording count, an alert.
struct FakeApplication {
    // The defaults are a user quit with nothing recording, which ends at once, so a test sets only
    // the values it needs to differ.
    bool confirmSetting = true;
    bool session = true;
    int recording = 0;
    bool answer = true; // the alert's answer
    int asked = 0;
    int stopCalls = 0;
    int quitCalls = 0;
    // Scheduler time of the last quit call; -1 means quit never ran, which keeps that case apart
    // from a quit at time 0.
    qint64 quitAt = -1;
    int msLeft = -1; // what the last close of the movies was given
    std::function<void()> whileAsking; // runs inside the alert

    // The lambdas hold this object and the scheduler by reference, so both must outlive the
    // controller; the tests declare them before it. The fields are read at call time, which is why
    // a test can change recording between two advances and have the next check see it.
    QuitController::Hooks hooks(ManualScheduler& scheduler)
    {
        QuitController::Hooks h;
        h.confirmQuit = [this] { return confirmSetting; };
        h.hasSession = [this] { return session; };
        h.recordingCount = [this] { return recording; };
        // Only counts the call. The recording count stays as it is, so a test closes the movies
        // itself by lowering recording.
        h.stopAllRecording = [this] { ++stopCalls; };
        h.confirm = [this] {
            ++asked;
            // Empty in most tests, and calling an empty std::function would throw.
            if (whileAsking)
                whileAsking();
            return answer;
        };
        h.quit = [this, &scheduler](int left) {
            ++quitCalls;
            quitAt = scheduler.nowMs();
            msLeft = left;
        };
        return h;
    }
};

using Reason = QuitController::Reason;
using Answer = QuitController::Answer;

// Covers what a request decides at the moment it is made. The signal row with a recording has the
// alert set to refuse, yet expects later with nothing asked, so the answer cannot have been
// consulted.
TEST(QuitController, DecisionTable)
{
    struct Row {
        const char* name;
        bool confirmSetting;
        bool session;
        int recording;
        bool answer;
        Reason reason;
        Answer expected;
        int asked;
        int stopCalls;
        int quitCalls; // at once, before any time passes
    };
    const Row rows[] = {
        {"nothing records, setting on", true, true, 0, true, Reason::user, Answer::now, 0, 0, 1},
        {"no session (devices never started)", true, false, 2, true, Reason::user, Answer::now, 0, 0, 1},
        {"negative count counts as none", true, true, -1, true, Reason::user, Answer::now, 0, 0, 1},
        {"recording, cancel", true, true, 1, false, Reason::user, Answer::cancel, 1, 0, 0},
        {"recording, confirm", true, true, 2, true, Reason::user, Answer::later, 1, 1, 0},
        {"recording, setting off: stops without asking", false, true, 1, true, Reason::user, Answer::later, 0, 1, 0},
        {"recording, signal: stops without asking", true, true, 1, false, Reason::signal, Answer::later, 0, 1, 0},
        {"nothing records, signal", true, true, 0, true, Reason::signal, Answer::now, 0, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Fresh for each row, so the counters start at zero and no pending check leaks into the
        // next row.
        ManualScheduler scheduler;
        FakeApplication app;
        app.confirmSetting = row.confirmSetting;
        app.session = row.session;
        app.recording = row.recording;
        app.answer = row.answer;
        QuitController quit(app.hooks(scheduler), scheduler);
        EXPECT_EQ(quit.requestQuit(row.reason), row.expected);
        EXPECT_EQ(app.asked, row.asked);
        EXPECT_EQ(app.stopCalls, row.stopCalls);
        EXPECT_EQ(app.quitCalls, row.quitCalls);
        if (row.expected == Answer::cancel) {
            // Cancelled: nothing waits, nothing ends later; recordings go on.
            EXPECT_EQ(scheduler.pendingCount(), 0);
            // Three times the 10 s deadline, so a check or deadline left behind by the cancelled
            // request would have fired by now.
            scheduler.advance(30'000);
            EXPECT_EQ(app.quitCalls, 0);
            EXPECT_FALSE(quit.isStopping());
        }
    }
}

// Checks come every 200 ms from the request. The advances reach 200, 350, 600, 650, 799 and 800,
// so a movie closing at 650 is noticed only at 800, and 10,000 - 800 leaves 9,200 ms.
TEST(QuitController, ConfirmedQuitEndsAtTheFirstCheckAfterTheLastMovieClosed)
{
    ManualScheduler scheduler;
    FakeApplication app;
    app.recording = 2;
    QuitController quit(app.hooks(scheduler), scheduler);
    ASSERT_EQ(quit.requestQuit(Reason::user), Answer::later);

    scheduler.advance(200); // first check: both still open
    EXPECT_EQ(app.quitCalls, 0);
    scheduler.advance(150);
    app.recording = 1;
    scheduler.advance(250); // checks at 400 and 600
    EXPECT_EQ(app.quitCalls, 0);
    scheduler.advance(50);
    app.recording = 0; // the last movie closes at 650
    scheduler.advance(149);
    EXPECT_EQ(app.quitCalls, 0) << "no check between 650 and 799";
    scheduler.advance(1);
    EXPECT_EQ(app.quitCalls, 1);
    EXPECT_EQ(app.quitAt, 800);
    EXPECT_EQ(app.msLeft, 9'200) << "the movies' last close has what the wait left of the 10 s";
    EXPECT_EQ(app.stopCalls, 1);

    // Requests after the end change nothing.
    EXPECT_EQ(quit.requestQuit(Reason::signal), Answer::now);
    // The late request is answered now, but the quit hook must not run a second time.
    EXPECT_EQ(app.quitCalls, 1);
}

// The count is compared from check to check: 1 to 2 at 200 ms stops again, 2 to 1 at 400 ms does
// not, and 0 at 600 ms ends the application.
TEST(QuitController, ATakeStartedWhileQuittingIsStoppedToo)
{
    ManualScheduler scheduler;
    FakeApplication app;
    app.recording = 1;
    QuitController quit(app.hooks(scheduler), scheduler);
    ASSERT_EQ(quit.requestQuit(Reason::signal), Answer::later);
    EXPECT_EQ(app.stopCalls, 1);
    app.recording = 2; // a camera's start was already on its way
    scheduler.advance(200);
    EXPECT_EQ(app.stopCalls, 2);
    app.recording = 1; // the first closes
    scheduler.advance(200);
    EXPECT_EQ(app.stopCalls, 2) << "a falling count asks nothing more";
    app.recording = 0;
    scheduler.advance(200);
    EXPECT_EQ(app.quitCalls, 1);
    EXPECT_EQ(app.quitAt, 600);
}

// Being past the deadline is a strict comparison made only at a check, so the end comes at 10,200
// and not at 10,000. The time left is then held at 0 instead of going to -200.
TEST(QuitController, PastTheDeadlineItEndsAndLeavesNoMoreTimeToTheLastClose)
{
    ManualScheduler scheduler;
    FakeApplication app;
    app.recording = 1; // a writer that never closes its movie
    QuitController quit(app.hooks(scheduler), scheduler);
    ASSERT_EQ(quit.requestQuit(Reason::signal), Answer::later);

    scheduler.advance(10'000); // the check at exactly 10 s is not past the deadline
    EXPECT_EQ(app.quitCalls, 0);
    scheduler.advance(200);
    EXPECT_EQ(app.quitCalls, 1);
    EXPECT_EQ(app.quitAt, 10'200);
    EXPECT_EQ(app.msLeft, 0) << "one deadline: no second wait after the first";
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

// Without a recording there is no wait, so nothing is taken off the deadline handed to quit.
TEST(QuitController, NothingRecordingGivesTheLastCloseTheWholeDeadline)
{
    ManualScheduler scheduler;
    FakeApplication app;
    QuitController quit(app.hooks(scheduler), scheduler);
    ASSERT_EQ(quit.requestQuit(Reason::user), Answer::now);
    EXPECT_EQ(app.msLeft, QuitController::kDeadlineMs) << "a writer finishing a stopped take may still close";
}

TEST(QuitController, TheIncompleteMoviesAreNamedInOneText)
{
    const QString text = QuitController::incompleteText({"/takes/S1_C1_T1_A.mov", "/takes/S1_C1_T1_B.mov"});
    EXPECT_TRUE(text.startsWith(QuitController::kIncompleteText));
    EXPECT_TRUE(text.endsWith("/takes/S1_C1_T1_A.mov, /takes/S1_C1_T1_B.mov"));
    // With no path to name, the text closes with a question mark instead of a list.
    EXPECT_EQ(QuitController::incompleteText({}), QuitController::kIncompleteText + "?");
}

TEST(QuitController, RequestsWhileStoppingNeitherAskNorStopAgain)
{
    ManualScheduler scheduler;
    FakeApplication app;
    app.recording = 1;
    QuitController quit(app.hooks(scheduler), scheduler);
    ASSERT_EQ(quit.requestQuit(Reason::user), Answer::later);
    EXPECT_EQ(quit.requestQuit(Reason::user), Answer::later);  // Ctrl+Q again
    EXPECT_EQ(quit.requestQuit(Reason::signal), Answer::later); // then a SIGTERM
    EXPECT_EQ(app.asked, 1);
    EXPECT_EQ(app.stopCalls, 1);
    app.recording = 0;
    scheduler.advance(200);
    EXPECT_EQ(app.quitCalls, 1);
}

// The signal arrives as a nested requestQuit, on the stack of the user's request. The inner call
// begins the stop; when the alert then returns false, the outer call must notice this and answer
// later, not cancel a quit already under way.
TEST(QuitController, ASignalWhileTheAlertIsOpenStopsWithoutWaitingForTheAnswer)
{
    ManualScheduler scheduler;
    FakeApplication app;
    app.recording = 1;
    app.answer = false; // the user would have cancelled
    QuitController quit(app.hooks(scheduler), scheduler);
    // Stays empty if the alert never ran, which would fail the comparison below.
    std::optional<Answer> signalAnswer;
    // Can be set after the controller is built, because the confirm hook looks it up in app each
    // time.
    app.whileAsking = [&] { signalAnswer = quit.requestQuit(Reason::signal); };

    EXPECT_EQ(quit.requestQuit(Reason::user), Answer::later);
    EXPECT_EQ(signalAnswer, Answer::later);
    EXPECT_EQ(app.stopCalls, 1);
    app.recording = 0;
    scheduler.advance(200);
    EXPECT_EQ(app.quitCalls, 1);
}

} // namespace
