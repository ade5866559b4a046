// The take panel as an operator meets it on a desktop: the real takekeeper binary on an X server of the test's
// own with a window manager (openbox) on a 1366×768 screen, two cameras of the virtual card, takes recorded with
// Ctrl+R and the recent takes asked for with Ctrl+I. Fifty times the panel hides and shows again; each time the
// X server must hold it where the operator last had it, wholly on the screen.
#include "DesktopApp.h"

#include <QFile>
#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr int kCycles = 50;
const QRect kScreen(0, 0, 1366, 768);

constexpr const char* kScenario = R"json({
  "devices": [
    {"name": "Panel Camera 1", "camera": "A", "mode": "1080p29.97"},
    {"name": "Panel Camera 2", "camera": "B", "mode": "1080p29.97"}
  ],
  "timeline": []
})json";

class TakePanelOnScreenTest : public ::testing::Test, protected DesktopApp {
protected:
    void SetUp() override { startApp(kScreen.size(), kScenario); }
    void TearDown() override { stopApp(); }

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
