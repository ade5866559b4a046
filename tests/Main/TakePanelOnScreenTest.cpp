// The take panel as an operator meets it on a desktop: the real takekeeper binary on an X server of the test's
// own with a window manager (openbox) on a 1366×768 screen, two cameras of the virtual card, takes recorded with
// Ctrl+R and the recent takes asked for with Ctrl+I. Fifty times the panel hides and shows again; each time the
// X server must hold it where the operator last had it, wholly on the screen.
#include "AppFolders.h"
#include "OwnXServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

constexpr int kWaitMs = 60'000; // a loaded machine may take long to start, record or map a window
constexpr int kCycles = 50;
const QRect kScreen(0, 0, 1366, 768);

constexpr const char* kScenario = R"json({
  "devices": [
    {"name": "Panel Camera 1", "camera": "A", "mode": "1080p29.97"},
    {"name": "Panel Camera 2", "camera": "B", "mode": "1080p29.97"}
  ],
  "timeline": []
})json";

// Waits for done, a minute at most unless told.
bool waitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

class TakePanelOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"xdotool", "xwininfo", "Xvfb", "openbox"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << ": scripts/setup installs it";
        std::string error;
        ASSERT_TRUE(xserver.start("1366x768x24", &error)) << error;
        ASSERT_TRUE(AppFolders::prepare(dir, kScenario));
        app.setProcessEnvironment(AppFolders::environment(dir, QString::fromStdString(xserver.display())));
        app.start(TK_TAKEKEEPER_BINARY, {});
        ASSERT_TRUE(app.waitForStarted(kWaitMs));
        ASSERT_TRUE(waitFor([&] { return !(mainWindow = visibleWindow("^Takekeeper$")).isEmpty(); }))
            << app.readAllStandardError().toStdString();
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(kWaitMs)) {
                app.kill();
                app.waitForFinished();
            }
        }
    }

    QString run(const QString& tool, const QStringList& args) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(xserver.display()));
        env.insert("LC_ALL", "C.UTF-8"); // the tools read window titles in their locale's encoding
        process.setProcessEnvironment(env);
        process.start(tool, args);
        process.waitForFinished(kWaitMs);
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    void xdotool(const QStringList& args) const { run("xdotool", args); }
    QString visibleWindow(const QString& title) const
    {
        return run("xdotool", {"search", "--onlyvisible", "--name", title}).split('\n', Qt::SkipEmptyParts).value(0);
    }
    QString panel() const { return visibleWindow(QStringLiteral("^테이크$")); }

    // Where the X server has the window's content, and its size (what xwininfo reads from the server).
    QRect geometry(const QString& window) const
    {
        const QString info = run("xwininfo", {"-id", window});
        auto number = [&](const char* label) {
            const QRegularExpressionMatch m = QRegularExpression(QString(label) + R"(:\s+(-?\d+))").match(info);
            return m.hasMatch() ? m.captured(1).toInt() : -100000;
        };
        return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height")};
    }

    int movieCount() const
    {
        int count = 0;
        QDir root(dir.filePath("Takes"));
        for (const QString& sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            count += QDir(root.filePath(sub)).entryList({"*.mov"}, QDir::Files).size();
        return count + root.entryList({"*.mov"}, QDir::Files).size();
    }

    // One take on both cameras: Ctrl+R starts it (the panel hides), Ctrl+R stops it (the panel shows for it).
    // With recentToo, Ctrl+I follows at once, while the panel is still being mapped.
    void recordTake(bool recentToo)
    {
        xdotool({"windowactivate", "--sync", mainWindow});
        const int before = movieCount();
        xdotool({"key", "ctrl+r"});
        ASSERT_TRUE(waitFor([&] { return movieCount() >= before + 2 && panel().isEmpty(); }))
            << "no take started, or the panel stayed";
        QThread::msleep(300);
        xdotool({"key", "ctrl+r"});
        if (recentToo)
            xdotool({"key", "ctrl+i"});
        ASSERT_TRUE(waitFor([&] { return !panel().isEmpty(); })) << "no panel after the take";
    }

    OwnXServer xserver;
    QTemporaryDir dir;
    QProcess app;
    QString mainWindow;
};

TEST_F(TakePanelOnScreenTest, FiftyTimesHiddenAndShownThePanelComesBackWhereTheOperatorLeftIt)
{
    // The cameras arrive shortly after the window. A take by hand needs their pictures: the letter each
    // shows, read and stored, says that they reach its channel.
    ASSERT_TRUE(waitFor([&] {
        QFile stored(dir.filePath("settings.ini"));
        const QByteArray settings = stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
        return settings.contains("cameraName.Panel%20Camera%201=A") && settings.contains("cameraName.Panel%20Camera%202=B");
    }));
    ASSERT_NO_FATAL_FAILURE(recordTake(false));
    QRect expected = geometry(panel());
    EXPECT_TRUE(kScreen.contains(expected)) << expected.x() << "," << expected.y();

    int wrongAtFirst = 0;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        if (cycle == 3) {
            // The recent list open (two groups by now): the toggle is the panel's last row.
            const QRect p = geometry(panel());
            xdotool({"mousemove", QString::number(p.x() + 40), QString::number(p.bottom() - 20), "click", "1"});
            ASSERT_TRUE(waitFor([&] { return geometry(panel()).height() > p.height(); })) << "the recent list did not open";
            expected = geometry(panel());
        }
        if (cycle == 10) {
            // Dragged by its background (the margin above the card) to the lower left.
            const QRect p = geometry(panel());
            const QPoint from(p.center().x(), p.y() + 4);
            xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1", "mousemove",
                     QString::number(from.x() - 200), QString::number(from.y() + 40), "mousemove",
                     QString::number(from.x() - 700), QString::number(from.y() + 150), "mouseup", "1"});
            const QRect moved = p.translated(-700, 150);
            ASSERT_TRUE(waitFor([&] { return geometry(panel()).topLeft() == moved.topLeft(); }, 5000))
                << geometry(panel()).x() << "," << geometry(panel()).y();
            expected = geometry(panel());
        }
        ASSERT_NO_FATAL_FAILURE(recordTake(cycle % 2 == 0));
        // Mapped where the operator left it, not placed by the window manager and moved back after.
        const QRect first = geometry(panel());
        wrongAtFirst += first.topLeft() != expected.topLeft();
        EXPECT_EQ(first.topLeft(), expected.topLeft()) << "first mapped at " << first.x() << "," << first.y();
        const QRect shown = first;
        std::printf("show %2d (%s): first at %d,%d, then at %d,%d (%dx%d)\n", cycle, cycle % 2 ? "take" : "take, Ctrl+I",
                    first.x(), first.y(), shown.x(), shown.y(), shown.width(), shown.height());
        // The content wholly on the screen, and room above it for the title bar.
        EXPECT_TRUE(kScreen.contains(shown) && shown.y() > 0) << shown.x() << "," << shown.y();
        expected.setSize(shown.size());
    }
    std::printf("%d of %d shows were first mapped elsewhere by the window manager\n", wrongAtFirst, kCycles);
    EXPECT_EQ(wrongAtFirst, 0);
}

} // namespace
