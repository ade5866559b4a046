// Clip names in their four forms, the playback name, take counters, name reservations and the slate
// rename, against a real folder.
#include "App/ClipNaming.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <limits>

namespace {

// A channel's naming fields with the channel they belong to.
struct TestChannel : NamingFields {
    // Made afresh with each new channel but kept by a copy, so two channels with equal fields stay
    // distinct. Reservations and issued takes are looked up by this id, not by the fields.
    QUuid channelId = QUuid::createUuid();
};

// Each test gets its own empty folder and its own ClipNaming, so counters start empty and no name
// is reserved. The timecode is fixed, so channels without a scene or cut collide on the same name,
// and the tests rely on that.
class ClipNamingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString folder() const { return dir.path(); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Creates an empty file, in the test folder unless another is given. Only existence matters to
    // the naming. The ASSERT leaves just this helper, so a failed open marks the test failed but
    // does not stop it.
    void touch(const QString& name, const QString& in = {}) const
    {
        QFile file(in.isEmpty() ? path(name) : QDir(in).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The defaults give the name parts S012, C003 and A and the counter key "12_3_A" that the
    // expectations spell out. Season, episode and the TEST and fps switches keep their initial
    // values.
    static TestChannel channel(const QString& scene = "12", const QString& cut = "3", const QString& camera = "A")
    {
        TestChannel naming;
        naming.cameraName = camera;
        naming.scene = scene;
        naming.cut = cut;
        return naming;
    }
    // Each call reserves the name it returns and frees the one this channel held before. The
    // channel is not const because a TEST name advances its testTakeCounter. Without an fps
    // argument the channel's own fps field is used.
    QString name(TestChannel& naming, std::optional<QString> fps = std::nullopt)
    {
        return naming_.generateClipName(naming.channelId, naming, tc, fps, folder(), format);
    }
    // Builds the take only. No file is created, so a test that renames must touch() the file
    // first. FrameRate{1000, 25000} is 25 frames per second.
    std::shared_ptr<Take> takeFor(const QString& clip, const QString& camera, const QString& in = {})
    {
        const QString file = QDir(in.isEmpty() ? folder() : in).filePath(clip + ".mov");
        return std::make_shared<Take>(clip, camera, file, FrameRate{1000, 25000});
    }

    QTemporaryDir dir;
    ClipNaming naming_;
    NamingFormat format;
    // Appears in names as 10020304: hours, minutes, seconds and frames, two digits each.
    Timecode tc{10, 2, 3, 4, false};
};

TEST_F(ClipNamingTest, CounterKeysAreTheTypedPartsJoinedByUnderscore)
{
    struct Row {
        const char* season;
        const char* episode;
        const char* scene;
        const char* cut;
        const char* expected;
    };
    // Empty parts are dropped together with their underscore, and typed text goes in unpadded and
    // untrimmed: the space in " 12" survives, though a file name would show scene 12 as S012.
    const Row rows[] = {
        {"", "", "12", "3", "12_3_A"},
        {"", "", "012", "3", "012_3_A"}, // "012" and "12" count apart
        {"1", "2", "12", "3", "1_2_12_3_A"},
        {"", "2", " 12", "3", "2_ 12_3_A"},
    };
    format.separator = "-"; // never part of a key
    for (const Row& row : rows) {
        TestChannel naming = channel(row.scene, row.cut);
        naming.season = row.season;
        naming.episode = row.episode;
        EXPECT_EQ(ClipNaming::counterKey(naming), row.expected);
    }
}

TEST_F(ClipNamingTest, NumberedNamesCountUpAndIssueTheirTake)
{
    TestChannel a = channel();
    // Asking for the next number only looks: the name made right after still gets take 1.
    EXPECT_EQ(naming_.nextTakeNumber(a), 1);
    EXPECT_EQ(name(a), "S012_C003_T01_A");
    const auto issued = naming_.takeIssued(a.channelId);
    ASSERT_TRUE(issued);
    EXPECT_EQ(issued->key, "12_3_A");
    EXPECT_EQ(issued->take, 1);
    EXPECT_EQ(issued->parts, static_cast<const NamingFields&>(a)); // the naming the number was issued for
    EXPECT_FALSE(naming_.takeIssued(a.channelId)); // taken once

    // No file was written for take 1, so it is the counter, not the disk, that leads to take 2.
    EXPECT_EQ(name(a), "S012_C003_T02_A");
    EXPECT_EQ(naming_.nextTakeNumber(a), 3);
    EXPECT_EQ(naming_.counter("12_3_A"), 2);
}

TEST_F(ClipNamingTest, AfterARestartAnExistingFileMovesTheNumberOn)
{
    // The empty counters of a new ClipNaming stand in for the restart. Take 1 is tried first,
    // found on disk and skipped, and the counter then holds 2, the number really issued, so the
    // next take is 3.
    touch("S012_C003_T01_A.mov");
    TestChannel a = channel();
    EXPECT_EQ(name(a), "S012_C003_T02_A");
    EXPECT_EQ(naming_.counter("12_3_A"), 2);
    EXPECT_EQ(naming_.takeIssued(a.channelId)->take, 2);
}

TEST_F(ClipNamingTest, WithoutSceneOrCutTheNameIsCameraAndTimecode)
{
    // A cut alone is not enough: with the scene empty the name falls back to camera and timecode,
    // which has no take number. So no counter is created, no take is issued, and clashes are
    // settled by a suffix counting from _2.
    TestChannel a = channel("", "3");
    EXPECT_EQ(name(a), "A_10020304");
    touch("A_10020304.mov");
    EXPECT_EQ(name(a), "A_10020304_2");
    touch("A_10020304_2.mov");
    EXPECT_EQ(name(a), "A_10020304_3");
    EXPECT_TRUE(naming_.takeCounters().isEmpty());
    EXPECT_FALSE(naming_.takeIssued(a.channelId));
    EXPECT_EQ(naming_.nextTakeNumber(a), 1);
}

TEST_F(ClipNamingTest, TestNamesAdvanceTheTestCountPastExistingFiles)
{
    TestChannel a = channel();
    a.includeTestInName = true;
    a.includeFpsInName = true; // TEST is tested first
    // The empty fps passed here leaves no trace, since the TEST form wins over the fps form.
    EXPECT_EQ(name(a, QString()), "S012_C003_A_TEST1");
    // The count is left one past the number just used: TEST1 leaves 2.
    EXPECT_EQ(a.testTakeCounter, 2);

    // This channel has a test count of its own, starting at 1 again. TEST1 is occupied, so the
    // count steps to 2 for the name and is stored as 3.
    TestChannel b = channel();
    b.includeTestInName = true;
    touch("S012_C003_A_TEST1.mov");
    EXPECT_EQ(name(b), "S012_C003_A_TEST2");
    EXPECT_EQ(b.testTakeCounter, 3);
    EXPECT_TRUE(naming_.takeCounters().isEmpty());
    EXPECT_FALSE(naming_.takeIssued(b.channelId));
}

TEST_F(ClipNamingTest, FrameRateNamesReuseTheCurrentTake)
{
    TestChannel a = channel();
    a.includeFpsInName = true;
    a.fps = "120";
    // The fps form shows the counter as it stands, 5, where a numbered name would go on to 6.
    // Repeats therefore differ by suffix, and the counter is still 5 after three names.
    naming_.takeCounters()["12_3_A"] = 5;
    EXPECT_EQ(name(a), "S012_C003_T05_A_120fps");
    touch("S012_C003_T05_A_120fps.mov");
    EXPECT_EQ(name(a), "S012_C003_T05_A_120fps_2");
    touch("S012_C003_T05_A_120fps_2.mov");
    EXPECT_EQ(name(a, QString("120")), "S012_C003_T05_A_120fps_3");
    EXPECT_EQ(naming_.counter("12_3_A"), 5);
    EXPECT_FALSE(naming_.takeIssued(a.channelId));

    // With no take recorded yet there is no current number to reuse, so the name shows take 1 and
    // the counter is raised from 0 to 1.
    TestChannel b = channel("12", "4");
    b.includeFpsInName = true;
    EXPECT_EQ(name(b, QString("24")), "S012_C004_T01_A_24fps");
    EXPECT_EQ(naming_.counter("12_4_A"), 1);
}

TEST_F(ClipNamingTest, PlaybackNamesReuseTheTakeAndNeverAdvanceTest)
{
    TestChannel a = channel();
    a.includeTestInName = true;
    a.testTakeCounter = 4;
    // With TEST on, the playback name carries the frame rate and the test count but no take
    // number. The count stays at 4, unlike in generateClipName, yet the empty take counter is
    // still raised to 1.
    EXPECT_EQ(naming_.generatePlaybackClipName(a.channelId, a, tc, QString("24"), folder(), format), "S012_C003_A_24fps_TEST4");
    EXPECT_EQ(a.testTakeCounter, 4);
    EXPECT_EQ(naming_.counter("12_3_A"), 1);

    TestChannel b = channel();
    naming_.takeCounters()["12_3_A"] = 5;
    EXPECT_EQ(naming_.generatePlaybackClipName(b.channelId, b, tc, QString("24"), folder(), format), "S012_C003_T05_A_24fps");
    touch("S012_C003_T05_A_24fps.mov");
    EXPECT_EQ(naming_.generatePlaybackClipName(b.channelId, b, tc, QString("24"), folder(), format), "S012_C003_T05_A_24fps_2");
    EXPECT_FALSE(naming_.takeIssued(b.channelId));
}

TEST_F(ClipNamingTest, SetNextTakeNumberSetsTheCounterBelowIt)
{
    TestChannel a = channel();
    struct Row {
        int set;
        int counter;
    };
    // The counter holds the last number used, so next take 7 stores 6. Anything below 1 is treated
    // as 1 and stores 0, which keeps the counter from going negative.
    for (const Row row : {Row{7, 6}, Row{1, 0}, Row{0, 0}, Row{-3, 0}}) {
        EXPECT_TRUE(naming_.setNextTakeNumber(row.set, a));
        EXPECT_EQ(naming_.counter("12_3_A"), row.counter) << row.set;
    }
    EXPECT_EQ(name(a), "S012_C003_T01_A");

    // Without scene and cut there is no counter to set, so the call reports false and changes
    // nothing.
    TestChannel loose = channel("", "");
    EXPECT_FALSE(naming_.setNextTakeNumber(5, loose));
    EXPECT_EQ(naming_.nextTakeNumber(loose), 1);
}

TEST_F(ClipNamingTest, TwoChannelsNeverShareANameBeforeEitherFileExists)
{
    // Same camera letter and timecode: the second would otherwise replace the first take.
    TestChannel one = channel("", "");
    TestChannel two = channel("", "");
    const QString first = name(one);
    const QString second = name(two);
    EXPECT_NE(first, second);

    TestChannel a = channel();
    TestChannel b = channel();
    // Both fps names are built on take 5 without advancing it, so only the reservation held by the
    // first channel makes the second differ.
    naming_.takeCounters()["12_3_A"] = 5;
    a.includeFpsInName = b.includeFpsInName = true;
    EXPECT_NE(name(a, QString("24")), name(b, QString("24")));
}

TEST_F(ClipNamingTest, AReservationLastsUntilTheTakeFinishes)
{
    TestChannel one = channel("", "");
    TestChannel two = channel("", "");
    const QString first = name(one);
    // The file is never created in this test, so isTaken() can answer only from the reservation:
    // true once the take has started, false once it has finished.
    auto take = takeFor(first, "A");
    naming_.takeStarted(*take);
    EXPECT_TRUE(naming_.isTaken(folder(), first + ".mov"));
    EXPECT_EQ(name(two), first + "_2");
    naming_.takeFinished(*take);
    EXPECT_FALSE(naming_.isTaken(folder(), first + ".mov"));

    // A name whose take never started (the recorder failed) is freed by the channel's next name.
    TestChannel three = channel("", "");
    // Asking twice gives the same name, because the channel's own unused reservation is dropped
    // before the new name is chosen. Otherwise the second call would return a name ending in _2.
    EXPECT_EQ(name(three), first);
    EXPECT_EQ(name(three), first);
    // So is the name of a channel that went away before its take started.
    naming_.forgetChannel(three.channelId);
    EXPECT_FALSE(naming_.isTaken(folder(), first + ".mov"));
}

TEST_F(ClipNamingTest, NamesFromTypedFieldsStayInsideTheFolder)
{
    struct Row {
        const char* why;
        QString scene, cut, camera, season;
        QString expected;
    };
    // A slash becomes '-', control characters and NUL become '_', and a dot is replaced only where
    // it would start the file name. Dots further in stay, as in "S..-..-etc". A field that is not
    // a plain number gets its letter but no zero padding.
    const Row rows[] = {
        {"slash", "../../etc", "3", "A", "", "S..-..-etc_C003_T01_A"},
        {"control and NUL", QString("1\n2"), QString("3") + QChar(0) + "4", "A", "", "S1_2_C3_4_T01_A"},
        {"hidden camera file", "", "", ".A", "", "_A_10020304"},
    };
    for (const Row& row : rows) {
        TestChannel naming = channel(row.scene, row.cut, row.camera);
        naming.season = row.season;
        const QString made = name(naming);
        EXPECT_EQ(made, row.expected) << row.why;
        EXPECT_FALSE(made.contains('/')) << row.why;
        EXPECT_FALSE(made.startsWith('.')) << row.why;
    }

    // A name longer than the file system allows is cut so that name, suffix and extension fit.
    TestChannel longName = channel(QString(300, QChar(0xAC00)), "3"); // 3 bytes each in UTF-8
    // 300 characters of 3 bytes make 900 bytes for the scene alone, against a limit of 255 bytes
    // for the whole file name. The limit counts UTF-8 bytes, not characters.
    const QString made = name(longName);
    EXPECT_LE((made + "_99.mov").toUtf8().size(), 255);
    touch(made + ".mov");
    EXPECT_TRUE(QFile::exists(path(made + ".mov")));
}

// A file name keeps whole characters: no surrogate half is left at a cut.
bool wholeCharacters(const QString& name)
{
    // Checks both directions: a high surrogate needs a low one right after it, and a low one needs
    // a high one right before it. A cut through a pair at either end of a field is thus noticed.
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i).isHighSurrogate() && (i + 1 >= name.size() || !name.at(i + 1).isLowSurrogate())) {
            return false;
        }
        if (name.at(i).isLowSurrogate() && (i == 0 || !name.at(i - 1).isHighSurrogate())) {
            return false;
        }
    }
    return true;
}

TEST_F(ClipNamingTest, LongFieldsNeverHideTheTakeNumberOrTheTestCount)
{
    // Every form of name, with the operator's fields from empty to far beyond the file system's limit:
    // the first name is taken, so the next must differ in the part that changes, keep its fields cut
    // the same way, and fit with a suffix and ".mov". Before, a long scene or camera made these loops
    // run forever.
    const QString alphabets[] = {QStringLiteral("x"), QString(QChar(0xAC00)) /* 가, 3 bytes */,
                                 QString::fromUtf8("\xF0\x9F\x8E\xAC") /* 🎬, 4 bytes, two UTF-16 units */};
    enum class Form { Numbered, Test, Fps, Playback };
    for (const Form form : {Form::Numbered, Form::Test, Form::Fps, Form::Playback}) {
        for (const QString& letter : alphabets) {
            // 240 'x' fit in a file name alone but not once several fields are joined, while 1000
            // are too long even for one field. Length 0 falls back to scene "12" and camera "A"
            // below, as an empty scene would switch to the timecode form.
            for (const int length : {0, 1, 240, 1000}) {
                const QString text = letter.repeated(length);
                const QString why = QStringLiteral("form %1, %2 × %3").arg(int(form)).arg(length).arg(letter);
                // A new folder for each combination, so that files and reservations of earlier
                // rounds cannot collide with this one.
                QTemporaryDir here;
                TestChannel c = channel(text.isEmpty() ? QStringLiteral("12") : text, "3",
                                          text.isEmpty() ? QStringLiteral("A") : text);
                c.season = text;
                c.episode = text;
                c.fps = text;
                c.includeTestInName = form == Form::Test;
                c.includeFpsInName = form == Form::Fps || form == Form::Playback;
                auto make = [&] {
                    return form == Form::Playback
                               ? naming_.generatePlaybackClipName(c.channelId, c, tc, std::nullopt, here.path(), format)
                               : naming_.generateClipName(c.channelId, c, tc, std::nullopt, here.path(), format);
                };
                const QString first = make();
                QFile file(QDir(here.path()).filePath(first + ".mov"));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(why); // the file system takes it
                file.close();
                // The same channel asks again, which frees its reservation of the first name. In
                // the TEST form the count has moved on by itself; in the fps and playback forms
                // only the file just written forces a different name.
                const QString second = make();
                // Compared without case, because two names differing only in case count as one
                // file.
                EXPECT_NE(first.toCaseFolded(), second.toCaseFolded()) << qPrintable(why);
                EXPECT_FALSE(QFile::exists(QDir(here.path()).filePath(second + ".mov"))) << qPrintable(why);
                for (const QString& made : {first, second}) {
                    // "_9999999.mov" takes 12 bytes, so a name may use at most 243 of the 255.
                    // That reserve lets a suffix grow to seven digits without cutting the fields
                    // differently.
                    EXPECT_LE((made + "_9999999.mov").toUtf8().size(), 255) << qPrintable(why);
                    EXPECT_TRUE(wholeCharacters(made)) << qPrintable(why);
                }
                switch (form) {
                case Form::Numbered:
                    EXPECT_TRUE(second.contains("_T02_")) << qPrintable(why);
                    // The text before the take number must be identical in both names; if the cut
                    // depended on the number, takes of one scene would not share a prefix.
                    EXPECT_EQ(first.left(first.indexOf("_T01_")), second.left(second.indexOf("_T02_")))
                        << qPrintable(why);
                    EXPECT_EQ(naming_.takeIssued(c.channelId)->take, 2) << qPrintable(why);
                    break;
                case Form::Test:
                    EXPECT_TRUE(first.endsWith("_TEST1") && second.endsWith("_TEST2")) << qPrintable(why);
                    EXPECT_EQ(c.testTakeCounter, 3) << qPrintable(why);
                    break;
                case Form::Fps:
                case Form::Playback:
                    // These forms do not advance their number, so the second name is exactly the
                    // first plus a suffix.
                    EXPECT_EQ(second, first + "_2") << qPrintable(why);
                    break;
                }
                // naming_ outlives the round. At length 0 the key is "12_3_A" for each alphabet,
                // and without clearing, the next numbered round would start at T03 instead of T01.
                naming_.takeCounters().clear();
            }
        }
    }

    // The timecode name: a camera of 1000 characters leaves the timecode and the suffix in place.
    TestChannel loose = channel("", "", QString(1000, QChar(0xAC00)));
    // The camera is the only field that can give way here: 3000 bytes are cut down while the
    // timecode, which tells the clips apart, stays whole.
    const QString first = name(loose);
    EXPECT_TRUE(first.endsWith("_10020304"));
    touch(first + ".mov");
    EXPECT_EQ(name(loose), first + "_2");
}

TEST_F(ClipNamingTest, ShortFieldsKeepEveryCharacterBesideALongOne)
{
    TestChannel c = channel(QString(1000, 'x'), "14", "CAM B");
    c.season = "2";
    const QString made = name(c);
    // Only the long scene is shortened. Season 2, cut 14 and the camera with its space appear in
    // full.
    EXPECT_TRUE(made.startsWith("SE02_S" + QString(100, 'x'))) << qPrintable(made);
    EXPECT_TRUE(made.endsWith("_C014_T01_CAM B")) << qPrintable(made);
    EXPECT_EQ(naming_.takeIssued(c.channelId)->parts.scene, QString(1000, 'x')); // the parts as typed
}

TEST_F(ClipNamingTest, TakeNumbersAreSixtyFourBit)
{
    TestChannel a = channel();
    // 2147483647 is the largest signed 32-bit number, so the next take is the first that needs a
    // wider type.
    naming_.takeCounters()["12_3_A"] = 2147483647;
    EXPECT_EQ(naming_.nextTakeNumber(a), 2147483648LL);
    EXPECT_EQ(name(a), "S012_C003_T2147483648_A");
    EXPECT_EQ(naming_.takeIssued(a.channelId)->take, 2147483648LL);
    EXPECT_EQ(naming_.counter("12_3_A"), 2147483648LL);

    EXPECT_TRUE(naming_.setNextTakeNumber(5'000'000'000LL, a));
    EXPECT_EQ(naming_.counter("12_3_A"), 4'999'999'999LL);
    EXPECT_EQ(name(a), "S012_C003_T5000000000_A");

    // At the end of the range the number cannot grow: suffixes keep the name free, and the counts never
    // wrap to negative numbers.
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    // The counter goes to largest - 1, and the name made next uses up the last number. From then
    // on nextTakeNumber() stays at largest instead of adding 1.
    EXPECT_TRUE(naming_.setNextTakeNumber(largest, a));
    const QString last = name(a);
    EXPECT_EQ(last, "S012_C003_T9223372036854775807_A");
    EXPECT_EQ(naming_.nextTakeNumber(a), largest);
    touch(last + ".mov");
    EXPECT_EQ(name(a), last + "_2");
    // Subtracting 1 from the smallest value would overflow, so the clamp to 0 has to come before
    // the subtraction.
    EXPECT_TRUE(naming_.setNextTakeNumber(std::numeric_limits<qint64>::min(), a));
    EXPECT_EQ(naming_.counter("12_3_A"), 0);

    TestChannel t = channel();
    t.includeTestInName = true;
    t.testTakeCounter = 4'294'967'296LL;
    EXPECT_EQ(name(t), "S012_C003_A_TEST4294967296");
    // At the top of the range the test count stays where it is, and a suffix finds the free name
    // instead.
    t.testTakeCounter = largest;
    touch("S012_C003_A_TEST9223372036854775807.mov");
    EXPECT_EQ(name(t), "S012_C003_A_TEST9223372036854775807_2");
    EXPECT_EQ(t.testTakeCounter, largest);
}

TEST_F(ClipNamingTest, NamesDifferingOnlyInCaseAreOneFile)
{
    // Cameras "A" and "a" on an exFAT or FAT card would write one file.
    touch("S012_C003_T01_A.mov");
    // Camera "a" would get take 1, but the file of camera "A" occupies that name, so the number
    // moves on even where the file system tells the two apart.
    TestChannel lower = channel("12", "3", "a");
    EXPECT_EQ(name(lower), "S012_C003_T02_a");

    TestChannel upper = channel("", "", "A");
    TestChannel small = channel("", "", "a");
    EXPECT_EQ(name(upper), "A_10020304"); // reserved, no file yet
    // Compared with the reservation of "A", not with a file; the new name still keeps the camera's
    // own spelling.
    EXPECT_EQ(name(small), "a_10020304_2");
    EXPECT_TRUE(naming_.isTaken(folder(), "a_10020304.MOV"));

    TestChannel test = channel("12", "3", "a");
    test.includeTestInName = true;
    touch("s012_c003_A_test1.mov");
    EXPECT_EQ(name(test), "S012_C003_a_TEST2");
}

// The take is set up by hand, without takeStarted(): its name comes from naming_, which leaves
// counter "14_2_B" at 1 and the name reserved for ch, and an empty file stands in for the
// recording.
class SlateRenameTest : public ClipNamingTest {
protected:
    // A take recording as 'S014_C002_T01_B' on a channel at scene 14, cut 2, camera B.
    void SetUp() override
    {
        ClipNamingTest::SetUp();
        ch = channel("14", "2", "B");
        clip = name(ch);
        touch(clip + ".mov");
        take = takeFor(clip, "B");
        // takeFor() does not set the issued key and number. They are given here so that a test can
        // see that a slate leaves them alone.
        take->counterKey = "14_2_B";
        take->takeNumber = 1;
    }
    // A slate gives only scene and take. Cut and camera in the new name come from the channel, and
    // nullopt means the slate did not show that part.
    SlateInfo slate(std::optional<QString> scene, std::optional<QString> takeText = std::nullopt)
    {
        SlateInfo s;
        s.scene = scene;
        s.take = takeText;
        return s;
    }

    TestChannel ch;
    QString clip;
    std::shared_ptr<Take> take;
};

TEST_F(SlateRenameTest, RenamesToTheSlatesSceneAndTake)
{
    // The slate also steers what follows: the channel takes over scene 15, and the counter of
    // "15_2_B" becomes 4, so the next numbered name there would be take 5.
    EXPECT_TRUE(naming_.applySlate(slate("15", "4"), *take, ch, format));
    EXPECT_EQ(naming_.counter("15_2_B"), 4);
    EXPECT_EQ(ch.scene, "15");
    EXPECT_EQ(take->renamedFileURL(), path("S015_C002_T04_B.mov"));
    EXPECT_EQ(take->detectedSlateName(), "S015_C002_T04_B");
    EXPECT_TRUE(QFile::exists(path("S015_C002_T04_B.mov")));
    EXPECT_FALSE(QFile::exists(path(clip + ".mov")));
    // The issued numbers stay.
    EXPECT_EQ(take->counterKey, "14_2_B");
    EXPECT_EQ(take->takeNumber, 1);
}

TEST_F(SlateRenameTest, NeverOverAnExistingFile)
{
    touch("S015_C002_T04_B.mov");
    naming_.applySlate(slate("15", "4"), *take, ch, format);
    // The slate's take 4 is kept and a suffix added; the number does not move on as it does for a
    // newly generated name.
    EXPECT_EQ(take->renamedFileURL(), path("S015_C002_T04_B_2.mov"));
    EXPECT_TRUE(QFile::exists(path("S015_C002_T04_B.mov")));
}

TEST_F(SlateRenameTest, TakeNumberRules)
{
    struct Row {
        const char* why;
        std::optional<QString> takeText;
        QString scene;
        int counterBefore; // of the slate's key, 0 = none
        QString expectedName;
        int expectedCounter;
    };
    // Without a usable take number, a changed scene starts at take 1 and sets its counter to 1,
    // even from 6. An unchanged scene reuses its counter as it is: 3 gives T03, and 0 gives T01
    // while the counter stays 0.
    const Row rows[] = {
        {"no take, new scene", std::nullopt, "15", 0, "S015_C002_T01_B", 1},
        {"take 0 is no take number", QString("0"), "15", 6, "S015_C002_T01_B", 1},
        {"no take, same scene, counter", std::nullopt, "14", 3, "S014_C002_T03_B", 3},
        {"no take, same scene, no counter", std::nullopt, "14", 0, "S014_C002_T01_B", 0},
    };
    // The last row produces this very name, and with the file still there it would get a suffix.
    QFile::remove(path(clip + ".mov"));
    for (const Row& row : rows) {
        // A new ClipNaming and a copy of the channel for each row, because applySlate() changes
        // both the counters and the channel's scene.
        ClipNaming fresh;
        TestChannel c = ch;
        const QString key = row.scene + "_2_B";
        if (row.counterBefore > 0) {
            fresh.takeCounters()[key] = row.counterBefore;
        }
        auto t = takeFor("X_" + QString::number(qHash(QString(row.why))), "B");
        touch(QFileInfo(t->fileURL).fileName());
        fresh.applySlate(slate(row.scene, row.takeText), *t, c, format);
        EXPECT_EQ(QFileInfo(t->currentFileURL()).completeBaseName(), row.expectedName) << row.why;
        EXPECT_EQ(fresh.counter(key), row.expectedCounter) << row.why;
        // The first two rows expect the same name, so the renamed file has to go before the next
        // row runs.
        QFile::remove(t->currentFileURL());
    }
}

TEST_F(SlateRenameTest, TakeNumbersStartAtOneAndPassThirtyTwoBits)
{
    // "Next take 1" sets the counter to 0: a slate without a take on the same scene names take 1, not 0.
    ASSERT_TRUE(naming_.setNextTakeNumber(1, ch));
    naming_.applySlate(slate("14"), *take, ch, format);
    EXPECT_EQ(take->currentFileURL(), path("S014_C002_T01_B.mov"));
    EXPECT_EQ(naming_.counter("14_2_B"), 0);

    // A second slate on the same take is applied to the file as it is now named, and its number
    // replaces the counter.
    naming_.applySlate(slate("14", "2147483648"), *take, ch, format);
    EXPECT_EQ(take->currentFileURL(), path("S014_C002_T2147483648_B.mov"));
    EXPECT_EQ(naming_.counter("14_2_B"), 2147483648LL);
}

TEST_F(SlateRenameTest, ALongSlateSceneStillNamesTheTake)
{
    naming_.applySlate(slate(QString(1000, QChar(0xAC00)), "4"), *take, ch, format);
    ASSERT_TRUE(take->renamedFileURL());
    const QString renamed = QFileInfo(*take->renamedFileURL()).fileName();
    EXPECT_TRUE(renamed.endsWith("_C002_T04_B.mov")) << qPrintable(renamed);
    EXPECT_LE(renamed.toUtf8().size(), 255);
    EXPECT_TRUE(QFile::exists(*take->renamedFileURL()));
}

TEST_F(SlateRenameTest, NothingWithoutASceneAndNothingMovesWhenTheNameIsTheSame)
{
    EXPECT_FALSE(naming_.applySlate(slate(std::nullopt, "4"), *take, ch, format));
    // A scene that is present but empty is refused just like a missing one.
    EXPECT_FALSE(naming_.applySlate(slate(QString(), "4"), *take, ch, format));
    EXPECT_FALSE(take->renamedFileURL());

    naming_.takeCounters()["14_2_B"] = 1;
    // The slate counts as applied, although nothing is renamed. The take's own file does not count
    // as a clash, or the name would end in _2.
    EXPECT_TRUE(naming_.applySlate(slate("14"), *take, ch, format)); // gives 'S014_C002_T01_B', its own name
    EXPECT_FALSE(take->renamedFileURL());
    EXPECT_TRUE(QFile::exists(path(clip + ".mov")));
}

TEST_F(SlateRenameTest, TheFileStaysInItsOwnFolder)
{
    // The take started yesterday in its dated folder; the recording folder has moved on since.
    QDir(folder()).mkdir("yesterday");
    const QString yesterday = path("yesterday");
    touch("A_10020304.mov", yesterday);
    auto old = takeFor("A_10020304", "A", yesterday);
    TestChannel c = channel("", "", "A");
    // The channel has no cut, and the slate name fills in C001. The target folder comes from the
    // take's file, not from the channel or the test folder.
    naming_.applySlate(slate("15", "4"), *old, c, format);
    EXPECT_EQ(old->renamedFileURL(), QDir(yesterday).filePath("S015_C001_T04_A.mov"));
    EXPECT_TRUE(QFile::exists(QDir(yesterday).filePath("S015_C001_T04_A.mov")));
}

TEST_F(SlateRenameTest, ASlateSceneWithASlashStaysInTheFolder)
{
    naming_.applySlate(slate("../15", "4"), *take, ch, format);
    ASSERT_TRUE(take->renamedFileURL());
    // Compares the folder rather than the name: "../15" read as a path would have put the file one
    // level up.
    EXPECT_EQ(QFileInfo(*take->renamedFileURL()).absolutePath(), QFileInfo(folder()).absoluteFilePath());
}

} // namespace
