// The first minute of a user: Takekeeper starts on the virtual card, a camera rolls and cuts, rolls again,
// and the application is ended while it records, by SIGTERM or by Ctrl+Q and the alert. Every movie must
// then be closed and whole, judged from outside with ffprobe.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

constexpr int kStartMs = 90'000; // a loaded machine may take long to start an X server and the application
constexpr int kQuitMs = 60'000;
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

// The top-level boxes of a QuickTime file, in order.
QStringList topLevelBoxes(const QString& path)
{
    QFile file(path);
    QStringList boxes;
    if (!file.open(QIODevice::ReadOnly))
        return boxes;
    qint64 offset = 0;
    const qint64 size = file.size();
    while (offset + 8 <= size) {
        file.seek(offset);
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        quint64 length = (quint64(uchar(header[0])) << 24) | (quint64(uchar(header[1])) << 16) |
                         (quint64(uchar(header[2])) << 8) | quint64(uchar(header[3]));
        if (length == 1 && header.size() == 16) {
            length = 0;
            for (int i = 8; i < 16; ++i)
                length = (length << 8) | uchar(header[i]);
        }
        boxes << QString::fromLatin1(header.mid(4, 4));
        if (length < 8 || offset + qint64(length) > size) {
            if (offset + qint64(length) > size)
                boxes << QStringLiteral("(cut)");
            break;
        }
        offset += qint64(length);
    }
    return boxes;
}

// A movie whose writer finished it: one regular movie box, appended last, and no fragment left.
bool isClosedMovie(const QString& path)
{
    const QStringList boxes = topLevelBoxes(path);
    return !boxes.isEmpty() && boxes.last() == QLatin1String("moov") && boxes.count("moov") == 1 &&
           !boxes.contains(QLatin1String("moof"));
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
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
            GTEST_SKIP() << "Xvfb or ffprobe missing: scripts/setup installs them";
        for (const char* folder : {"home", "config", "data", "runtime", "Takes"})
            QDir().mkpath(dir.filePath(folder));
        QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QFile scenario(dir.filePath("scenario.json"));
        ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
        scenario.write(kScenario);
        scenario.close();

        QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
        settings.setValue("takekeeper.outputFolder", takes());
        settings.setValue("takekeeper.diskWarning", false);
        settings.setValue("takekeeper.preventSleep", false);
        settings.sync();

        startXServer();
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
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

    void startXServer()
    {
        // The server picks a free display and tells its number on the descriptor given (its stdout).
        xserver.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("TAKEKEEPER_CARD_DRIVER");
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("HOME", dir.filePath("home"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
        env.insert("TAKEKEEPER_SETTINGS", dir.filePath("settings.ini"));
        env.insert("TAKEKEEPER_VIRTUAL_SCENARIO", dir.filePath("scenario.json"));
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

    // Runs xdotool on the test's display; its output lines.
    QStringList xdotool(const QStringList& args) const
    {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        tool.setProcessEnvironment(env);
        tool.start("xdotool", args);
        tool.waitForFinished(kQuitMs);
        return QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QProcess xserver;
    QProcess app;
    QString display;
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
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xdotool missing: scripts/setup installs it";
    startApplication();
    waitForSecondTakeRecording();

    const QStringList windows = xdotool({"search", "--onlyvisible", "--name", "^Takekeeper$"});
    ASSERT_EQ(windows.size(), 1);
    xdotool({"windowfocus", "--sync", windows[0]});
    xdotool({"key", "ctrl+q"});
    // The alert ("녹화 중입니다") opens over the main window; Return takes its default, "녹화 정지 후 종료".
    ASSERT_TRUE(waitFor([&] { return xdotool({"search", "--onlyvisible", "--name", "^Takekeeper$"}).size() == 2; },
                        kStartMs))
        << "no alert";
    EXPECT_EQ(app.state(), QProcess::Running) << "nothing ends before the answer";
    EXPECT_EQ(movies().size(), 2);
    EXPECT_FALSE(isClosedMovie(movies().value(1))) << "the take still records while the alert asks";
    xdotool({"key", "Return"});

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
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xdotool missing: scripts/setup installs it";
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
    xdotool({"windowfocus", "--sync", windows[0]});
    // The cameras arrive shortly after the window; give them a moment before the keys.
    QThread::msleep(3000);
    xdotool({"key", "2"});
    xdotool({"key", "ctrl+Right"});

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

// The folder chooser opened from the settings window belongs to that window: once a folder is chosen the
// settings window is in front again, not the main window. Under a window manager, as an operator has one.
TEST_F(TakekeeperAppTest, AFolderChosenFromTheSettingsWindowLeavesTheSettingsWindowInFront)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty() || QStandardPaths::findExecutable("openbox").isEmpty())
        GTEST_SKIP() << "xdotool or openbox missing: scripts/setup installs them";
    QFile scenario(dir.filePath("scenario.json"));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly | QIODevice::Truncate));
    scenario.write(R"json({"devices": [{"name": "Folder Camera", "camera": "A", "mode": "1080p29.97"}], "timeline": []})json");
    scenario.close();
    const QString other = dir.filePath("Other");
    ASSERT_TRUE(QDir().mkpath(other));
    QProcess windowManager;
    windowManager.setProcessEnvironment(environment());
    windowManager.start("openbox", {});
    ASSERT_TRUE(windowManager.waitForStarted(kStartMs));
    startApplication();

    const auto visible = [&](const QString& name) { return xdotool({"search", "--onlyvisible", "--name", name}); };
    QStringList windows;
    ASSERT_TRUE(waitFor([&] { return (windows = visible("^Takekeeper$")).size() == 1; }, kStartMs));
    xdotool({"windowactivate", "--sync", windows[0]});
    xdotool({"key", "ctrl+comma"});
    QStringList settingsWindows;
    ASSERT_TRUE(waitFor([&] { return (settingsWindows = visible("^Takekeeper 설정$")).size() == 1; }, kStartMs))
        << "no settings window";
    const QString settingsWindow = settingsWindows[0];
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
    windowManager.terminate();
    windowManager.waitForFinished(10'000);
}

} // namespace
