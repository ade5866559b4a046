// Ending the application while the folder chooser waits: the real takekeeper binary on an X server of the
// test's own with openbox, a camera recording, the chooser opened from the settings window (which closes,
// and goes, as the application ends). SIGTERM must end the process normally, the movie closed and whole.
#include "AppFolders.h"
#include "MovieBoxes.h"
#include "OwnXServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using MovieBoxes::topLevelBoxes;

constexpr int kWaitMs = 60'000; // a loaded machine may take long to start, record or map a window

constexpr const char* kScenario = R"json({
  "devices": [
    {"name": "Chooser Camera", "camera": "A", "mode": "1080p29.97", "roll": ["anc"], "tone": {"hz": 1000, "levelDb": -18}}
  ],
  "timeline": [{"at": 3, "event": "roll", "device": 0}]
})json";

} // namespace

TEST(SigtermOverFolderChooser, EndsNormallyAndClosesTheMovieBeingRecorded)
{
    // Checked before anything starts, so a missing tool fails by name instead of as a long timeout
    // later.
    for (const char* tool : {"xdotool", "Xvfb", "openbox", "ffprobe"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << ": scripts/setup installs it";
    OwnXServer xserver;
    std::string error;
    ASSERT_TRUE(xserver.start("1280x800x24", &error)) << error;
    QTemporaryDir dir;
    ASSERT_TRUE(AppFolders::prepare(dir, kScenario));
    const QString display = QString::fromStdString(xserver.display());

    QProcess app;
    app.setProcessEnvironment(AppFolders::environment(dir, display));
    app.start(TK_TAKEKEEPER_BINARY, {});
    ASSERT_TRUE(app.waitForStarted(kWaitMs));
    // A failed ASSERT returns from the test at once; this guard then ends the process while its
    // folders and X server still exist. After a normal end it does nothing.
    auto stopApp = qScopeGuard([&] {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
    });

    auto xdotool = [&](const QStringList& args) {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("LC_ALL", "C.UTF-8"); // window titles in Korean
        tool.setProcessEnvironment(env);
        tool.start("xdotool", args);
        tool.waitForFinished(kWaitMs);
        return QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    };
    // The title is anchored at both ends because the search takes a pattern: a bare "Takekeeper"
    // would also match "Takekeeper 설정". On a timeout with no match the result is an empty string,
    // which callers must check.
    auto waitForWindow = [&](const QString& title) {
        QStringList found;
        (void)QTest::qWaitFor([&] { return (found = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"})).size() == 1; },
                        kWaitMs);
        return found.value(0);
    };
    // Empty until the first movie appears, so it can be polled; the scenario has one camera.
    auto movie = [&] {
        QDirIterator it(dir.filePath("Takes"), {"*.mov"}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    };

    const QString mainWindow = waitForWindow("Takekeeper");
    ASSERT_FALSE(mainWindow.isEmpty()) << app.readAllStandardError().toStdString();
    // A moof box is a fragment already on disk, so the signal below arrives with a recording under
    // way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return topLevelBoxes(movie()).contains("moof"); }, kWaitMs))
        << "the camera does not record";

    // The settings window, its second tab ("녹화"), and its first button there, "폴더 변경…".
    xdotool({"windowactivate", "--sync", mainWindow});
    xdotool({"key", "ctrl+comma"});
    const QString settings = waitForWindow("Takekeeper 설정");
    ASSERT_FALSE(settings.isEmpty()) << "no settings window";
    // Keys are sent without naming a window and go to whichever has the keyboard, so the settings
    // window must be active first.
    xdotool({"windowactivate", "--sync", settings});
    for (const char* key : {"ctrl+Tab", "Tab", "space"})
        xdotool({"key", key});
    ASSERT_FALSE(waitForWindow("녹화 파일을 저장할 폴더를 선택하세요").isEmpty()) << "no folder chooser";

    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(kWaitMs)) << "the application did not end";
    const std::string errors = app.readAllStandardError().toStdString();
    // A process killed by an unhandled signal reports CrashExit, so NormalExit shows that SIGTERM
    // led to an orderly end.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(app.exitCode(), 0) << errors;

    const QString path = movie();
    const QStringList boxes = topLevelBoxes(path);
    // With no boxes the index is -1, for which value() gives an empty string: a missing movie
    // fails here without reading out of range. A finished movie has its moov last and no fragments
    // left.
    EXPECT_EQ(boxes.value(boxes.size() - 1), "moov") << boxes.join(' ').toStdString();
    EXPECT_FALSE(boxes.contains("moof")) << boxes.join(' ').toStdString();
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-print_format", "json", "-show_streams", path});
    ASSERT_TRUE(probe.waitForFinished(kWaitMs));
    EXPECT_EQ(probe.readAllStandardError().trimmed().toStdString(), "");
    // A missing stream leaves its length at 0 and fails below: no sound beside 4 s of picture
    // differs by 4, over the 0.5 allowed.
    double video = 0, audio = 0;
    for (const QJsonValue& stream : QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value("streams").toArray()) {
        const QJsonObject s = stream.toObject();
        const double seconds = s.value("duration").toString().toDouble();
        if (s.value("codec_type").toString() == "video")
            video = seconds;
        else if (s.value("codec_type").toString() == "audio")
            audio = seconds;
    }
    EXPECT_GT(video, 1.0) << "the picture recorded until the end";
    EXPECT_NEAR(audio, video, 0.5) << "sound as long as the picture";
}
