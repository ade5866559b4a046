// The take panel parked at the foot of the screen, as an operator meets it: the real takekeeper binary on
// an X server of the test's own with openbox, at 1920×1080 and at 1366×768, the main window as it opens and
// full screen (F11), two cameras of the virtual card. Whatever the panel shows (one group, a recording group
// with the recent list below it, the list opened), all of it lies on the screen above the main window, so its
// buttons stay in reach; Ctrl+I on a minimized panel brings it back, and clicks on its list, a row's pencil
// or its background act there, all without taking the keyboard from the main window.
#include "DesktopApp.h"

#include <QFileInfo>
#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

constexpr int kSettleMs = 30'000; // generous: the tests run beside busy loops and other builds
constexpr int kBorder = 4; // at most, below a window's content

constexpr const char* kScenario = R"json({
  "devices": [
    {"name": "Foot Camera 1", "camera": "A", "mode": "1080p29.97"},
    {"name": "Foot Camera 2", "camera": "B", "mode": "1080p29.97"}
  ],
  "timeline": []
})json";

QString text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

struct Desktop {
    QSize screen;
    bool fullScreen; // the main window
};

class TakePanelStaysWholeTest : public ::testing::TestWithParam<Desktop>, protected DesktopApp {
protected:
    void SetUp() override
    {
        screen = QRect(QPoint(0, 0), GetParam().screen);
        ASSERT_NO_FATAL_FAILURE(startApp(GetParam().screen, kScenario));
        if (GetParam().fullScreen) {
            xdotool({"windowactivate", "--sync", mainWindow});
            xdotool({"key", "F11"});
            ASSERT_TRUE(waitFor([&] { return fullScreen(); })) << "F11 left the main window as it was";
        }
    }
    void TearDown() override { stopApp(); }

    QRect panelGeometry() const
    {
        const QString p = panel();
        return p.isEmpty() ? QRect() : geometry(p);
    }
    // The panel's content wholly on the screen (the window manager has no panels: the whole screen is
    // available), with room above it for its title bar.
    bool wholeOnScreen(const QRect& r) const { return screen.contains(r) && r.y() > 0; }
    bool fullScreen() const
    {
        return runText("xprop", {"-id", mainWindow, "_NET_WM_STATE"}).contains("_NET_WM_STATE_FULLSCREEN");
    }
    // The panel stacked above the main window, as the window manager keeps them (bottom to top).
    bool panelAbove() const
    {
        const QString stacking = runText("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
        const auto at = [&](const QString& window) {
            return stacking.indexOf(QRegularExpression(QStringLiteral("0x0*%1\\b").arg(window.toULong(), 0, 16)));
        };
        const QString p = panel();
        return !p.isEmpty() && at(p) > at(mainWindow) && at(mainWindow) >= 0;
    }
    // Its frame's foot on the screen's (the window manager draws a thin border below the content).
    bool atFoot(const QRect& r) const { return r.bottom() <= screen.bottom() && r.bottom() >= screen.bottom() - kBorder; }
    // Back at the foot where it lay before, as large as then. The window manager may still move a panel it
    // has just placed by its frame's border below the content: a pixel or two is the same place.
    bool backAtFoot(const QRect& r, const QRect& before) const
    {
        return r.x() == before.x() && r.size() == before.size() && atFoot(r);
    }

    // Ctrl+R in the main window, and the take (both cameras) started.
    void startTake()
    {
        xdotool({"windowactivate", "--sync", mainWindow});
        const int before = movieCount();
        xdotool({"key", "ctrl+r"});
        ASSERT_TRUE(waitFor([&] { return movieCount() >= before + 2 && panel().isEmpty(); }))
            << "no take started, or the panel stayed: " << movieCount() - before << " movies, panel "
            << text(panelGeometry()).toStdString() << ", active " << activeWindow().toStdString() << " main "
            << mainWindow.toStdString();
    }
    // The movies' names, each beginning with its camera's name.
    QString movieNames() const
    {
        QStringList names;
        for (const QString& path : movies())
            names << QFileInfo(path).fileName();
        names.sort();
        return names.join(QStringLiteral(", "));
    }
    // Waits for the cameras: their pictures reach the channels, and the letter each shows has been read and
    // taken as its camera's name. A take by hand needs the pictures, and the letter must come before the
    // takes: a camera named anew between two takes started within the grouping window files the second
    // take with the first group, which is no longer the newest once the other camera starts, so the
    // panel may not show for either.
    void camerasArrived()
    {
        ASSERT_TRUE(waitFor([&] { return stored({"cameraName.Foot%20Camera%201=A", "cameraName.Foot%20Camera%202=B"}); }))
            << "the cameras' letters were never read";
    }
    // One take: the panel shows for it once it ends.
    void recordTake()
    {
        ASSERT_NO_FATAL_FAILURE(startTake());
        QThread::msleep(300);
        // The stop goes to the main window: the panel that hid at the start may have had the keyboard.
        ASSERT_TRUE(waitFor([&] { return activeWindow() == mainWindow; })) << "active " << activeWindow().toStdString();
        xdotool({"key", "ctrl+r"});
        ASSERT_TRUE(waitFor([&] { return !panel().isEmpty(); }))
            << "no panel after the take: " << movieCount() << " movies (" << movieNames().toStdString() << "), active "
            << activeWindow().toStdString();
    }
    // Waits for the panel to lie wholly on the screen above the main window, with the height asked for (any
    // when 0) and, when foot, its foot on the screen's: where it must end, not the first whole place read
    // while a loaded machine is still laying it out.
    QRect settled(const char* step, int height = 0, bool foot = false)
    {
        QRect r;
        const bool whole = waitFor(
            [&] {
                r = panelGeometry();
                return wholeOnScreen(r) && (height == 0 || r.height() == height) && (!foot || atFoot(r)) && panelAbove();
            },
            kSettleMs);
        std::printf("%dx%d%s, %s: panel at %s\n", screen.width(), screen.height(), GetParam().fullScreen ? " full screen" : "",
                    step, qPrintable(text(r)));
        EXPECT_TRUE(whole) << step << ": " << text(r).toStdString() << (panelAbove() ? "" : ", under the main window");
        return r;
    }
    // Drags the panel by its background (the margin above its card) so that its content's top-left corner
    // lands on to.
    void drag(const QPoint& to)
    {
        const QRect p = panelGeometry();
        const QPoint from(p.center().x(), p.y() + 4);
        const QPoint end = to + (from - p.topLeft());
        xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1", "mousemove",
                 QString::number(from.x() - 100), QString::number(from.y() + 40), "mousemove",
                 QString::number(end.x()), QString::number(end.y()), "mouseup", "1"});
    }
    // Clicks the recent list's toggle, rowsBelow pixels above the panel's foot (the list's height when it
    // is open), and waits for the panel's height to change.
    void toggleRecent(int rowsBelow = 0)
    {
        const QRect p = panelGeometry();
        xdotool({"mousemove", QString::number(p.x() + 40), QString::number(p.bottom() - 20 - rowsBelow), "click", "1"});
        ASSERT_TRUE(waitFor([&] { return panelGeometry().height() != p.height(); }, kSettleMs))
            << "the recent list did not open or close";
    }

    QRect screen;
};

// Parked at the bottom-left while it shows one group, then: a take, another take (it grows by the recent
// toggle), Ctrl+Backspace (it hides), Ctrl+R (a take runs), Ctrl+I (it shows the running take and the recent
// toggle), and the recent list opened and closed at the screen's foot.
TEST_P(TakePanelStaysWholeTest, ParkedAtTheFootThePanelKeepsAllOfItselfOnTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(camerasArrived());
    ASSERT_NO_FATAL_FAILURE(recordTake());
    const QRect small = settled("first take");

    // Its foot on the screen's: any growth must lift it.
    drag(QPoint(1, screen.height() - small.height()));
    ASSERT_TRUE(waitFor([&] { return panelGeometry().x() == 1 && atFoot(panelGeometry()); }, kSettleMs))
        << text(panelGeometry()).toStdString();
    const QRect parked = settled("parked");

    ASSERT_NO_FATAL_FAILURE(recordTake());
    const QRect grown = settled("a take", 0, true);
    EXPECT_GT(grown.height(), small.height()) << "the recent toggle below the card";
    EXPECT_TRUE(atFoot(grown)) << "lifted no more than it must";
    EXPECT_EQ(grown.x(), parked.x());
    ASSERT_NO_FATAL_FAILURE(recordTake());
    settled("another take", grown.height(), true);

    xdotool({"windowactivate", "--sync", mainWindow});
    xdotool({"key", "ctrl+BackSpace"});
    ASSERT_TRUE(waitFor([&] { return panel().isEmpty(); })) << "Ctrl+Backspace left the panel";
    ASSERT_NO_FATAL_FAILURE(startTake());
    xdotool({"key", "ctrl+i"});
    ASSERT_TRUE(waitFor([&] { return !panel().isEmpty(); })) << "no panel after Ctrl+I";
    const QRect recent = settled("Ctrl+Backspace, Ctrl+R, Ctrl+I", grown.height(), true);

    // The list opened at the screen's foot lifts the panel; closed, the panel goes back down to where it was.
    ASSERT_NO_FATAL_FAILURE(toggleRecent());
    const QRect open = settled("recent list opened", 0, true);
    EXPECT_GT(open.height(), recent.height());
    ASSERT_NO_FATAL_FAILURE(toggleRecent(open.height() - recent.height()));
    EXPECT_TRUE(waitFor([&] { return backAtFoot(panelGeometry(), recent); }, kSettleMs))
        << text(panelGeometry()).toStdString() << ", before the list opened " << text(recent).toStdString();

    // Dropped with its foot below the screen, it comes back up as far as it must.
    drag(QPoint(200, screen.height() - recent.height() / 2));
    EXPECT_TRUE(waitFor([&] { return panelGeometry().x() == 200 && atFoot(panelGeometry()); }, kSettleMs))
        << text(panelGeometry()).toStdString();
    settled("dropped half below the screen");
    xdotool({"windowactivate", "--sync", mainWindow});
    xdotool({"key", "ctrl+r"});
}

TEST_P(TakePanelStaysWholeTest, CtrlIOnAMinimizedPanelRestoresItAndLeavesTheKeyboardToTheMainWindow)
{
    ASSERT_NO_FATAL_FAILURE(camerasArrived());
    ASSERT_NO_FATAL_FAILURE(recordTake());
    const QRect shown = settled("a take");
    xdotool({"windowminimize", "--sync", panel()});
    ASSERT_TRUE(waitFor([&] { return panel().isEmpty(); })) << "the panel did not minimize";

    xdotool({"windowactivate", "--sync", mainWindow});
    xdotool({"key", "ctrl+i"});
    ASSERT_TRUE(waitFor([&] { return !panel().isEmpty(); })) << "Ctrl+I left the panel minimized";
    EXPECT_EQ(settled("Ctrl+I on the minimized panel").topLeft(), shown.topLeft());
    // A panel that took the keyboard would press its first button, "유지", on Space and hide.
    QThread::msleep(500);
    EXPECT_EQ(activeWindow(), mainWindow);
    xdotool({"key", "space"});
    QThread::msleep(1000);
    EXPECT_FALSE(panel().isEmpty()) << "Space reached the panel";
    EXPECT_EQ(activeWindow(), mainWindow);
}

// Dropped at the screen's foot, the list opened (it lifts the panel), three groups recorded (each shows the
// panel again, taller and lifted further), the list closed: the panel goes back down to where it was
// dropped, round after round, never to a place it was only lifted to.
TEST_P(TakePanelStaysWholeTest, DroppedAtTheFootThenListOpenedThreeGroupsRecordedAndListClosedItComesBackDown)
{
    ASSERT_NO_FATAL_FAILURE(camerasArrived());
    ASSERT_NO_FATAL_FAILURE(recordTake());
    ASSERT_NO_FATAL_FAILURE(recordTake());
    const QRect closed = settled("two takes");
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        drag(QPoint(1, screen.height() - closed.height() + 10));
        const QRect dropped = settled("dropped below the foot", closed.height(), true);
        ASSERT_EQ(dropped.x(), 1);
        ASSERT_NO_FATAL_FAILURE(toggleRecent());
        settled("the list opened", 0, true);
        for (int group = 0; group < 3; ++group)
            ASSERT_NO_FATAL_FAILURE(recordTake());
        const QRect open = settled("three groups recorded", 0, true);
        ASSERT_NO_FATAL_FAILURE(toggleRecent(open.height() - closed.height()));
        EXPECT_TRUE(waitFor([&] { return backAtFoot(panelGeometry(), dropped); }, kSettleMs))
            << "the list closed: panel at " << text(panelGeometry()).toStdString() << ", dropped at "
            << text(dropped).toStdString();
    }
}

// A click on the recent list's toggle, a row's pencil or the panel's background acts on the panel and leaves
// the keyboard with the main window: Space then presses nothing there ("유지" would hide the panel), and F11
// still switches the main window's full screen.
TEST_P(TakePanelStaysWholeTest, ClicksOnTheListARowsPencilOrTheBackgroundLeaveTheKeyboardToTheMainWindow)
{
    ASSERT_NO_FATAL_FAILURE(camerasArrived());
    ASSERT_NO_FATAL_FAILURE(recordTake());
    ASSERT_NO_FATAL_FAILURE(recordTake());
    const QRect shown = settled("two takes");
    ASSERT_NO_FATAL_FAILURE(toggleRecent());
    const QRect open = settled("the list opened by a click");
    // The one row of the list at the panel's foot, its pencil left of its trash can at the right.
    const QPoint pencil(open.right() - 14 - 30 - 10, open.bottom() - 14 - 14);
    const QPoint background(open.center().x(), open.y() + 4);
    const struct {
        const char* what;
        QPoint at;
    } clicks[] = {{"the list's toggle", {}}, {"a row's pencil", pencil}, {"the background", background}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.what);
        xdotool({"windowactivate", "--sync", mainWindow});
        ASSERT_TRUE(waitFor([&] { return activeWindow() == mainWindow; }));
        const QRect before = panelGeometry();
        if (click.at.isNull()) {
            ASSERT_NO_FATAL_FAILURE(toggleRecent(before.height() - shown.height())); // closed again
        } else {
            xdotool({"mousemove", QString::number(click.at.x()), QString::number(click.at.y()), "click", "1"});
        }
        // A wrong activation comes with the window manager's answer to the click: well before Space's.
        QThread::msleep(500);
        EXPECT_EQ(activeWindow().toStdString(), mainWindow.toStdString());
        xdotool({"key", "space"});
        QThread::msleep(1000);
        EXPECT_FALSE(panel().isEmpty()) << "Space reached the panel";
    }
    const bool wasFullScreen = fullScreen();
    xdotool({"key", "F11"});
    EXPECT_TRUE(waitFor([&] { return fullScreen() != wasFullScreen; }, kSettleMs)) << "F11 did not reach the main window";
}

INSTANTIATE_TEST_SUITE_P(Screens, TakePanelStaysWholeTest,
                         ::testing::Values(Desktop{QSize(1920, 1080), false}, Desktop{QSize(1366, 768), false},
                                           Desktop{QSize(1920, 1080), true}, Desktop{QSize(1366, 768), true}),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             return std::to_string(info.param.screen.width()) + "x" + std::to_string(info.param.screen.height()) +
                                    (info.param.fullScreen ? "FullScreen" : "");
                         });

} // namespace
