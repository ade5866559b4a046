// The take panel as an operator meets it on a desktop: the real takekeeper binary on an X server of the test's
// own with a window manager (openbox) on a 1366×768 screen, two cameras of the virtual card, takes recorded with
// Ctrl+R and the recent takes asked for with Ctrl+I. Fifty times the panel hides and shows again; each time the
// X server must show it where the operator last had it, wholly on the screen, from the moment it is mapped:
// every place the server shows it at is traced from its events.
#include "DesktopApp.h"
#include "WindowTrace.h"

#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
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
    ASSERT_TRUE(waitFor([&] { return stored({"cameraName.Panel%20Camera%201=A", "cameraName.Panel%20Camera%202=B"}); }));
    ASSERT_NO_FATAL_FAILURE(recordTake(false));
    QRect expected = geometry(panel());
    EXPECT_TRUE(kScreen.contains(expected)) << expected.x() << "," << expected.y();

    WindowTrace trace;
    ASSERT_TRUE(trace.start(xserver.display()));
    trace.follow(panel().toULong());

    int wrongAtFirst = 0;
    int wrongLater = 0;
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
        trace.clear();
        ASSERT_NO_FATAL_FAILURE(recordTake(cycle % 2 == 0));
        // The trace has caught up with the server: its last place is where the server holds the panel now.
        QRect now;
        EXPECT_TRUE(waitFor([&] {
            now = geometry(panel());
            const QList<QPoint> places = trace.shown();
            return !places.isEmpty() && places.last() == now.topLeft();
        })) << "traced " << trace.shown().size() << " places, the server has it at " << now.x() << "," << now.y();
        // Mapped where the operator left it and never moved by itself while shown: not placed by the window
        // manager, or anywhere else, and moved back after.
        const QList<QPoint> places = trace.shown();
        const QPoint first = places.value(0, QPoint(-1, -1));
        wrongAtFirst += first != expected.topLeft();
        const bool movedLater = std::any_of(places.begin(), places.end(), [&](const QPoint& at) { return at != expected.topLeft(); });
        wrongLater += movedLater && first == expected.topLeft();
        std::printf("show %2d (%s): first at %d,%d, then at %d,%d (%dx%d), %d places\n", cycle,
                    cycle % 2 ? "take" : "take, Ctrl+I", first.x(), first.y(), now.x(), now.y(), now.width(), now.height(),
                    int(places.size()));
        for (const QPoint& at : places)
            EXPECT_EQ(at, expected.topLeft()) << "shown at " << at.x() << "," << at.y() << ", the operator's place "
                                              << expected.x() << "," << expected.y();
        // The content wholly on the screen, and room above it for the title bar.
        EXPECT_TRUE(kScreen.contains(now) && now.y() > 0) << now.x() << "," << now.y();
        expected.setSize(now.size());
    }
    std::printf("%d of %d shows were first mapped elsewhere, %d more moved while shown\n", wrongAtFirst, kCycles, wrongLater);
    EXPECT_EQ(wrongAtFirst, 0);
    EXPECT_EQ(wrongLater, 0);
}

} // namespace
