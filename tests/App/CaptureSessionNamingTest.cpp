// The session's naming operations: stepping and width rules, which channels an edit reaches and how the
// label names them, stepping the cut and the scene, applying a quick-naming line, and the summary.
#include "SessionFixture.h"

#include "App/QuickNaming.h"
#include "Capture/CaptureChannel.h"
#include "EventLoop.h"
#include "VirtualCardControl.h"

#include <QSignalSpy>

#include <functional>

namespace {

// Pins down how a session names takes. Two tables check the static number rules, and the fixture
// tests then drive sessions with virtual inputs through targets, quick naming, stepping and take
// counters. sessionWith adds the devices, builds the session over them and waits for its channels;
// at reads from that session, so it can be called only afterwards. The tests compare the channels'
// scene and cut with the session's message, revision and next take numbers. TearDown stops the
// inputs before the session is destroyed and resets the card last.
class CaptureSessionNamingTest : public SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        // Reset before the test as well as after it: sessionWith waits for exactly count channels,
        // so a leftover device would make that wait run out.
        vcard_reset();
    }
    void TearDown() override
    {
        // Empty when a test used only session() or ended before sessionWith was reached.
        if (m_started) {
            m_started->stopInputs();
        }
        m_started.reset();
        // The event loop runs for a moment between the end of the session and the reset, so work
        // still queued is handled before the card's state goes.
        pumpFor(20);
        vcard_reset();
    }

    // A started session with count virtual inputs; their camera names are A, F, B, C by index.
    CaptureSession& sessionWith(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Names of their own: channels keep their naming per device name in the process's store.
            static int serial = 0;
            // The serial is static and counts on across the tests of the process: a first call
            // with 3 gives Naming 1 to Naming 3, and the next call begins at Naming 4.
            const QByteArray description = QStringLiteral(R"({"name": "Naming %1", "stepped": true})").arg(++serial).toUtf8();
            EXPECT_GE(vcard_add_device(description.constData()), 0);
        }
        m_started = std::make_unique<CaptureSession>(environment());
        m_started->startDevices();
        // Both conditions are needed, since the channels and the finished diagnostics are separate
        // results. EXPECT is used because gtest's ASSERT cannot stand in a function that returns a
        // value.
        EXPECT_TRUE(pumpUntil([&] { return m_started->channels().size() == count && m_started->diagnostics().checked; },
                              20000));
        return *m_started;
    }
    // The index must lie below the count given to sessionWith; QList::at checks it only by an
    // assertion.
    CaptureChannel& at(int i) { return *m_started->channels().at(i); }
    // Writes the text straight to the channel, past the width rules of quick naming, so a test can
    // give two channels "036" and "36" side by side.
    void setNaming(CaptureChannel& c, const QString& scene, const QString& cut)
    {
        c.setScene(scene);
        c.setCut(cut);
    }
    static QuickNaming parsed(const QString& line)
    {
        const auto naming = QuickNaming::parse(line);
        EXPECT_TRUE(naming) << line.toStdString();
        // A line that does not parse has already failed the test above; the empty naming avoids
        // reading an optional without a value.
        return naming.value_or(QuickNaming{});
    }

    std::unique_ptr<CaptureSession> m_started;
};

} // namespace

TEST(CaptureSessionNamingRules, StepNumberStepsTheLeadingNumberInItsWidth)
{
    struct Row {
        QString value;
        qint64 step;
        QString expected;
    };
    // The leading digits are stepped and padded to their old width, and text behind them is
    // dropped. So "14B" by 1 gives "15", while by -1 it gives "14": losing the letter is already
    // the step down. 1 is the floor going down. An empty value counts as 0 going up and stays
    // empty going down.
    const Row rows[] = {
        {"07", 1, "08"},
        {"09", 1, "10"},
        {"99", 1, "100"},
        {"10", -1, "09"},
        {"001", -1, "001"},
        {"1", -1, "1"},
        {"0", 1, "1"},
        {"14B", 1, "15"},
        {"14B", -1, "14"},
        {"37A", -1, "37"},
        {"37A", 1, "38"},
        {"B2", 1, "B2"},
        {"B2", -1, "B2"},
        {"", 1, "1"},
        {"", -1, ""},
        {"9223372036854775806", 1, "9223372036854775807"},
        {"9223372036854775807", 1, "9223372036854775807"}, // the largest stays
        {"99999999999999999999", 1, "99999999999999999999"}, // past 64 bits: left alone
        {"\u2460", 1, "\u2460"},                             // a circled number is no decimal number
        {"12\u2460", 1, "12\u2460"},                         // it belongs to the run, which then is not decimal
        {"\u0663", 1, "\u0663"},                             // Arabic-Indic three
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CaptureSession::stepNumber(row.value, row.step), row.expected)
            << row.value.toStdString() << " by " << row.step;
    }
}

TEST(CaptureSessionNamingRules, KeepWidthPadsAPlainNumberToTheFormerWidth)
{
    struct Row {
        QString value;
        QString like;
        QString expected;
    };
    // Padding needs plain digits on both sides, so "7A" and a model of "12A" leave the value
    // alone. The width only ever grows: "0007" like "001" keeps its four digits.
    const Row rows[] = {
        {"7", "001", "007"},
        {"15", "001", "015"},
        {"07", "005", "007"},
        {"037", "5", "037"},
        {"0007", "001", "0007"},
        {"7A", "001", "7A"},
        {"5", "12A", "5"},
        {"5", "", "5"},
        {"1", "12", "01"},
        {"1", "\u0660\u0660\u0661", "001"},        // other decimal digits still give the width
        {"9223372036854775808", "0000000000000000000001", "9223372036854775808"}, // past 64 bits
        {"", "001", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CaptureSession::keepWidth(row.value, row.like), row.expected)
            << row.value.toStdString() << " like " << row.like.toStdString();
    }
}

TEST_F(CaptureSessionNamingTest, TargetsAndTheirLabelFollowGlobalNamingAndFocus)
{
    CaptureSession& s = sessionWith(3);
    // The full list, in channel order, is what the targets must fall back to in each case below.
    const auto all = s.channels();
    EXPECT_EQ(s.namingTargets(), all);
    EXPECT_EQ(s.namingTargetLabel(), "모든 카메라");

    s.setFocusedChannelID(at(1).id); // focus alone changes nothing while global naming is on
    EXPECT_EQ(s.namingTargets(), all);
    EXPECT_EQ(s.namingTargetLabel(), "모든 카메라");

    // Only the combination of global naming off and a focus on an existing channel narrows the
    // targets to one.
    s.setIsGlobalNaming(false);
    EXPECT_EQ(s.namingTargets(), QList<std::shared_ptr<CaptureChannel>>{all.at(1)});
    EXPECT_EQ(s.namingTargetLabel(), "CAM F");
    // Without a camera name the label uses the position counted from 1, so index 1 reads CAM 2.
    at(1).setCameraName("");
    EXPECT_EQ(s.namingTargetLabel(), "CAM 2");

    s.setFocusedChannelID(std::nullopt);
    EXPECT_EQ(s.namingTargets(), all);
    EXPECT_EQ(s.namingTargetLabel(), "모든 카메라");
    s.setFocusedChannelID(QUuid::createUuid()); // no such channel
    EXPECT_EQ(s.namingTargets(), all);
    EXPECT_EQ(s.namingTargetLabel(), "모든 카메라");
}

TEST_F(CaptureSessionNamingTest, OneChannelOrNoneIsAlwaysAllCameras)
{
    CaptureSession& none = session();
    none.setIsGlobalNaming(false);
    EXPECT_TRUE(none.namingTargets().isEmpty());
    EXPECT_EQ(none.namingTargetLabel(), "모든 카메라");
    // A known text, to show that no summary is written when there is no channel to take it from.
    none.setMessage("before");
    none.applyQuickNaming(parsed("37 14 3"));
    none.stepCut(1);
    none.stepScene(-1);
    // One for each of the three calls: the revision rises even when an operation reaches no
    // channel.
    EXPECT_EQ(none.namingRevision(), 3); // nothing else changes
    EXPECT_EQ(none.message(), "before");

    CaptureSession& one = sessionWith(1);
    one.setIsGlobalNaming(false);
    one.setFocusedChannelID(at(0).id);
    EXPECT_EQ(one.namingTargets().size(), 1);
    // The focused camera is the only one, so the label does not name it although global naming is
    // off.
    EXPECT_EQ(one.namingTargetLabel(), "모든 카메라");
}

TEST_F(CaptureSessionNamingTest, WithGlobalNamingOffOnlyTheFocusedChannelChanges)
{
    CaptureSession& s = sessionWith(3);
    for (int i = 0; i < 3; ++i) {
        setNaming(at(i), "012", "005");
    }
    s.setIsGlobalNaming(false);
    s.setFocusedChannelID(at(2).id);

    // Each channel's old three digits give the width: 37 becomes 037 and 14 becomes 014.
    s.applyQuickNaming(parsed("37 14 3"));
    EXPECT_EQ(at(2).scene(), "037");
    EXPECT_EQ(at(2).cut(), "014");
    EXPECT_EQ(s.nextTakeNumber(at(2)), 3);
    EXPECT_EQ(s.message(), "S037 · C014 · T03  (CAM B)");
    s.stepCut(1);
    // The cut had just gone from 014 to 015; the scene step to 038 sets it back to 001.
    s.stepScene(1);
    EXPECT_EQ(at(2).scene(), "038");
    EXPECT_EQ(at(2).cut(), "001");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(at(i).scene(), "012") << i;
        EXPECT_EQ(at(i).cut(), "005") << i;
        EXPECT_EQ(s.nextTakeNumber(at(i)), 1) << i;
    }
    // One applied line, one cut step and one scene step; setting names directly, the global switch
    // and the focus do not count.
    EXPECT_EQ(s.namingRevision(), 3);

    s.setFocusedChannelID(std::nullopt); // no focus: every camera
    s.stepCut(1);
    EXPECT_EQ(at(0).cut(), "006");
    EXPECT_EQ(at(2).cut(), "002");
    // With several targets the summary shows the first one, here 012 and 006, although the third
    // stands at 038 and 002.
    EXPECT_EQ(s.message(), "S012 · C006 · T01  (모든 카메라)");
}

TEST_F(CaptureSessionNamingTest, ApplyingKeepsTheFormerWidthsAndSetsTheTakeOfTheNewNaming)
{
    CaptureSession& s = sessionWith(2);
    setNaming(at(0), "036", "003");
    // The same numbers in another width, to show that each channel is padded by its own former
    // text and not by the first channel's.
    setNaming(at(1), "36", "3");

    s.applyQuickNaming(parsed("37 14 5"));
    EXPECT_EQ(at(0).scene(), "037");
    EXPECT_EQ(at(0).cut(), "014");
    EXPECT_EQ(at(1).scene(), "37");
    EXPECT_EQ(at(1).cut(), "14");
    EXPECT_EQ(s.nextTakeNumber(at(0)), 5);
    EXPECT_EQ(s.nextTakeNumber(at(1)), 5);
    EXPECT_EQ(s.message(), "S037 · C014 · T05  (모든 카메라)");

    // The take belongs to the new naming: the old one still starts at 1.
    at(0).setScene("036");
    at(0).setCut("003");
    EXPECT_EQ(s.nextTakeNumber(at(0)), 1);

    setNaming(at(0), "12", "001");
    // A number by itself is the cut, and the former 001 pads it to 015.
    s.applyQuickNaming(parsed("15"));
    EXPECT_EQ(at(0).cut(), "015");
    // Typed wider than the former 015, so it keeps its own four digits.
    s.applyQuickNaming(parsed("0007"));
    EXPECT_EQ(at(0).cut(), "0007");
    s.applyQuickNaming(parsed("S38"));
    EXPECT_EQ(at(0).scene(), "38");
    EXPECT_EQ(at(0).cut(), "0007"); // a scene alone keeps the cut

    setNaming(at(0), "", "");
    // The emptied fields give no width, so the digits appear as typed.
    s.applyQuickNaming(parsed("se1 ep2 s037 c005 t3"));
    EXPECT_EQ(at(0).season(), "1");
    EXPECT_EQ(at(0).episode(), "2");
    EXPECT_EQ(s.message(), "SE1 · EP2 · S037 · C005 · T03  (모든 카메라)");
    s.applyQuickNaming(parsed("se2 ep03"));
    EXPECT_EQ(at(0).season(), "2");
    EXPECT_EQ(at(0).episode(), "03");
}

TEST_F(CaptureSessionNamingTest, ATakeForAChannelWithoutSceneIsDroppedAndTheSummaryShowsDashes)
{
    CaptureSession& s = sessionWith(1);
    setNaming(at(0), "", "");
    // With neither scene nor cut there is no naming to keep the 7 under, so the counter still
    // reads 1.
    s.applyQuickNaming(parsed("t7"));
    EXPECT_EQ(s.nextTakeNumber(at(0)), 1);
    EXPECT_EQ(s.message(), "S— · C— · T01  (모든 카메라)");

    // Once the naming has a scene and a cut, the take is kept.
    s.applyQuickNaming(parsed("37 14 7"));
    EXPECT_EQ(s.nextTakeNumber(at(0)), 7);
    EXPECT_EQ(s.message(), "S37 · C14 · T07  (모든 카메라)");
}

TEST_F(CaptureSessionNamingTest, SteppingTheSceneRestartsTheCutInItsWidth)
{
    CaptureSession& s = sessionWith(4);
    setNaming(at(0), "12", "005");  // 13, 001
    setNaming(at(1), "12", "12");   // 13, 01
    setNaming(at(2), "12", "5A");   // 13, 1
    setNaming(at(3), "B2", "005");  // unchanged scene: cut stays
    // The restarted cut is 1 padded by the old cut: 005 gives 001 and 12 gives 01, but 5A is no
    // plain number and gives a bare 1.
    s.stepScene(1);
    EXPECT_EQ(at(0).scene(), "13");
    EXPECT_EQ(at(0).cut(), "001");
    EXPECT_EQ(at(1).cut(), "01");
    EXPECT_EQ(at(2).cut(), "1");
    EXPECT_EQ(at(3).scene(), "B2");
    EXPECT_EQ(at(3).cut(), "005");

    setNaming(at(0), "001", "007"); // stepped down, the scene stays and so does the cut
    setNaming(at(1), "", "007");
    setNaming(at(2), "", "");
    s.stepScene(-1);
    EXPECT_EQ(at(0).scene(), "001");
    EXPECT_EQ(at(0).cut(), "007");
    EXPECT_EQ(at(1).scene(), "");
    EXPECT_EQ(at(1).cut(), "007");
    s.stepScene(1); // 001 becomes 002 and its cut starts again; an empty scene and cut become 1 and 1
    EXPECT_EQ(at(0).scene(), "002");
    EXPECT_EQ(at(0).cut(), "001");
    EXPECT_EQ(at(2).scene(), "1");
    EXPECT_EQ(at(2).cut(), "1");
    EXPECT_EQ(s.message(), "S002 · C001 · T01  (모든 카메라)");

    s.stepCut(-1);
    EXPECT_EQ(at(0).cut(), "001");
    // B2 kept its 005 through all three scene steps, so one step down gives 004.
    EXPECT_EQ(at(3).cut(), "004");
    at(0).setCut("");
    s.stepCut(-1);
    EXPECT_EQ(at(0).cut(), "");
    s.stepCut(1);
    EXPECT_EQ(at(0).cut(), "1");
}

TEST_F(CaptureSessionNamingTest, EveryChangeOfAChannelsNextTakeNumberIsAnnouncedForThatChannelAlone)
{
    CaptureSession& s = sessionWith(2);
    CaptureChannel& a = at(0);
    CaptureChannel& other = at(1);
    setNaming(a, "12", "001");
    setNaming(other, "20", "001");
    QSignalSpy spy(&s, &CaptureSession::nextTakeNumberChanged);
    const Timecode tc{1, 0, 0, 0, false};

    struct Step {
        const char* what;
        bool moves; // the next take number changes
        std::function<void()> run;
    };
    // The order matters: all steps work on the same channel, and each starts from the counter and
    // naming the one before left.
    const Step steps[] = {
        {"a take named with its frame rate", true,
         [&] {
             a.setIncludeFpsInName(true);
             s.generateClipName(a, tc, QStringLiteral("24"));
         }},
        {"a playback take on the same counter", false, [&] { s.generatePlaybackClipName(a, tc, QStringLiteral("24")); }},
        {"a take named", true,
         [&] {
             // The switch and the naming share one step, so together they may give only one
             // signal.
             a.setIncludeFpsInName(false);
             s.generateClipName(a, tc, std::nullopt);
         }},
        {"the number set", true, [&] { s.setNextTakeNumber(7, a); }},
        {"a slate renames the take", true,
         [&] {
             const QString file = touch(QStringLiteral("S012_C001_T07_A.mov"));
             // The step before set the next number to 7, the number in this take's name; after the
             // slate the counter must read something else.
             auto take = std::make_shared<Take>(QStringLiteral("S012_C001_T07_A"), a.cameraName(), file,
                                                FrameRate{1001, 24000}, clock);
             s.applySlate(SlateInfo{QStringLiteral("14"), QStringLiteral("3"), std::nullopt, std::nullopt}, take, a);
         }},
        {"the scene back to one with no take yet", true, [&] { a.setScene(QStringLiteral("99")); }},
        {"a naming field that leaves the counter", false, [&] { a.setCut(a.cut()); }},
    };
    for (const Step& step : steps) {
        const qint64 before = s.nextTakeNumber(a);
        const qint64 otherBefore = s.nextTakeNumber(other);
        // Cleared for each step, so the count below covers that step alone.
        spy.clear();
        step.run();
        EXPECT_EQ(s.nextTakeNumber(a) != before, step.moves) << step.what;
        EXPECT_EQ(s.nextTakeNumber(other), otherBefore) << step.what;
        // Exactly one signal, not merely some. ASSERT ends the test here, because reading the
        // first entry of an empty spy would be out of range.
        ASSERT_EQ(spy.count(), step.moves ? 1 : 0) << step.what;
        if (step.moves) {
            EXPECT_EQ(spy.at(0).at(0).value<QUuid>(), a.id) << step.what;
        }
    }
}
