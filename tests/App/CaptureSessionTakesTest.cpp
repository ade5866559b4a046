// Take bookkeeping: grouping, the take panel offer, deleting and renumbering groups, and a group's
// title, cameras, length and short test.
#include "SessionFixture.h"

#include <QSignalSpy>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

class CaptureSessionTakesTest : public SessionFixture {
protected:
    // Starts the takes in order, the clock standing at each one's start.
    void startAll(const QList<TakeRef>& takes)
    {
        for (const TakeRef& take : takes) {
            clock = take->startedAt;
            session().takeStarted(take);
        }
    }
    void finish(const TakeRef& take) { session().takeFinished(take); }
    // Deletes the group and waits until its outcome, from the Trash worker, is said.
    void deleteGroup(const TakeGroupRef& group)
    {
        QSignalSpy said(&session(), &CaptureSession::messageChanged);
        session().deleteTakeGroup(group);
        ASSERT_TRUE(!said.isEmpty() || said.wait(30'000)) << "the deletion was never said";
    }

    // Take 5 of scene 12, cut 3 on cameras A and B, recorded together and closed; the counters of A and B
    // stand at counterA and counterB.
    struct ClosedPair {
        TakeRef a, b;
        TakeGroupRef group;
    };
    ClosedPair closedPairOfTakeFive(int counterA = 5, int counterB = 5)
    {
        const TakeRef a = numberedTake("12", "3", "A", 5), b = numberedTake("12", "3", "B", 5, 1);
        session().clipNaming().takeCounters()["12_3_A"] = counterA;
        session().clipNaming().takeCounters()["12_3_B"] = counterB;
        startAll({a, b});
        finish(a);
        finish(b);
        return {a, b, session().takeGroups().first()};
    }
    QString file(const QString& name) const { return QDir(recordings()).filePath(name); }
};

TEST_F(CaptureSessionTakesTest, TakesStartingWithinThreeSecondsOfTheGroupJoinIt)
{
    startAll({plainTake("A", 0.0), plainTake("B", 1.2), plainTake("C", 2.9)});
    ASSERT_EQ(session().takeGroups().size(), 1);
    EXPECT_EQ(session().cameras(*session().takeGroups().first()), "CAM A, B, C");
    EXPECT_EQ(session().recordingCount(), 3);

    startAll({plainTake("A", 2.0)}); // same camera name: a new group
    EXPECT_EQ(session().takeGroups().size(), 2);
    // The window runs from the newest group's creation: that group was created at 2.0.
    startAll({plainTake("D", 5.0)});
    EXPECT_EQ(session().takeGroups().size(), 3);
    startAll({plainTake("E", 4.9)}); // an earlier start also counts
    EXPECT_EQ(session().takeGroups().size(), 3);
    EXPECT_EQ(session().takeGroups().first()->takes().size(), 2);
}

TEST_F(CaptureSessionTakesTest, TheThirteenthGroupPushesTheOldestOut)
{
    QList<TakeGroupRef> seen;
    for (int i = 0; i < 13; ++i) {
        startAll({plainTake("A", i * 10.0)});
        seen.append(session().takeGroups().first());
    }
    ASSERT_EQ(session().takeGroups().size(), 12);
    EXPECT_EQ(session().takeGroups().first(), seen.last());
    EXPECT_EQ(session().takeGroups().last(), seen[1]);
    EXPECT_FALSE(session().takeGroups().contains(seen[0]));
}

TEST_F(CaptureSessionTakesTest, TheTakePanelIsOfferedWhenTheNewestGroupIsComplete)
{
    const TakeRef a = plainTake("A", 0), b = plainTake("B", 1);
    startAll({a, b});
    finish(a);
    EXPECT_FALSE(session().takePanelGroupID());
    EXPECT_TRUE(a->isClosed());
    finish(b);
    EXPECT_EQ(session().takePanelGroupID(), session().takeGroups().first()->id);
    EXPECT_EQ(session().recordingCount(), 0);

    // A new take clears it.
    const TakeRef c = plainTake("A", 20);
    startAll({c});
    EXPECT_FALSE(session().takePanelGroupID());

    // While another channel still records, nothing is offered; nor for a take of an older group.
    const TakeRef d = plainTake("A", 40);
    startAll({d});
    finish(c);
    EXPECT_FALSE(session().takePanelGroupID());
    finish(d);
    EXPECT_EQ(session().takePanelGroupID(), session().takeGroups().first()->id);

    session().showTakePanel();
    EXPECT_EQ(session().takePanelGroupID(), session().takeGroups().first()->id);
}

TEST_F(CaptureSessionTakesTest, NoTakePanelWhenItIsSwitchedOff)
{
    store->setValue(SettingsKey::showTakePanel, false);
    const TakeRef a = plainTake("A", 0);
    startAll({a});
    finish(a);
    EXPECT_FALSE(session().takePanelGroupID());
    EXPECT_EQ(session().recordingCount(), 0);
}

TEST_F(CaptureSessionTakesTest, DeletingAGroupHandsItsNumbersBack)
{
    const auto [a, b, group] = closedPairOfTakeFive();
    ASSERT_EQ(session().takePanelGroupID(), group->id);

    ASSERT_NO_FATAL_FAILURE(deleteGroup(group));
    EXPECT_EQ(session().takeCounters().value("12_3_A"), 4);
    EXPECT_EQ(session().takeCounters().value("12_3_B"), 4);
    EXPECT_EQ(trashed, (QStringList{a->fileURL, b->fileURL}));
    EXPECT_TRUE(session().takeGroups().isEmpty());
    EXPECT_FALSE(session().takePanelGroupID());
    EXPECT_EQ(session().message(), "S12 · C3 · T05 휴지통으로 이동 — 다음 녹화가 이 번호를 다시 씁니다");
}

TEST_F(CaptureSessionTakesTest, ACounterThatMovedOnIsLeftAlone)
{
    const auto [a, b, group] = closedPairOfTakeFive(6, 5); // take 6 of A was recorded since
    ASSERT_NO_FATAL_FAILURE(deleteGroup(group));
    EXPECT_EQ(session().takeCounters().value("12_3_A"), 6);
    EXPECT_EQ(session().takeCounters().value("12_3_B"), 4);
}

TEST_F(CaptureSessionTakesTest, AFileThatCannotBeTrashedLeavesTheWholeGroupAsItWas)
{
    const auto [a, b, group] = closedPairOfTakeFive();
    trashFails.insert(QFileInfo(b->fileURL).fileName());

    ASSERT_NO_FATAL_FAILURE(deleteGroup(group));
    EXPECT_EQ(session().message(),
              "파일 1개를 휴지통으로 옮기지 못했습니다 (S012_C003_T05_B.mov) — 아무 파일도 지우지 않았습니다");
    // A's file went to the Trash first and came back: both cameras keep take 5 and its counters.
    EXPECT_TRUE(trashed.isEmpty());
    EXPECT_TRUE(QFile::exists(a->fileURL));
    EXPECT_TRUE(QFile::exists(b->fileURL));
    EXPECT_EQ(group->takes(), (QList<TakeRef>{a, b}));
    EXPECT_FALSE(a->isDeleted());
    EXPECT_EQ(session().takeCounters().value("12_3_A"), 5);
    EXPECT_EQ(session().takeCounters().value("12_3_B"), 5);
    EXPECT_EQ(session().takeGroups().first(), group);
    EXPECT_EQ(session().takePanelGroupID(), group->id);
}

TEST_F(CaptureSessionTakesTest, AFileThatCannotComeBackFromTheTrashLeavesItsTakeDeleted)
{
    const auto [a, b, group] = closedPairOfTakeFive();
    trashFails.insert(QFileInfo(b->fileURL).fileName());
    restoreFails.insert(QFileInfo(a->fileURL).fileName());

    ASSERT_NO_FATAL_FAILURE(deleteGroup(group));
    EXPECT_EQ(session().message(),
              "파일 1개를 휴지통으로 옮기지 못했습니다 (S012_C003_T05_B.mov) — 파일 1개는 휴지통에 남았습니다");
    EXPECT_EQ(trashed, QStringList{a->fileURL}); // never lost: in the Trash, and said so
    EXPECT_TRUE(a->isDeleted());
    EXPECT_EQ(group->takes(), QList<TakeRef>{b});
    EXPECT_EQ(session().takeCounters().value("12_3_A"), 4);
    EXPECT_EQ(session().takeCounters().value("12_3_B"), 5);
}

// A Trash as slow as a busy disk: each move waits until the test lets it go.
class CaptureSessionSlowTrashTest : public CaptureSessionTakesTest {
protected:
    CaptureSession::Environment environment() override
    {
        CaptureSession::Environment env = CaptureSessionTakesTest::environment();
        env.moveToTrash = [this, move = env.moveToTrash](const QString& path) {
            {
                std::unique_lock lock(m_mutex);
                m_moveThreads.append(QThread::currentThread());
                m_wake.notify_all();
                // Bounded, so that a session that waited for its Trash fails the test rather than hangs it.
                m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return m_released; });
            }
            return move(path);
        };
        return env;
    }
    // Waits until a move has begun: the threads the moves ran on so far.
    QList<QThread*> waitForAMove()
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return !m_moveThreads.isEmpty(); });
        return m_moveThreads;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_wake.notify_all();
    }
    void TearDown() override { release(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QList<QThread*> m_moveThreads;
    bool m_released = false;
};

TEST_F(CaptureSessionSlowTrashTest, DeletingReturnsAtOnceAndTheOutcomeFollowsOnTheMainThread)
{
    const auto [a, b, group] = closedPairOfTakeFive();
    const QString before = session().message();
    QList<QThread*> saidOn;
    QObject listener;
    QObject::connect(&session(), &CaptureSession::messageChanged, &listener,
                     [&] { saidOn.append(QThread::currentThread()); });

    session().deleteTakeGroup(group);
    const QList<QThread*> movedOn = waitForAMove();
    ASSERT_EQ(movedOn.size(), 1);
    EXPECT_NE(movedOn.first(), QThread::currentThread());
    // The first file is still on its way: nothing has changed yet.
    EXPECT_EQ(session().takeGroups().first(), group);
    EXPECT_EQ(session().message(), before);
    EXPECT_FALSE(a->isDeleted());
    EXPECT_EQ(session().takeCounters().value("12_3_A"), 5);
    // Nor is the group renumbered under the moves.
    EXPECT_FALSE(session().renumberTakeGroup(group, 7));
    EXPECT_TRUE(QFile::exists(b->fileURL));

    QSignalSpy said(&session(), &CaptureSession::messageChanged);
    release();
    ASSERT_TRUE(said.wait(30'000));
    EXPECT_EQ(session().message(), "S12 · C3 · T05 휴지통으로 이동 — 다음 녹화가 이 번호를 다시 씁니다");
    EXPECT_EQ(saidOn, QList<QThread*>{QThread::currentThread()});
    EXPECT_EQ(trashed, (QStringList{a->fileURL, b->fileURL}));
    EXPECT_TRUE(session().takeGroups().isEmpty());
    EXPECT_EQ(session().takeCounters().value("12_3_A"), 4);
    EXPECT_EQ(session().takeCounters().value("12_3_B"), 4);
}

TEST_F(CaptureSessionTakesTest, ARenameThatFailsMidwayPutsTheEarlierNamesBack)
{
    const auto [a, b, group] = closedPairOfTakeFive();
    // B's file was taken away behind the session's back: A is renamed first, then B's rename fails.
    ASSERT_TRUE(QFile::rename(b->fileURL, dir.filePath("elsewhere.mov")));

    EXPECT_FALSE(session().renumberTakeGroup(group, 7));
    EXPECT_EQ(session().message(), "파일 이름을 바꾸지 못했습니다: S012_C003_T07_B");
    EXPECT_TRUE(QFile::exists(a->fileURL));
    EXPECT_FALSE(QFile::exists(file("S012_C003_T07_A.mov")));
    EXPECT_FALSE(a->renamedFileURL());
    EXPECT_EQ(a->displayName(), "S012_C003_T05_A");
    EXPECT_EQ(a->takeNumber, 5);
    EXPECT_EQ(b->takeNumber, 5);
    EXPECT_EQ(session().takeCounters().value("12_3_A"), 5);
    EXPECT_EQ(session().title(*group), "S12 · C3 · T05");
}

TEST_F(CaptureSessionTakesTest, ARecordingGroupIsNeitherDeletedNorRenumbered)
{
    const TakeRef a = numberedTake("12", "3", "A", 5);
    startAll({a});
    const TakeGroupRef group = session().takeGroups().first();
    ASSERT_NO_FATAL_FAILURE(deleteGroup(group));
    EXPECT_EQ(session().message(), "녹화 중인 테이크는 지울 수 없습니다");
    EXPECT_TRUE(QFile::exists(a->fileURL));
    EXPECT_FALSE(session().renumberTakeGroup(group, 7));
    EXPECT_EQ(session().message(), "녹화 중인 테이크는 바꿀 수 없습니다");
    EXPECT_FALSE(session().renumberTakeGroup(group, 0));
    EXPECT_EQ(session().message(), "테이크 번호는 1 이상이어야 합니다");
}

TEST_F(CaptureSessionTakesTest, RenumberingRenamesEveryFileAndMovesTheCounters)
{
    const auto [a, b, group] = closedPairOfTakeFive();

    EXPECT_TRUE(session().renumberTakeGroup(group, 5)); // its own number: nothing moves
    EXPECT_FALSE(a->renamedFileURL());

    touch("S012_C003_T07_B.mov");
    EXPECT_FALSE(session().renumberTakeGroup(group, 7));
    EXPECT_EQ(session().message(), "S012_C003_T07_B.mov 파일이 이미 있습니다");
    EXPECT_TRUE(QFile::exists(a->fileURL)); // nothing moved
    QFile::remove(file("S012_C003_T07_B.mov"));

    EXPECT_TRUE(session().renumberTakeGroup(group, 7));
    EXPECT_EQ(a->renamedFileURL(), file("S012_C003_T07_A.mov"));
    EXPECT_EQ(b->renamedFileURL(), file("S012_C003_T07_B.mov"));
    EXPECT_TRUE(QFile::exists(file("S012_C003_T07_A.mov")));
    EXPECT_FALSE(QFile::exists(file("S012_C003_T05_A.mov")));
    EXPECT_EQ(session().takeCounters().value("12_3_A"), 7);
    EXPECT_EQ(a->takeNumber, 7);
    EXPECT_EQ(session().message(), "S12 · C3 · T07 로 변경했습니다");
}

TEST_F(CaptureSessionTakesTest, RenumberingNeverTakesAReservedNameOrACaseVariant)
{
    const auto [a, b, group] = closedPairOfTakeFive();
    // Another channel was just given take 7 of camera B: its recorder is about to create that file, and
    // would cut a file moved there to nothing.
    NamingFields other;
    other.cameraName = "B";
    other.scene = "12";
    other.cut = "3";
    session().clipNaming().takeCounters()["12_3_B"] = 6;
    ASSERT_EQ(session().clipNaming().generateClipName(QUuid::createUuid(), other, {}, QString(), recordings(), session().namingFormat()),
              "S012_C003_T07_B");
    EXPECT_FALSE(session().renumberTakeGroup(group, 7));
    EXPECT_EQ(session().message(), "S012_C003_T07_B.mov 파일이 이미 있습니다");
    EXPECT_TRUE(QFile::exists(a->fileURL));
    EXPECT_FALSE(QFile::exists(file("S012_C003_T07_B.mov")));

    // A file whose name differs only in case is the same file on exFAT and FAT.
    touch("s012_c003_t08_a.mov");
    EXPECT_FALSE(session().renumberTakeGroup(group, 8));
    EXPECT_EQ(session().message(), "S012_C003_T08_A.mov 파일이 이미 있습니다");
    EXPECT_TRUE(QFile::exists(a->fileURL));

    // Take numbers pass 32 bits.
    EXPECT_TRUE(session().renumberTakeGroup(group, 2147483648LL));
    EXPECT_EQ(a->renamedFileURL(), file("S012_C003_T2147483648_A.mov"));
    EXPECT_EQ(a->takeNumber, 2147483648LL);
    EXPECT_EQ(session().takeCounters().value("12_3_A"), 2147483648LL);
    EXPECT_EQ(session().message(), "S12 · C3 · T2147483648 로 변경했습니다");
}

TEST_F(CaptureSessionTakesTest, CamerasDifferingOnlyInCaseAreNotRenumberedOntoOneFile)
{
    const TakeRef upper = numberedTake("12", "3", "A", 5), lower = numberedTake("12", "3", "a", 6, 1);
    startAll({upper, lower});
    finish(upper);
    finish(lower);
    ASSERT_EQ(session().takeGroups().first()->takes().size(), 2);
    EXPECT_FALSE(session().renumberTakeGroup(session().takeGroups().first(), 9));
    EXPECT_EQ(session().message(), "S012_C003_T09_a.mov 파일이 이미 있습니다");
    EXPECT_FALSE(upper->renamedFileURL());
    EXPECT_FALSE(lower->renamedFileURL());
}

TEST_F(CaptureSessionTakesTest, ASlateRenamedTakeIsRenumberedFromItsIssuedParts)
{
    const TakeRef a = numberedTake("12", "3", "A", 5);
    startAll({a});
    // The slate renamed it to scene 15 while it recorded.
    const QString slateFile = file("S015_C003_T04_A.mov");
    ASSERT_TRUE(QFile::rename(a->fileURL, slateFile));
    a->setRenamedFileURL(slateFile);
    a->setDetectedSlateName("S015_C003_T04_A");
    finish(a);

    EXPECT_TRUE(session().renumberTakeGroup(session().takeGroups().first(), 8));
    EXPECT_EQ(a->renamedFileURL(), file("S012_C003_T08_A.mov"));
    EXPECT_TRUE(QFile::exists(file("S012_C003_T08_A.mov")));
}

TEST_F(CaptureSessionTakesTest, TestFpsAndTimecodeTakesAreNotRenumbered)
{
    const TakeRef timecodeTake = plainTake("A", 0);
    startAll({timecodeTake});
    finish(timecodeTake);
    EXPECT_FALSE(session().renumberTakeGroup(session().takeGroups().first(), 3));
    EXPECT_EQ(session().message(), "이 테이크는 번호를 바꿀 수 없습니다 (TEST·fps·타임코드 이름)");
    EXPECT_EQ(session().title(*session().takeGroups().first()), "A_clip"); // its display name
}

TEST_F(CaptureSessionTakesTest, TitleCamerasSecondsAndShort)
{
    const TakeRef a = numberedTake("12", "3", "A", 5), b = numberedTake("12", "3", "B", 5, 1);
    a->namingParts->season = "1";
    a->namingParts->episode = "2";
    startAll({a, b});
    const TakeGroupRef group = session().takeGroups().first();
    EXPECT_EQ(session().title(*group), "SE1 · EP2 · S12 · C3 · T05");
    EXPECT_EQ(session().cameras(*group), "CAM A, B");

    a->setDurationFrames(100);
    b->setDurationFrames(50);
    EXPECT_DOUBLE_EQ(session().seconds(*group), 4.0);
    EXPECT_FALSE(session().isShort(*group)); // still recording
    finish(a);
    finish(b);
    struct Row {
        QVariant stored;
        bool isShort;
    };
    for (const Row& row : {Row{5, true}, Row{3, false}, Row{QVariant(), false}, Row{0, false}}) {
        if (row.stored.isValid()) {
            store->setValue(SettingsKey::shortTakeSeconds, row.stored);
        } else {
            store->remove(SettingsKey::shortTakeSeconds);
        }
        EXPECT_EQ(session().isShort(*group), row.isShort) << row.stored.toString().toStdString();
    }

    TakeGroup empty;
    EXPECT_EQ(session().title(empty), "");
    EXPECT_EQ(session().cameras(empty), "CAM ");
    EXPECT_EQ(session().seconds(empty), 0.0);
}

TEST_F(CaptureSessionTakesTest, SecondsNeverDividesByZero)
{
    TakeGroup group;
    auto noDuration = std::make_shared<Take>("x", "A", file("x.mov"), FrameRate{0, 25000});
    noDuration->setDurationFrames(30);
    auto slow = std::make_shared<Take>("y", "B", file("y.mov"), FrameRate{1000, 500}); // 0.5 fps counts as 1
    slow->setDurationFrames(10);
    group.setTakes({noDuration, slow});
    EXPECT_DOUBLE_EQ(session().seconds(group), 30.0);
}

} // namespace
