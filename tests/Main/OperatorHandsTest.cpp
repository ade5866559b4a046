// What an operator's hand does by accident, on the real takekeeper binary on an X server of the test's own with
// a window manager (openbox), three cameras of the virtual card: a held Ctrl+R or Shift+Ctrl+R, Ctrl+Backspace
// pressed in the settings window, a wheel turned over a closed picker, a click just beside the REC circle or on
// the gear's popover where it covers REC, a camera key with a menu, a list or the quit alert open. Each
// must do what the operator meant and nothing more. Keys and clicks go through xdotool, as a keyboard and a
// mouse would send them; every press waits for the state that gives it its meaning, and is pressed once.
#include "DesktopApp.h"
#include "MovieBoxes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineF>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kSettleMs = 2'000; // for a key that must do nothing: time enough for it to have done it

constexpr const char* kScenario = R"json({
  "devices": [
    {"name": "Hands Camera 1", "camera": "A", "mode": "1080p23.98"},
    {"name": "Hands Camera 2", "camera": "B", "mode": "1080p23.98"},
    {"name": "Hands Camera 3", "camera": "C", "mode": "1080p23.98"}
  ],
  "timeline": []
})json";

// The green of a lit STBY (a camera with a signal), as the REC/STBY button draws it.
bool litGreen(QRgb pixel)
{
    return qGreen(pixel) > 170 && qRed(pixel) < 110 && qBlue(pixel) < 130;
}

class OperatorHandsTest : public ::testing::Test, protected DesktopApp {
protected:
    void SetUp() override { startApp({1280, 800}, kScenario, {"import", "ffprobe"}); }
    void TearDown() override { stopApp(); }

    QImage screen() const { return QImage::fromData(run("import", {"-window", "root", "png:-"}), "PNG"); }

    // The REC/STBY circle's centre: in the middle of the record bar (32 pixels along the window's foot),
    // 8 pixels above the bar's middle.
    QPoint recCentre() const
    {
        const QRect main = geometry(mainWindow);
        return {main.x() + main.width() / 2, main.bottom() + 1 - 16 - 8};
    }

    // The main window in front, and the REC/STBY button lit green: the cameras' signal is judged.
    void readyToPress()
    {
        xdotool({"windowactivate", "--sync", mainWindow});
        ASSERT_TRUE(waitFor([&] { return activeWindowName() == "Takekeeper"; })) << activeWindowName().toStdString();
        ASSERT_TRUE(waitFor([&] {
            const QImage shot = screen();
            const QPoint c = recCentre();
            int lit = 0;
            for (int y = c.y() - 20; y <= c.y() + 20; ++y)
                for (int x = c.x() - 20; x <= c.x() + 20; ++x)
                    lit += shot.valid(x, y) && litGreen(shot.pixel(x, y));
            return lit >= 20;
        })) << "the cameras' signal was never shown";
    }

    QString takes() const { return dir.filePath("Takes"); }
    QString trash() const { return dir.filePath("data/Trash/files"); }
    QStringList allFiles() const
    {
        QStringList files;
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(dir.path().size() + 1);
        return files;
    }
    int trashed() const { return QDir(trash()).entryList({"*.mov"}, QDir::Files).size(); }
    QMap<QString, qint64> sizes() const
    {
        QMap<QString, qint64> out;
        for (const QString& movie : movies())
            out[movie] = QFileInfo(movie).size();
        return out;
    }
    // Every movie there is grows: each is being recorded.
    bool allGrowing(int count) const
    {
        const QMap<QString, qint64> before = sizes();
        if (before.size() != count)
            return false;
        return waitFor(
            [&] {
                const QMap<QString, qint64> now = sizes();
                for (auto it = before.cbegin(); it != before.cend(); ++it)
                    if (now.value(it.key()) <= it.value())
                        return false;
                return true;
            },
            10'000);
    }
    // Every movie is finished and ffprobe reads each as a ProRes movie without complaint.
    void expectAllFinished() const
    {
        ASSERT_TRUE(waitFor([&] {
            const QStringList all = movies();
            return std::all_of(all.cbegin(), all.cend(), MovieBoxes::isClosedMovie);
        })) << movies().join(", ").toStdString();
        for (const QString& movie : movies()) {
            QProcess probe;
            probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name", "-of", "csv=p=0", movie});
            ASSERT_TRUE(probe.waitForFinished(kWaitMs));
            EXPECT_EQ(probe.exitCode(), 0) << movie.toStdString();
            EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), "prores") << movie.toStdString();
            EXPECT_TRUE(QString::fromUtf8(probe.readAllStandardError()).trimmed().isEmpty()) << movie.toStdString();
        }
    }

    // One take on every camera: Ctrl+R, the movies growing, Ctrl+R, the movies finished.
    void recordTake()
    {
        const int before = movies().size();
        xdotool({"key", "ctrl+r"});
        ASSERT_TRUE(waitFor([&] { return movies().size() == before + 3; })) << movies().size();
        QThread::msleep(500);
        xdotool({"key", "ctrl+r"});
        ASSERT_NO_FATAL_FAILURE(expectAllFinished());
    }

    QVariant setting(const QString& key) const
    {
        QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
        return settings.value(key);
    }

    // The main window made 960 pixels wide (half of a 1920 screen), ready again; the record bar is narrow.
    void narrowWindow()
    {
        xdotool({"windowsize", mainWindow, "960", "700"});
        ASSERT_TRUE(waitFor([&] { return geometry(mainWindow).size() == QSize(960, 700); }));
        ASSERT_NO_FATAL_FAILURE(readyToPress());
    }
    // A point of the record bar's right group, from the window's right edge (narrow bar: no folder texts).
    QPoint barRight(int fromRight) const
    {
        const QRect main = geometry(mainWindow);
        return {main.right() + 1 - fromRight, main.bottom() + 1 - 16};
    }
    void click(QPoint at) const { xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}); }

    // The application's windows on screen now.
    QStringList shownWindows() const
    {
        return runText("xdotool", {"search", "--onlyvisible", "--pid", QString::number(app.processId()), "--name", ""})
            .split('\n', Qt::SkipEmptyParts);
    }
    // The one window of some size that shows after opening does, as long as it is there (a popup, a list).
    QString windowOpenedBy(const std::function<void()>& opening) const
    {
        const QStringList before = shownWindows();
        opening();
        QString opened;
        waitFor([&] {
            for (const QString& window : shownWindows()) {
                const QRect g = geometry(window);
                if (!before.contains(window) && g.width() > 40 && g.height() > 40)
                    opened = window;
            }
            return !opened.isEmpty();
        });
        return opened;
    }
    bool isShown(const QString& window) const { return shownWindows().contains(window); }

    // Whether one camera is enlarged: with three in the grid the cell at the lower right is black; the
    // enlarged camera's picture fills it.
    bool enlarged() const
    {
        const QImage shot = screen();
        const QRect main = geometry(mainWindow);
        const QPoint cell(main.x() + main.width() * 3 / 4, main.y() + main.height() * 5 / 7);
        int lit = 0;
        for (int y = cell.y() - 10; y < cell.y() + 10; ++y)
            for (int x = cell.x() - 10; x < cell.x() + 10; ++x)
                lit += shot.valid(x, y) && qGray(shot.pixel(x, y)) > 40;
        return lit > 200;
    }

};

TEST_F(OperatorHandsTest, AHeldCtrlRStartsEveryCameraOnceAndAHeldShiftCtrlRFlipsAutoRecordOnce)
{
    ASSERT_NO_FATAL_FAILURE(readyToPress());
    // Held past the keyboard's repeat delay: the window system repeats the key a dozen times.
    xdotool({"keydown", "ctrl+r"});
    QThread::msleep(1200);
    xdotool({"keyup", "ctrl+r"});
    // One movie per camera, each recording.
    ASSERT_TRUE(waitFor([&] { return movies().size() >= 3; }));
    EXPECT_TRUE(allGrowing(3)) << "movies: " << movies().join(", ").toStdString();
    std::printf("a 1.2 s hold of Ctrl+R: %d movies, %s\n", int(movies().size()),
                allGrowing(3) ? "all recording" : "not all recording");

    xdotool({"key", "ctrl+r"});
    ASSERT_NO_FATAL_FAILURE(expectAllFinished());
    EXPECT_EQ(movies().size(), 3);

    // Auto-record is on at launch; every camera's trigger follows the switch.
    const QString automatic = setting("takekeeper.trigger.Hands Camera 1").toString();
    xdotool({"keydown", "ctrl+shift+r"});
    QThread::msleep(1200);
    xdotool({"keyup", "ctrl+shift+r"});
    ASSERT_TRUE(waitFor([&] { return setting("takekeeper.trigger.Hands Camera 1").toString() != automatic; }))
        << "auto-record did not flip";
    QThread::msleep(kSettleMs);
    EXPECT_NE(setting("takekeeper.trigger.Hands Camera 1").toString(), automatic) << "flipped back";
}

TEST_F(OperatorHandsTest, CtrlBackspaceInTheSettingsWindowLeavesTheTakesAlone)
{
    ASSERT_NO_FATAL_FAILURE(readyToPress());
    ASSERT_NO_FATAL_FAILURE(recordTake());
    ASSERT_NO_FATAL_FAILURE(recordTake());
    ASSERT_EQ(movies().size(), 6);

    xdotool({"key", "ctrl+comma"});
    ASSERT_TRUE(waitFor([&] { return activeWindowName() == "Takekeeper 설정"; })) << activeWindowName().toStdString();
    xdotool({"key", "ctrl+BackSpace"});
    QThread::msleep(kSettleMs);
    EXPECT_EQ(trashed(), 0);
    EXPECT_EQ(movies().size(), 6);

    // From the main window the same key moves the newest take group to the Trash, once. (A group is the
    // cameras whose takes the session put together: at most the three of the second take.)
    xdotool({"key", "ctrl+w"});
    ASSERT_TRUE(waitFor([&] { return activeWindowName() == "Takekeeper"; })) << activeWindowName().toStdString();
    xdotool({"key", "ctrl+BackSpace"});
    ASSERT_TRUE(waitFor([&] { return trashed() >= 1; }))
        << "in front: " << activeWindowName().toStdString() << ", running: " << (app.state() == QProcess::Running)
        << "\nfiles: " << allFiles().join(", ").toStdString();
    QThread::msleep(kSettleMs);
    EXPECT_LE(trashed(), 3);
    EXPECT_EQ(trashed() + movies().size(), 6) << allFiles().join(", ").toStdString();
}

TEST_F(OperatorHandsTest, TheWheelOverTheClosedCodecPickerLeavesTheCodecAlone)
{
    ASSERT_NO_FATAL_FAILURE(readyToPress());
    QString settings;
    ASSERT_NO_FATAL_FAILURE(openRecordingSettings(settings));
    QThread::msleep(500);
    const QRect recording = geometry(settings);
    // The codec picker: the last row, at the right.
    const QPoint picker(recording.right() - 96, recording.bottom() - 42);
    const QString codec = setting("takekeeper.recordingCodec").toString(); // empty: never chosen

    xdotool({"mousemove", QString::number(picker.x()), QString::number(picker.y())});
    xdotool({"click", "5"});
    xdotool({"click", "5"});
    QThread::msleep(kSettleMs);
    EXPECT_EQ(setting("takekeeper.recordingCodec").toString().toStdString(), codec.toStdString());

    // Opened, the picker chooses: the next codec is stored (the wheel above was over it).
    xdotool({"click", "1"});
    QThread::msleep(500);
    xdotool({"key", "Down", "Return"});
    EXPECT_TRUE(waitFor([&] { return setting("takekeeper.recordingCodec").toString() != codec; }, 10'000))
        << "the pointer was not over the codec picker";
}

TEST_F(OperatorHandsTest, AClickJustBesideTheRecCircleStartsAtMostTheCameraOfTheTileBeneath)
{
    ASSERT_NO_FATAL_FAILURE(readyToPress());
    // Up and left of the circle, inside the button's square: the STBY badge of the bottom-left tile.
    const QPoint centre = recCentre();
    xdotool({"mousemove", QString::number(centre.x() - 21), QString::number(centre.y() - 23), "click", "1"});
    QThread::msleep(kSettleMs);
    const QStringList started = movies();
    // (The movie's letter is the one read from the camera's picture, not the tile's place.)
    EXPECT_LE(started.size(), 1) << started.join(", ").toStdString();

    // On the circle the button acts: it records every camera, or stops the one that records.
    xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    if (started.isEmpty()) {
        EXPECT_TRUE(waitFor([&] { return movies().size() == 3; })) << movies().join(", ").toStdString();
    } else {
        EXPECT_TRUE(waitFor([&] { return MovieBoxes::isClosedMovie(started.first()); }));
    }
}


TEST_F(OperatorHandsTest, AtHalfAWideScreenAClickOnThePopoversBlankSpotOverRecRecordsNothing)
{
    ASSERT_NO_FATAL_FAILURE(readyToPress());
    ASSERT_NO_FATAL_FAILURE(narrowWindow());
    // The gear at the bar's right end opens the naming-format popover, which reaches over REC's top.
    const QString popover = windowOpenedBy([&] { click(barRight(34)); });
    ASSERT_FALSE(popover.isEmpty()) << "the popover never showed";
    const QRect shown = geometry(popover);
    const QPoint rec = recCentre();
    // In the popover's bottom margin, on REC's circle (46 pixels across).
    const QPoint blank(rec.x(), shown.bottom() - 5);
    ASSERT_TRUE(shown.contains(blank)) << "the popover does not reach over REC";
    ASSERT_LT(QLineF(blank, rec).length(), 21) << "the popover's foot is not over the circle";

    click(blank);
    QThread::msleep(kSettleMs);
    EXPECT_EQ(movieCount(), 0) << movies().join(", ").toStdString();
    EXPECT_TRUE(isShown(popover)) << "a press inside the popover closed it";
    std::printf("a click on the popover's blank spot over REC at 960 px: %d movies, popover %s\n", movieCount(),
                isShown(popover) ? "open" : "closed");

    // On the circle's free part below the popover the press records, once.
    click(rec + QPoint(0, 12));
    EXPECT_TRUE(waitFor([&] { return movieCount() == 3; })) << movies().join(", ").toStdString();
    EXPECT_TRUE(waitFor([&] { return !isShown(popover); }));
    xdotool({"key", "ctrl+r"});
    ASSERT_NO_FATAL_FAILURE(expectAllFinished());
    EXPECT_EQ(movieCount(), 3);
}

TEST_F(OperatorHandsTest, AnOpenMenuListOrQuitAlertKeepsTheCameraKeys)
{
    ASSERT_NO_FATAL_FAILURE(readyToPress());
    ASSERT_NO_FATAL_FAILURE(narrowWindow());
    ASSERT_FALSE(enlarged());
    const QString thresholdKey = "takekeeper.diskWarningGB";

    // The camera menu and the settings window's threshold list, each opened as an operator would; "1" goes
    // to it, and it closes with Escape or Return.
    const struct {
        const char* what;
        std::function<void()> before;
        std::function<void()> open;
        const char* closingKey;
        std::function<bool()> keyReachedIt;
    } rows[] = {
        {"the camera menu", [] {}, [&] { click(barRight(168)); }, "Escape", [] { return true; }},
        {"the threshold list",
         [&] {
             xdotool({"key", "ctrl+comma"});
             ASSERT_TRUE(waitFor([&] { return activeWindowName() == "Takekeeper 설정"; }));
             // The low-disk warning's switch turns the threshold picker on.
             const QRect settings = geometry(activeWindow());
             click({settings.right() - 49, settings.bottom() - 73});
             ASSERT_TRUE(waitFor([&] { return setting("takekeeper.diskWarning").toString() == "true"; }));
         },
         [&] {
             const QRect settings = geometry(activeWindow());
             click({settings.right() - 64, settings.bottom() - 43});
         },
         "Return", [&] { return waitFor([&] { return setting(thresholdKey).toInt() == 100; }, 10'000); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(row.before());
        const QString open = windowOpenedBy(row.open);
        ASSERT_FALSE(open.isEmpty()) << "it never opened";
        xdotool({"key", "1"});
        QThread::msleep(kSettleMs);
        EXPECT_FALSE(enlarged()) << "\"1\" enlarged a camera behind it";
        xdotool({"key", row.closingKey});
        EXPECT_TRUE(waitFor([&] { return !isShown(open); })) << row.closingKey << " did not close it";
        EXPECT_TRUE(row.keyReachedIt()) << "\"1\" did not reach it";
        if (activeWindowName() == "Takekeeper 설정")
            xdotool({"key", "ctrl+w"});
        ASSERT_TRUE(waitFor([&] { return activeWindowName() == "Takekeeper"; }));
        EXPECT_FALSE(enlarged()) << "a key left a camera enlarged";
        std::printf("\"1\" with %s open: %s\n", row.what, enlarged() ? "a camera enlarged" : "nothing enlarged");
    }

    // Nothing open: "0" shows the grid, and "1" enlarges the first camera.
    xdotool({"key", "0"});
    ASSERT_TRUE(waitFor([&] { return !enlarged(); }));
    xdotool({"key", "1"});
    ASSERT_TRUE(waitFor([&] { return enlarged(); }));

    // The quit alert while recording keeps "1", Ctrl+→ and Escape, and Escape closes it.
    xdotool({"key", "ctrl+r"});
    ASSERT_TRUE(waitFor([&] { return movieCount() == 3; }));
    const QString namingKey = "takekeeper.naming.Hands Camera 1";
    const QVariant naming = setting(namingKey);
    xdotool({"key", "ctrl+q"});
    ASSERT_TRUE(waitFor([&] { return !activeWindow().isEmpty() && activeWindow() != mainWindow; }));
    const QString alert = activeWindow();
    xdotool({"key", "1"});
    xdotool({"key", "ctrl+Right"});
    QThread::msleep(kSettleMs);
    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitFor([&] { return !isShown(alert); })) << "Escape left the quit alert open";
    ASSERT_TRUE(waitFor([&] { return activeWindow() == mainWindow; }));
    EXPECT_TRUE(enlarged()) << "a key behind the alert left the enlarged camera";
    EXPECT_EQ(setting(namingKey), naming) << "Ctrl+→ behind the alert stepped the cut";
    EXPECT_EQ(app.state(), QProcess::Running);
    EXPECT_TRUE(allGrowing(3)) << "the recordings stopped";
    std::printf("quit alert, \"1\", Ctrl+Right, Escape: alert %s, camera %s, naming %s\n",
                isShown(alert) ? "open" : "closed", enlarged() ? "enlarged" : "not enlarged",
                setting(namingKey) == naming ? "unchanged" : "changed");
    xdotool({"key", "ctrl+r"});
    ASSERT_NO_FATAL_FAILURE(expectAllFinished());
}

} // namespace
