// The floating take panel's window: made on the first group, placed once beside the main window's top right
// corner, shown and hidden as the session's group comes and goes, and closing it clears the group once.
#include "UI/TakePanel/TakePanelController.h"

#include "UI/TakePanel/TakePanelFixture.h"
#include "UI/TakePanel/TakeGroupCard.h"
#include "UI/TakePanel/TakePanelView.h"

#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define TK_TEST_XCB 1
#endif

namespace {

bool windowManagerCaughtUp();

TEST(TakePanelPlacement, TopRightCornerTwentyLeftOfTheRightEdgeAndFortyFourBelowTheTop)
{
    EXPECT_EQ(TakePanelController::placement(QRect(100, 50, 1000, 700), QSize(340, 160)), QPoint(740, 94));
    // Without any anchor: the empty rectangle at the origin.
    EXPECT_EQ(TakePanelController::placement(QRect(), QSize(340, 160)), QPoint(-360, 44));
}

class TakePanelControllerTest : public TakePanelFixture {
protected:
    void SetUp() override
    {
        TakePanelFixture::SetUp();
        mainWindow.setGeometry(60, 40, 700, 500);
        mainWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    }
    TakePanelController& controller()
    {
        if (!m_controller) {
            m_controller = std::make_unique<TakePanelController>(&session(), &mainWindow);
        }
        return *m_controller;
    }
    void dropController() { m_controller.reset(); }
    bool shown() { return controller().panel() && controller().panel()->isVisible(); }
    // The panel follows the session on a later turn of the event loop.
    bool waitShown(bool expected) { return QTest::qWaitFor([&] { return shown() == expected; }, 5000); }

    QWidget mainWindow;

private:
    std::unique_ptr<TakePanelController> m_controller;
};

TEST_F(TakePanelControllerTest, TheFirstGroupMakesPlacesAndShowsThePanelWithoutActivatingIt)
{
    controller();
    QCoreApplication::processEvents(); // the current value, none: nothing happens
    EXPECT_FALSE(controller().panel());
    session().setTakePanelGroupID(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller().panel());

    const TakeGroupRef group = recordTake(5);
    ASSERT_TRUE(waitShown(true));
    QWidget* panel = controller().panel();
    EXPECT_TRUE(panel->isWindow());
    EXPECT_EQ(panel->windowType(), Qt::Tool);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint); // floats above the main window
    EXPECT_FALSE(panel->parentWidget()); // nobody's child: minimizing it never takes the main window along
    EXPECT_FALSE(panel->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(panel->windowTitle(), "테이크");
    EXPECT_EQ(panel->width(), TakePanelView::kWidth);
    const QRect main = mainWindow.geometry();
    EXPECT_EQ(panel->geometry().right() + 1, main.right() + 1 - 20);
    EXPECT_EQ(panel->geometry().y(), main.y() + 44);
    EXPECT_EQ(controller().view()->card()->group(), group);
}

TEST_F(TakePanelControllerTest, HiddenByNoGroupShownAgainWhereTheOperatorLeftIt)
{
    controller();
    recordTake(5);
    ASSERT_TRUE(waitShown(true));
    QWidget* panel = controller().panel();
    // Dragged away by its background (the margin above the card), not by a control.
    const QRect before = panel->geometry();
    QWidget* view = controller().view();
    const QPoint background(view->width() / 2, 4);
    ASSERT_EQ(view->childAt(background), nullptr);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, background);
    QTest::mouseMove(view, background + QPoint(-150, 120));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, background + QPoint(-150, 120));
    const QRect dragged = panel->geometry();
    EXPECT_EQ(dragged, before.translated(-150, 120));

    session().setTakePanelGroupID(std::nullopt); // "유지", or a take starting
    ASSERT_TRUE(waitShown(false));
    mainWindow.move(400, 200); // placing is done once only
    session().showTakePanel();
    ASSERT_TRUE(waitShown(true));
    EXPECT_EQ(controller().panel(), panel); // the same panel, never made again
    EXPECT_EQ(panel->geometry(), dragged);

    // The same group again brings back a panel that was put away.
    panel->hide();
    session().showTakePanel();
    EXPECT_TRUE(waitShown(true));
}

TEST_F(TakePanelControllerTest, ViewStateLastsWhileThePanelIsHiddenAndShownAgain)
{
    controller();
    recordTake(1, 0);
    recordTake(2, 1);
    ASSERT_TRUE(waitShown(true));
    controller().view()->setShowRecent(true);
    session().setTakePanelGroupID(std::nullopt);
    ASSERT_TRUE(waitShown(false));
    session().showTakePanel();
    ASSERT_TRUE(waitShown(true));
    EXPECT_TRUE(controller().view()->showRecent());
}

TEST_F(TakePanelControllerTest, ClosingThePanelClearsTheGroupOnce)
{
    controller();
    recordTake(5);
    ASSERT_TRUE(waitShown(true));
    QSignalSpy assigned(&session(), &CaptureSession::takePanelGroupIDChanged);
    controller().panel()->close();
    EXPECT_FALSE(session().takePanelGroupID());
    EXPECT_EQ(assigned.count(), 1);
    EXPECT_FALSE(shown());

    // A close while no group is named writes nothing.
    controller().panel()->close();
    EXPECT_EQ(assigned.count(), 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown());
}

TEST_F(TakePanelControllerTest, DeletingTheGroupShownHidesThePanel)
{
    controller();
    recordTake(5);
    ASSERT_TRUE(waitShown(true));
    controller().view()->card()->deleteButton()->click();
    EXPECT_TRUE(waitShown(false));
    EXPECT_TRUE(session().takeGroups().isEmpty());
}

TEST_F(TakePanelControllerTest, WithoutAMainWindowThePanelIsPlacedOnTheScreen)
{
    mainWindow.hide();
    TakePanelController alone(&session(), nullptr);
    recordTake(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alone.panel() && alone.panel()->isVisible(); }, 5000));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect panel = alone.panel()->geometry();
    EXPECT_EQ(panel.x() + panel.width(), screen.x() + screen.width() - 20);
    EXPECT_EQ(panel.y(), screen.y() + 44);
}

TEST_F(TakePanelControllerTest, GoingAwayNeitherClosesThePanelNorClearsTheGroup)
{
    controller();
    const TakeGroupRef group = recordTake(5);
    ASSERT_TRUE(waitShown(true));
    QPointer<QWidget> panel = controller().panel();
    dropController();
    EXPECT_FALSE(panel);
    EXPECT_EQ(session().takePanelGroupID(), group->id);
    session().setTakePanelGroupID(std::nullopt); // reaches no controller
    QCoreApplication::processEvents();
}

// Needs a real X server (xvfb-run): offscreen has no window manager and no keyboard focus between windows.
TEST_F(TakePanelControllerTest, OnXTheMainWindowKeepsTheKeyboardUntilTheNumberFieldIsOpened)
{
    if (QGuiApplication::platformName() != "xcb") {
        GTEST_SKIP() << "needs a real X server: run ui_tests under xvfb-run with QT_QPA_PLATFORM=xcb";
    }
    mainWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    controller();
    recordTake(5);
    ASSERT_TRUE(waitShown(true));
    QWidget* panel = controller().panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    ASSERT_TRUE(windowManagerCaughtUp()); // a wrong activation would have come by now
    EXPECT_EQ(QApplication::activeWindow(), &mainWindow);

    // The number field is what takes the keyboard, and gives it back when done.
    TakeGroupCard* card = controller().view()->card();
    card->renumberButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->numberField()->hasFocus(); }, 5000));
    EXPECT_EQ(QApplication::activeWindow(), panel);
    card->cancelButton()->click();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
}

// Real clicks and key presses from outside the application (xdotool on a real X server).
TEST_F(TakePanelControllerTest, OnXRealClicksAndTypingRenumberTheFilesAndKeepHidesThePanel)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (QGuiApplication::platformName() != "xcb" || xdotool.isEmpty()) {
        GTEST_SKIP() << "needs a real X server and xdotool";
    }
    const auto xdo = [&](const QStringList& args) { ASSERT_EQ(QProcess::execute(xdotool, args), 0); };
    const auto clickOn = [&](QWidget* widget) {
        const QPoint p = widget->mapToGlobal(widget->rect().center());
        xdo({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
    };
    mainWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mainWindow));
    controller();
    recordTake(5);
    ASSERT_TRUE(waitShown(true));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller().panel()));

    TakeGroupCard* card = controller().view()->card();
    clickOn(card->renumberButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->numberField()->hasFocus(); }, 5000));
    xdo({"type", "--delay", "20", "12a3"}); // replaces the 05 shown; the letter never lands
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->number() == "123"; }, 5000)) << card->number().toStdString();
    xdo({"key", "Return"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->isEditing(); }, 5000));
    EXPECT_EQ(QDir(recordings()).entryList({"*.mov"}, QDir::Files, QDir::Name),
              (QStringList{"S012_C003_T123_A.mov", "S012_C003_T123_B.mov"}));
    EXPECT_TRUE(QTest::qWaitForWindowActive(&mainWindow)); // the keyboard back to the main window

    clickOn(card->keepButton());
    EXPECT_TRUE(waitShown(false));
    EXPECT_FALSE(session().takePanelGroupID());
}

#ifdef TK_TEST_XCB
xcb_atom_t atomNamed(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return atom;
}
#endif

// Waits until the window manager has handled every request made before, and the application every event it
// sent meanwhile: the manager answers a request for a new window's frame extents only after the requests
// before it, and the event loop is then drained twice (an event handled may post another).
bool windowManagerCaughtUp()
{
#ifdef TK_TEST_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        return false;
    }
    xcb_connection_t* c = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t extents = atomNamed(c, "_NET_FRAME_EXTENTS");
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = probe;
    request.type = atomNamed(c, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(c);
    const bool answered = QTest::qWaitFor(
        [&] {
            xcb_get_property_reply_t* reply =
                xcb_get_property_reply(c, xcb_get_property(c, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
            const bool set = reply && xcb_get_property_value_length(reply) == 16;
            free(reply);
            return set;
        },
        5000);
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return answered;
#else
    return false;
#endif
}

// The desktop the window manager keeps window on (_NET_WM_DESKTOP), 0xFFFFFFFF for every desktop; none when unknown.
std::optional<quint32> desktopOf(QWidget* window)
{
#ifdef TK_TEST_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        return std::nullopt;
    }
    xcb_connection_t* c = x11->connection();
    const char* name = "_NET_WM_DESKTOP";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(strlen(name)), name), nullptr);
    if (!atom) {
        return std::nullopt;
    }
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window->winId()), atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    free(atom);
    std::optional<quint32> desktop;
    if (reply && xcb_get_property_value_length(reply) == 4) {
        desktop = *static_cast<const quint32*>(xcb_get_property_value(reply));
    }
    free(reply);
    return desktop;
#else
    Q_UNUSED(window);
    return std::nullopt;
#endif
}

// The window manager's minimize (openbox offers it on utility windows) hides the panel alone; the next group
// brings it back. The panel asks to be on every desktop.
TEST_F(TakePanelControllerTest, OnXMinimizingThePanelLeavesTheMainWindowAndTheNextGroupBringsItBack)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "scripts/setup installs xdotool";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    controller();
    recordTake(5);
    ASSERT_TRUE(waitShown(true));
    QWidget* panel = controller().panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktopOf(panel) == 0xFFFFFFFFu; }, 5000)) << desktopOf(panel).value_or(0);

    ASSERT_EQ(QProcess::execute(xdotool, {"windowminimize", QString::number(panel->winId())}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isMinimized(); }, 5000));
    ASSERT_TRUE(windowManagerCaughtUp()); // a wrong minimize of the main window would have come by now
    EXPECT_FALSE(mainWindow.isMinimized());
    EXPECT_TRUE(mainWindow.windowHandle()->isExposed());

    recordTake(6, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isMinimized() && panel->windowHandle()->isExposed(); }, 5000));
}

// Real presses and moves of the pointer on the panel's background, then hidden and shown again.
TEST_F(TakePanelControllerTest, OnXDraggingThePanelsBackgroundMovesItAndItShowsThereAgain)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "scripts/setup installs xdotool";
    controller();
    recordTake(5);
    ASSERT_TRUE(waitShown(true));
    QWidget* panel = controller().panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    const QRect before = panel->geometry();
    QWidget* view = controller().view();
    const QPoint from = view->mapToGlobal(QPoint(view->width() / 2, 4));
    const QPoint to = from + QPoint(-300, 200);
    ASSERT_EQ(QProcess::execute(xdotool, {"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1",
                                          "mousemove", QString::number(from.x() - 100), QString::number(from.y() + 50),
                                          "mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"}),
              0);
    const QRect moved = before.translated(-300, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->geometry() == moved; }, 5000)) << panel->geometry().x() << "," << panel->geometry().y();

    session().setTakePanelGroupID(std::nullopt);
    ASSERT_TRUE(waitShown(false));
    session().showTakePanel();
    ASSERT_TRUE(waitShown(true));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    ASSERT_TRUE(windowManagerCaughtUp()); // the window manager's own placing, if any, has arrived
    EXPECT_EQ(panel->geometry(), moved);
}

} // namespace
