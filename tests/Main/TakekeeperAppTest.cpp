// The first minute of a user: Takekeeper starts on the virtual card, a camera rolls and cuts, rolls again,
// and the application is ended while it records, by SIGTERM or by Ctrl+Q and the alert. Every movie must
// then be closed and whole, judged from outside with ffprobe.
#include "AppFolders.h"
#include "HungService.h"
#include "MovieBoxes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

using MovieBoxes::isClosedMovie;
using MovieBoxes::topLevelBoxes;

constexpr int kStartMs = 90'000; // a loaded machine may take long to start an X server and the application
constexpr int kQuitMs = 60'000;
// A key press shows what it did within this; a press that shows nothing by then was lost.
constexpr int kPressMs = 15'000;
constexpr int kMostPresses = 3;
constexpr double kRate = 30000.0 / 1001.0;

// One camera at 1080p29.97 rolling by its ancillary flag: a take from 5 s to 9 s, then rolling from 12 s
// until the end (past the 3 s in which a new signal is not judged).
constexpr const char* kScenario = R"json({
  "devices": [
    {"name": "App Camera", "camera": "A", "mode": "1080p29.97", "roll": ["anc"], "tone": {"hz": 1000, "levelDb": -18}}
  ],
  "timeline": [
    {"at": 5, "event": "roll", "device": 0},
    {"at": 9, "event": "cut", "device": 0},
    {"at": 12, "event": "roll", "device": 0}
  ]
})json";

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return done();
        QThread::msleep(100);
    }
    return true;
}

struct Probe {
    bool ok = false;
    QString errors;
    qint64 videoFrames = 0;
    double videoSeconds = 0; // from the first to past the last picture, by their times
    double audioSeconds = 0;
    QString timecode;
};

Probe probe(const QString& path)
{
    QProcess process;
    process.start("ffprobe", {"-v", "error", "-count_frames", "-print_format", "json", "-show_streams", path});
    Probe result;
    if (!process.waitForFinished(kQuitMs)) {
        process.kill();
        process.waitForFinished();
        result.errors = "ffprobe did not finish";
        return result;
    }
    result.errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    const QJsonArray streams = QJsonDocument::fromJson(process.readAllStandardOutput()).object().value("streams").toArray();
    for (const QJsonValue& value : streams) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value("codec_type").toString();
        if (type == "video") {
            result.videoFrames = stream.value("nb_read_frames").toString().toLongLong();
            result.videoSeconds = stream.value("duration").toString().toDouble();
        } else if (type == "audio") {
            result.audioSeconds = stream.value("duration").toString().toDouble();
        } else if (type == "data") {
            result.timecode = stream.value("tags").toObject().value("timecode").toString();
        }
    }
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && result.errors.isEmpty();
    return result;
}

class TakekeeperAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char* tool : {"Xvfb", "ffprobe", "xdotool"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " missing: scripts/setup installs it";
        ASSERT_TRUE(AppFolders::prepare(dir, kScenario));

        startXServer();
    }

    void TearDown() override
    {
        if (pressesNeeded > 0) {
            std::fprintf(stderr, "note: %d key presses sent for %d needed\n", pressesSent, pressesNeeded);
            // A rare press lost by a loaded window manager is pressed again; more say the keys do not work.
            EXPECT_LE(pressesSent - pressesNeeded, 1) << "key presses lost";
        }
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
        if (windowManager.state() != QProcess::NotRunning) {
            windowManager.kill();
            windowManager.waitForFinished();
        }
        if (xserver.state() != QProcess::NotRunning) {
            xserver.terminate();
            if (!xserver.waitForFinished(10'000)) {
                xserver.kill();
                xserver.waitForFinished();
            }
        }
    }

    QString takes() const { return dir.filePath("Takes"); }

    // A new X server of the given screen size in place of the one SetUp started.
    void restartXServer(const QString& screen)
    {
        xserver.terminate();
        xserver.waitForFinished(10'000);
        startXServer(screen);
    }

    void startXServer(const QString& screen = QStringLiteral("1280x800"))
    {
        // The server picks a free display and tells its number on the descriptor given (its stdout).
        xserver.start("Xvfb", {"-displayfd", "1", "-screen", "0", screen + "x24", "-nolisten", "tcp"});
        ASSERT_TRUE(xserver.waitForStarted(kStartMs));
        QByteArray line;
        ASSERT_TRUE(waitFor(
            [&] {
                xserver.waitForReadyRead(100);
                line += xserver.readAllStandardOutput();
                return line.contains('\n');
            },
            kStartMs))
            << "Xvfb gave no display number";
        display = QStringLiteral(":") + QString::fromLatin1(line.trimmed());
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = AppFolders::environment(dir, display);
        for (auto it = extraEnvironment.cbegin(); it != extraEnvironment.cend(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }

    void startApplication()
    {
        app.setProcessEnvironment(environment());
        app.setProcessChannelMode(QProcess::SeparateChannels);
        app.start(TK_TAKEKEEPER_BINARY, {});
        ASSERT_TRUE(app.waitForStarted(kStartMs));
    }

    // Movies in the take folder (and its dated sub-folders), oldest first.
    QStringList movies() const
    {
        QStringList found;
        QDir root(takes());
        for (const QString& sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QFileInfo& info : QDir(root.filePath(sub)).entryInfoList({"*.mov"}, QDir::Files, QDir::Time | QDir::Reversed))
                found << info.filePath();
        }
        for (const QFileInfo& info : root.entryInfoList({"*.mov"}, QDir::Files, QDir::Time | QDir::Reversed))
            found << info.filePath();
        return found;
    }

    // Waits for the first take (rolled and cut) to be closed and the second to be well under way.
    void waitForSecondTakeRecording()
    {
        const bool ready = waitFor(
            [&] {
                const QStringList m = movies();
                return m.size() == 2 && isClosedMovie(m[0]) && topLevelBoxes(m[1]).count("moof") >= 1;
            },
            kStartMs);
        ASSERT_TRUE(ready) << "movies: " << movies().join(", ").toStdString()
                           << "\nstderr: " << app.readAllStandardError().toStdString();
        ASSERT_EQ(app.state(), QProcess::Running);
    }

    void expectWholeMovies(double firstTakeSeconds)
    {
        const QStringList m = movies();
        ASSERT_EQ(m.size(), 2);
        for (const QString& movie : m) {
            SCOPED_TRACE(movie.toStdString());
            EXPECT_TRUE(isClosedMovie(movie)) << topLevelBoxes(movie).join(" ").toStdString();
            const Probe p = probe(movie);
            EXPECT_TRUE(p.ok) << p.errors.toStdString();
            EXPECT_FALSE(p.timecode.isEmpty()) << "a timecode track";
            // Nothing cut at the end: the picture runs as long as the sound. A machine too loaded for the
            // encoder makes the recorder drop frames inside a take (counted and reported by the session);
            // the movie's times still span the take, which is what ending the application must keep.
            EXPECT_NEAR(p.audioSeconds, p.videoSeconds, 0.5) << "sound as long as the picture";
            EXPECT_GT(p.videoFrames, 0);
            if (p.videoFrames + 1 < qint64(p.videoSeconds * kRate))
                std::fprintf(stderr, "note: %lld of %.0f frames (the encoder dropped some on a loaded machine)\n",
                             (long long)p.videoFrames, p.videoSeconds * kRate);
        }
        // The cut take holds the whole roll: 4 s of the camera, give or take the first and last frames.
        const Probe first = probe(m[0]);
        EXPECT_NEAR(first.videoSeconds, firstTakeSeconds, 0.5);
    }

    // Runs xdotool on the test's display; its output lines. It reads window titles in its locale's
    // encoding: a UTF-8 one whatever the test was started with.
    QStringList xdotool(const QStringList& args) const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("LC_ALL", "C.UTF-8");
        tool.setProcessEnvironment(env);
        tool.start("xdotool", args);
        tool.waitForFinished(kQuitMs);
        return QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // Openbox on the test's display: windows get frames, activation and focus as on a desktop.
    void startWindowManager()
    {
        ASSERT_FALSE(QStandardPaths::findExecutable("openbox").isEmpty()) << "scripts/setup installs openbox";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("HOME", dir.filePath("home"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        windowManager.setProcessEnvironment(env);
        // openbox runs its start-up command once it has finished starting. Its desktops on the root window
        // come earlier: a window mapped between the two was sometimes never managed, and stayed unmapped.
        const QString ready = dir.filePath("window-manager-ready");
        windowManager.start("openbox", {"--sm-disable", "--startup", "touch " + ready});
        ASSERT_TRUE(windowManager.waitForStarted(kStartMs));
        ASSERT_TRUE(waitFor([&] { return QFile::exists(ready) || windowManager.state() != QProcess::Running; }, kStartMs));
        ASSERT_EQ(windowManager.state(), QProcess::Running);
    }

    void useScenario(const char* json)
    {
        QFile scenario(dir.filePath("scenario.json"));
        ASSERT_TRUE(scenario.open(QIODevice::WriteOnly | QIODevice::Truncate));
        scenario.write(json);
    }

    // The one visible window of that exact title, once it has come.
    QString waitForWindow(const QString& title)
    {
        QStringList windows;
        waitFor([&] { return (windows = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"})).size() == 1; },
                kStartMs);
        return windows.value(0);
    }

    // A window's size: its width and height as the X server has them.
    QSize windowSize(const QString& window)
    {
        QSize size;
        for (const QString& line : xdotool({"getwindowgeometry", "--shell", window})) {
            if (line.startsWith("WIDTH="))
                size.setWidth(line.mid(6).toInt());
            if (line.startsWith("HEIGHT="))
                size.setHeight(line.mid(7).toInt());
        }
        return size;
    }

    // The application on a desktop: a new screen of that size with openbox, the scenario, the shown main
    // window in mainWindow.
    void startOnDesktop(const QString& screen, const char* scenario)
    {
        ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "scripts/setup installs xdotool";
        restartXServer(screen);
        startWindowManager();
        useScenario(scenario);
        startApplication();
        mainWindow = waitForWindow("Takekeeper");
        QStringList shown;
        for (const QString& window : xdotool({"search", "--onlyvisible", "--name", "."}))
            shown << xdotool({"getwindowname", window}).value(0);
        ASSERT_FALSE(mainWindow.isEmpty()) << "application " << (app.state() == QProcess::Running ? "runs" : "ended")
                                           << " on " << display.toStdString() << ", window manager "
                                           << (windowManager.state() == QProcess::Running ? "runs" : "ended")
                                           << ", windows shown: " << shown.join(" | ").toStdString() << ", unmapped: "
                                           << xdotool({"search", "--name", "^Takekeeper$"}).size()
                                           << "\nstderr: " << app.readAllStandardError().toStdString();
    }

    QByteArray storedSettings() const
    {
        QFile file(dir.filePath("settings.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString activeWindowName() { return xdotool({"getactivewindow", "getwindowname"}).value(0); }

    // The window that takes the keys: the active one under a window manager, else the one with the focus.
    QString keyWindow() const
    {
        return xdotool({windowManager.state() == QProcess::Running ? "getactivewindow" : "getwindowfocus"}).value(0);
    }

    // One key press, sent once window takes the keys, done when `handled` holds. Even then a loaded window
    // manager may lose a press (while it hands the focus over): a press that shows nothing within
    // kPressMs is pressed again, and counted (TearDown fails a test that lost more than one). pressedAt,
    // when given, starts at the first press.
    bool pressOnce(const QString& key, const QString& window, const std::function<bool()>& handled,
                   QElapsedTimer* pressedAt = nullptr)
    {
        ++pressesNeeded;
        for (int press = 0; press < kMostPresses; ++press) {
            if (!waitFor([&] { return keyWindow() == window; }, 5'000)) {
                xdotool({windowManager.state() == QProcess::Running ? "windowactivate" : "windowfocus", "--sync", window});
                if (!waitFor([&] { return keyWindow() == window; }, kStartMs))
                    return false;
            }
            xdotool({"key", key});
            ++pressesSent;
            if (pressedAt && press == 0)
                pressedAt->start();
            if (waitFor(handled, kPressMs))
                return true;
        }
        return false;
    }

    // The application has ended (its state is only learnt by waiting on it).
    bool appEnded() { return app.state() == QProcess::NotRunning || app.waitForFinished(100); }

    // A setting as the application stored it.
    QVariant storedSetting(const QString& key) const
    {
        return QSettings(dir.filePath("settings.ini"), QSettings::IniFormat).value(key);
    }

    QTemporaryDir dir;
    QMap<QString, QString> extraEnvironment; // for the application, beside the test's own
    QProcess xserver;
    QProcess windowManager;
    QProcess app;
    QString display;
    QString mainWindow;
    int pressesSent = 0;
    int pressesNeeded = 0;
};

TEST_F(TakekeeperAppTest, SigtermWhileRecordingClosesEveryMovieBeforeTheApplicationEnds)
{
    startApplication();
    waitForSecondTakeRecording();

    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(kQuitMs)) << "the application did not end";
    const QString errors = QString::fromUtf8(app.readAllStandardError());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_FALSE(errors.contains(QStringLiteral("끝까지 저장되지 않았을 수 있는"))) << errors.toStdString();
    expectWholeMovies(4.0);
}

TEST_F(TakekeeperAppTest, CtrlQWhileRecordingAsksThenStopsAndClosesTheMovie)
{
    startApplication();
    waitForSecondTakeRecording();

    const QStringList windows = xdotool({"search", "--onlyvisible", "--name", "^Takekeeper$"});
    ASSERT_EQ(windows.size(), 1);
    xdotool({"windowfocus", "--sync", windows[0]});
    // The alert ("녹화 중입니다") opens over the main window; Return takes its default, "녹화 정지 후 종료".
    const auto shown = [&] { return xdotool({"search", "--onlyvisible", "--name", "^Takekeeper$"}); };
    ASSERT_TRUE(pressOnce("ctrl+q", windows[0], [&] { return shown().size() == 2; })) << "no alert";
    EXPECT_EQ(app.state(), QProcess::Running) << "nothing ends before the answer";
    EXPECT_EQ(movies().size(), 2);
    EXPECT_FALSE(isClosedMovie(movies().value(1))) << "the take still records while the alert asks";
    QStringList alert = shown();
    alert.removeAll(windows[0]);
    ASSERT_EQ(alert.size(), 1);
    ASSERT_TRUE(pressOnce("Return", alert[0], [&] { return appEnded() || shown().size() < 2; })) << "the alert stayed";

    ASSERT_TRUE(app.waitForFinished(kQuitMs)) << "the application did not end";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    expectWholeMovies(4.0);
}

// Two cameras; the second rolls late enough for the keys to be typed first.
constexpr const char* kTwoCameraScenario = R"json({
  "devices": [
    {"name": "Key Camera 1", "camera": "A", "mode": "1080p29.97", "roll": ["anc"]},
    {"name": "Key Camera 2", "camera": "B", "mode": "1080p29.97", "roll": ["anc"]}
  ],
  "timeline": [
    {"at": 25, "event": "roll", "device": 1},
    {"at": 28, "event": "cut", "device": 1}
  ]
})json";

TEST_F(TakekeeperAppTest, DigitTwoFocusesTheSecondCameraAndCtrlRightStepsTheCutItsNextTakeIsNamedWith)
{
    QFile scenario(dir.filePath("scenario.json"));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly | QIODevice::Truncate));
    scenario.write(kTwoCameraScenario);
    scenario.close();
    {
        // A scene, so that takes are named from the naming fields, not the timecode.
        QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
        for (const char* key : {"takekeeper.naming.Key Camera 1", "takekeeper.naming.Key Camera 2"})
            settings.setValue(key, QVariantMap{{"scene", "12"}, {"cut", "001"}});
        settings.sync();
    }
    startApplication();

    QStringList windows;
    ASSERT_TRUE(waitFor([&] { return (windows = xdotool({"search", "--onlyvisible", "--name", "^Takekeeper$"})).size() == 1; },
                        kStartMs));
    // The cameras arrive shortly after the window: the keys wait for both channels (each stores its
    // trigger on arrival).
    ASSERT_TRUE(waitFor([&] {
        return storedSettings().contains("trigger.Key%20Camera%201") && storedSettings().contains("trigger.Key%20Camera%202");
    }, kStartMs));
    xdotool({"windowfocus", "--sync", windows[0]});
    ASSERT_TRUE(waitFor([&] { return keyWindow() == windows[0]; }, kStartMs));
    // The digit shows nothing outside the window: the cut its Ctrl+Right steps (stored at once) says
    // which camera it focused.
    xdotool({"key", "2"});
    ++pressesSent;
    ++pressesNeeded;
    const auto cutOf = [&](const char* camera) {
        return storedSetting(QStringLiteral("takekeeper.naming.%1").arg(camera)).toMap().value("cut").toString();
    };
    ASSERT_TRUE(pressOnce("ctrl+Right", windows[0], [&] { return cutOf("Key Camera 2") == "002"; }))
        << "the second camera's cut is " << cutOf("Key Camera 2").toStdString() << ", the first's "
        << cutOf("Key Camera 1").toStdString();

    // The second camera's take is named with the stepped cut; the first camera recorded nothing.
    ASSERT_TRUE(waitFor(
        [&] {
            const QStringList m = movies();
            return m.size() == 1 && isClosedMovie(m[0]);
        },
        kStartMs))
        << "movies: " << movies().join(", ").toStdString()
        << "\nstderr: " << app.readAllStandardError().toStdString();
    const QString name = QFileInfo(movies()[0]).fileName();
    EXPECT_TRUE(name.contains("C002")) << name.toStdString();
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(kQuitMs));
    EXPECT_EQ(app.exitCode(), 0);
}

// Two cameras that roll 3 s apart and record until the application ends.
constexpr const char* kStaggeredRollsScenario = R"json({
  "devices": [
    {"name": "Roll Camera 1", "camera": "A", "mode": "1080p29.97", "roll": ["anc"], "tone": {"hz": 1000, "levelDb": -18}},
    {"name": "Roll Camera 2", "camera": "B", "mode": "1080p29.97", "roll": ["anc"], "tone": {"hz": 440, "levelDb": -18}}
  ],
  "timeline": [
    {"at": 5, "event": "roll", "device": 0},
    {"at": 8, "event": "roll", "device": 1}
  ]
})json";

TEST_F(TakekeeperAppTest, WithABusAndASoundServerThatNeverAnswerTwoCamerasRollingApartRecordWholeAndTheEndComesInTime)
{
    // Sleep prevention and the record sounds on, the system bus and the sound server hung for the whole
    // test: the session must never wait for either.
    constexpr int kNever = 24 * 3600 * 1000;
    HungService bus(HungService::Answer::Never, kNever);
    HungService sound(HungService::Answer::Never, kNever);
    ASSERT_TRUE(bus.isListening() && sound.isListening());
    extraEnvironment["DBUS_SYSTEM_BUS_ADDRESS"] = QString::fromUtf8(bus.busAddress());
    extraEnvironment["PULSE_SERVER"] = QString::fromUtf8(sound.pulseServer());
    {
        QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
        settings.setValue("takekeeper.preventSleep", true);
        settings.setValue("takekeeper.recordSound", true);
        settings.sync();
    }
    useScenario(kStaggeredRollsScenario);
    startApplication();

    // Both cameras record, the later one for three fragments (6 s) at least, and both services were asked.
    const bool recording = waitFor(
        [&] {
            const QStringList m = movies();
            return m.size() == 2 && topLevelBoxes(m[0]).count("moof") >= 3 && topLevelBoxes(m[1]).count("moof") >= 3;
        },
        kStartMs);
    ASSERT_TRUE(recording) << "movies: " << movies().join(", ").toStdString()
                           << "\nstderr: " << app.readAllStandardError().toStdString();
    EXPECT_GE(bus.accepted(), 1) << "sleep prevention asked the system bus";
    EXPECT_GE(sound.accepted(), 1) << "the start sound asked the sound server";

    // The end closes both movies within the quit's deadline and then ends, whatever the services do.
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(kQuitMs)) << "the application did not end";
    const QString errors = QString::fromUtf8(app.readAllStandardError());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_FALSE(errors.contains(QStringLiteral("끝까지 저장되지 않았을 수 있는"))) << errors.toStdString();
    const QStringList m = movies();
    ASSERT_EQ(m.size(), 2);
    for (const QString& movie : m) {
        SCOPED_TRACE(movie.toStdString());
        EXPECT_TRUE(isClosedMovie(movie)) << topLevelBoxes(movie).join(" ").toStdString();
        const Probe p = probe(movie);
        EXPECT_TRUE(p.ok) << p.errors.toStdString();
        EXPECT_NEAR(p.audioSeconds, p.videoSeconds, 0.5) << "sound as long as the picture";
        // Frames held back while the session waited for a service are lost from the middle of the take,
        // which its times still span. A machine too loaded for the encoder may drop a few: never a tenth.
        const double expected = p.videoSeconds * kRate;
        std::fprintf(stderr, "note: %lld of %.0f frames\n", (long long)p.videoFrames, expected);
        EXPECT_GE(double(p.videoFrames), 0.9 * expected) << p.videoFrames << " frames over " << p.videoSeconds << " s";
        EXPECT_GT(p.videoSeconds, 5.0);
    }
}

// One camera that never rolls by itself: whatever records was started by a key or a click.
constexpr const char* kIdleScenario = R"json({
  "devices": [
    {"name": "Desk Camera", "camera": "A", "mode": "1080p29.97", "roll": ["anc"], "tone": {"hz": 1000, "levelDb": -18}}
  ],
  "timeline": []
})json";

TEST_F(TakekeeperAppTest, OnALaptopScreenTheWindowFitsAndCtrlQFromTheSettingsWindowEndsTheApplication)
{
    ASSERT_NO_FATAL_FAILURE(startOnDesktop("1366x768", kIdleScenario));
    const QString main = mainWindow;
    const QSize size = windowSize(main);
    EXPECT_LE(size.width(), 1366);
    EXPECT_LE(size.height(), 768 - 20) << "the record bar and a title bar on 768 lines";
    EXPECT_GE(size.height(), 560);

    xdotool({"windowactivate", "--sync", main});
    const auto settingsShown = [&] {
        return xdotool({"search", "--onlyvisible", "--name", "^Takekeeper 설정$"}).size() == 1;
    };
    ASSERT_TRUE(pressOnce("ctrl+comma", main, settingsShown)) << "Ctrl+, opens the settings";
    const QString settings = waitForWindow("Takekeeper 설정");
    ASSERT_FALSE(settings.isEmpty());
    // Nothing records: Ctrl+Q in the settings window (once it is the active one) ends the application at
    // once, without a question.
    ASSERT_TRUE(pressOnce("ctrl+q", settings, [&] { return appEnded(); })) << "Ctrl+Q in the settings window did nothing";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

TEST_F(TakekeeperAppTest, CtrlRAndRecActAtOnceWhileTheNamingFormatPopoverIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(startOnDesktop("1920x1080", kIdleScenario));
    const QString main = mainWindow;
    xdotool({"windowactivate", "--sync", main});
    // The camera arrives shortly after the window; its channel stores the camera's trigger on arrival.
    ASSERT_TRUE(waitFor([&] { return storedSettings().contains("trigger.Desk%20Camera"); }, kStartMs));
    const QSize size = windowSize(main);
    const auto visibleWindows = [&] { return xdotool({"search", "--onlyvisible", "--class", "takekeeper"}).size(); };
    const qsizetype before = visibleWindows();
    // The gear: the bar's last button, 16 pixels in from the right, in the middle of the 32-pixel bar.
    xdotool({"mousemove", "--window", main, QString::number(size.width() - 34), QString::number(size.height() - 16),
             "click", "1"});
    ASSERT_TRUE(waitFor([&] { return visibleWindows() == before + 1; }, kStartMs)) << "the popover did not open";

    // A start by hand needs the camera's signal: the letter its pictures show, read and stored, says
    // that they reach the channel. A started take makes its file at once.
    ASSERT_TRUE(waitFor([&] { return storedSettings().contains("cameraName.Desk%20Camera=A"); }, kStartMs))
        << "the camera's pictures never reached its channel";
    ASSERT_TRUE(pressOnce("ctrl+r", main, [&] { return !movies().isEmpty(); }))
        << "Ctrl+R with the popover open started no take; stderr: " << app.readAllStandardError().toStdString();
    ASSERT_TRUE(waitFor([&] { return movies().size() == 1 && topLevelBoxes(movies()[0]).count("moof") >= 1; }, kStartMs))
        << "the take records";
    EXPECT_EQ(visibleWindows(), before + 1) << "the popover stays while the key records";

    // A click on REC (the middle of the bar) stops the take at once and closes the popover.
    xdotool({"mousemove", "--window", main, QString::number(size.width() / 2), QString::number(size.height() - 24),
             "click", "1"});
    ASSERT_TRUE(waitFor([&] { return isClosedMovie(movies().value(0)); }, kStartMs)) << "REC did not stop the take";
    EXPECT_EQ(movies().size(), 1) << "one click, one stop: no second take";

    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(kQuitMs));
    EXPECT_EQ(app.exitCode(), 0);
    const Probe take = probe(movies().value(0));
    EXPECT_TRUE(take.ok) << take.errors.toStdString();
}

// A camera that rolls at 4 s and records until the end.
constexpr const char* kRollingScenario = R"json({
  "devices": [
    {"name": "Frozen Camera", "camera": "A", "mode": "1080p29.97", "roll": ["anc"], "tone": {"hz": 1000, "levelDb": -18}}
  ],
  "timeline": [
    {"at": 4, "event": "roll", "device": 0}
  ]
})json";

TEST_F(TakekeeperAppTest, AMovieStuckOnAFrozenDiskDelaysTheEndByOneDeadlineAndIsNamedOnce)
{
    startWindowManager();
    useScenario(kRollingScenario);
    const QString marker = dir.filePath("frozen");
    extraEnvironment = {{"LD_PRELOAD", TK_FROZEN_DISK_LIBRARY},
                        {"TK_FROZEN_FOLDER", takes()},
                        {"TK_FROZEN_MARKER", marker}};
    startApplication();
    ASSERT_TRUE(waitFor([&] { return movies().size() == 1 && topLevelBoxes(movies()[0]).count("moof") >= 1; }, kStartMs))
        << "stderr: " << app.readAllStandardError().toStdString();

    // The disk stops answering: the writer hangs at its next write, and its movie can never be closed.
    QFile(marker).open(QIODevice::WriteOnly);
    const QString main = waitForWindow("Takekeeper");
    xdotool({"windowactivate", "--sync", main});
    const auto shown = [&] { return xdotool({"search", "--onlyvisible", "--name", "^Takekeeper$"}); };
    ASSERT_TRUE(pressOnce("ctrl+q", main, [&] { return shown().size() == 2; }))
        << "no alert; the application " << (app.state() == QProcess::Running ? "runs" : "ended")
        << ", active window: " << activeWindowName().toStdString()
        << "\nstderr: " << app.readAllStandardError().toStdString();
    // Return takes the alert's default, "녹화 정지 후 종료"; the time runs from the first press (a lost one
    // only makes it longer).
    QStringList alert = shown();
    alert.removeAll(main);
    ASSERT_EQ(alert.size(), 1);
    QElapsedTimer sinceConfirmation;
    ASSERT_TRUE(pressOnce("Return", alert[0], [&] { return appEnded() || shown().size() < 2; }, &sinceConfirmation))
        << "the alert stayed";

    ASSERT_TRUE(app.waitForFinished(kQuitMs)) << "the application did not end";
    const qint64 tookMs = sinceConfirmation.elapsed();
    QFile(marker).remove();
    std::fprintf(stderr, "note: the application ended %.1f s after the confirmation\n", tookMs / 1000.0);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    // One deadline of 10 s for the whole way out, not the alert's wait and then the last close's again.
    // (Past it the application ends at its next check; the bound leaves room for a loaded machine.)
    EXPECT_LT(tookMs, 2 * 10'000 - 2'000);
    const QString errors = QString::fromUtf8(app.readAllStandardError());
    EXPECT_EQ(errors.count(QStringLiteral("끝까지 저장되지 않았을 수 있는")), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QFileInfo(movies().value(0)).fileName())) << "the stuck movie is named";
}

// The folder chooser opened from the settings window belongs to that window: once a folder is chosen the
// settings window is in front again, not the main window. Under a window manager, as an operator has one.
TEST_F(TakekeeperAppTest, AFolderChosenFromTheSettingsWindowLeavesTheSettingsWindowInFront)
{
    const QString other = dir.filePath("Other");
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_NO_FATAL_FAILURE(startOnDesktop(
        "1920x1080",
        R"json({"devices": [{"name": "Folder Camera", "camera": "A", "mode": "1080p29.97"}], "timeline": []})json"));

    const auto visible = [&](const QString& name) { return xdotool({"search", "--onlyvisible", "--name", name}); };
    xdotool({"windowactivate", "--sync", mainWindow});
    ASSERT_TRUE(pressOnce("ctrl+comma", mainWindow, [&] { return visible("^Takekeeper 설정$").size() == 1; }))
        << "no settings window";
    const QString settingsWindow = waitForWindow("Takekeeper 설정");
    ASSERT_FALSE(settingsWindow.isEmpty()) << "no settings window";
    xdotool({"windowactivate", "--sync", settingsWindow});
    // To the recording tab, then to its first control, "폴더 변경…", and press it.
    xdotool({"key", "ctrl+Tab"});
    xdotool({"key", "Tab"});
    xdotool({"key", "space"});
    const QString chooser = QStringLiteral("^녹화 파일을 저장할 폴더를 선택하세요$");
    ASSERT_TRUE(waitFor([&] { return visible(chooser).size() == 1; }, kStartMs)) << "no folder chooser";
    xdotool({"type", "--delay", "20", other});
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return visible(chooser).isEmpty(); }, kStartMs)) << "the chooser stayed open";

    EXPECT_TRUE(waitFor([&] { return xdotool({"getactivewindow"}).value(0) == settingsWindow; }, 10'000))
        << "in front: " << xdotool({"getactivewindow", "getwindowname"}).join(" ").toStdString();
    EXPECT_TRUE(waitFor(
        [&] { return QSettings(dir.filePath("settings.ini"), QSettings::IniFormat).value("takekeeper.outputFolder") == other; },
        10'000));
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(kQuitMs));
}

} // namespace
