// The main window: its layout and layers, its first showing, and the live pictures of a channel.
#include "UI/Shell/MainWindow.h"

#include "App/CaptureSession.h"
#include "Platform/Settings.h"
#include "EventLoop.h"
#include "UI/Common/ManualScheduler.h"
#include "UI/Common/AppAppearance.h"
#include "UI/Shell/DiskBanner.h"
#include "UI/Shell/AboutPanel.h"
#include "UI/Shell/HelpView.h"
#include "UI/QuickNaming/QuickNamingPanel.h"
#include "UI/Settings/GeneralSettingsTab.h"
#include "UI/Settings/SettingsWindowView.h"
#include "UI/Shell/TakekeeperCommands.h"
#include "Capture/CaptureChannel.h"
#include "UI/Multiview/ChannelTile.h"
#include "UI/Multiview/MultiviewView.h"
#include "UI/Multiview/PreviewLayerView.h"
#include "UI/Shell/StatusToast.h"
#include "VirtualCardControl.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Drives a real MainWindow over a real CaptureSession whose surroundings are replaced: virtual
// capture cards, a temporary folder, a free-space figure set by the test and a hand-moved clock. A
// fixture test makes the window, shows it (which starts the session's devices), changes the
// session or the cards, and lets the event loop run through pumpUntil() or pumpFor() before it
// reads the widgets. The session must exist before the window and outlive it. The plain TEST cases
// need no session: they check the size and placement arithmetic, the About panel's width and the
// inquiry link.
constexpr qint64 kGB = 1'000'000'000;

// GoogleTest builds a new fixture for each test, so the settings, the session and the free space
// start afresh. The virtual cards live outside the object and have to be reset by hand.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The vcard functions take no context, so cards added by an earlier test would still be
        // there without this.
        vcard_reset();
        store = std::make_unique<Settings>(dir.filePath("settings.ini"));
        // Keeps recordings inside the temporary folder instead of the user's own.
        store->setValue(SettingsKey::outputFolder, dir.filePath("Takes"));
        CaptureSession::Environment env;
        env.settings = store.get();
        env.moviesFolder = dir.filePath("Videos");
        // Hands back a mere token in place of a real hold on the machine's sleep.
        env.beginSleepActivity = [](const QString&) { return std::make_shared<int>(0); };
        env.playSound = [](RecordSound) {};
        // Reads the member at each call, so a test changes freeBytes and then calls
        // checkDiskSpace() to have the new figure seen.
        env.availableBytes = [this](const QString&) { return freeBytes; };
        session = std::make_unique<CaptureSession>(env);
    }
    void TearDown() override
    {
        // The window was given a reference to the session, so it goes first; the cards are reset
        // only once the session that uses them is gone.
        window.reset();
        session.reset();
        vcard_reset();
    }

    // Returns the window still hidden, so that a test can set factories or handlers before the
    // first showing. The fixture owns it, and a second call would destroy the first window.
    MainWindow& makeWindow()
    {
        window = std::make_unique<MainWindow>(*session, clock);
        window->resize(1200, 760);
        return *window;
    }

    // Where a widget lies in the window.
    QRect inWindow(const QWidget* widget) const
    {
        return QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
    }

    // Declared first and so destroyed last: the settings file and the output folder lie in it.
    QTemporaryDir dir;
    std::unique_ptr<Settings> store;
    // Enough for no low-disk warning; the tests drop it to 10 GB to raise one.
    qint64 freeBytes = 500 * kGB;
    // Stands still until a test calls advance(), so timed hiding needs no real waiting. Declared
    // before the window, which uses it.
    ManualScheduler clock;
    std::unique_ptr<CaptureSession> session;
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, FirstShowStartsTheDevicesMakesTheTakePanelControllerOnceAndFocusesNothing)
{
    MainWindow& w = makeWindow();
    int made = 0;
    // Set before show(), because the first showing is what calls it. The counter tells a
    // controller kept from one made again.
    w.setTakePanelFactory([&](CaptureSession& s, QWidget* parent) {
        ++made;
        EXPECT_EQ(&s, session.get());
        EXPECT_EQ(parent, &w);
        return std::make_unique<QObject>();
    });
    // A text field that would otherwise hold the first focus.
    auto* field = new QLineEdit(w.recordBar());
    field->setFocus();
    EXPECT_EQ(made, 0) << "nothing before the window shows";

    w.show();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(CaptureSession::current(), session.get()) << "the session started its devices";
    // A window remembers its focus widget even while inactive, so this can be checked before
    // activateWindow(); hasFocus() below also depends on activation.
    ASSERT_TRUE(pumpUntil([&] { return w.focusWidget() == w.centralWidget(); }));
    w.activateWindow();
    pumpFor(50);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(w.focusWidget(), w.centralWidget()) << "no text field holds the keyboard focus";
    QObject* controller = w.takePanelController();
    ASSERT_NE(controller, nullptr);

    const int deviceID = vcard_add_device(R"({"name": "First Show A", "stepped": true})");
    ASSERT_GE(deviceID, 0);
    // A card plugged in after the showing becomes a channel only if the session is already
    // watching its devices.
    ASSERT_TRUE(pumpUntil([&] { return session->channels().size() == 1; }));
    // Kept so that a channel made anew by the second showing can be told from this one.
    const QUuid channelID = session->channels().first()->id;

    w.hide();
    w.show();
    EXPECT_EQ(made, 1) << "a second showing keeps the controller";
    EXPECT_EQ(w.takePanelController(), controller);
    pumpFor(50);
    ASSERT_EQ(session->channels().size(), 1);
    EXPECT_EQ(session->channels().first()->id, channelID) << "devices are not started again";
}

TEST_F(MainWindowTest, CameraAreaOverTheRecordBarWithTheToastAndTheBannerOverTheCameras)
{
    MainWindow& w = makeWindow();
    w.show();
    pumpFor(20);
    EXPECT_EQ(w.minimumSize(), QSize(900, 560));
    EXPECT_EQ(w.windowTitle(), "Takekeeper");

    const QRect bar = inWindow(w.recordBar());
    const QRect cameras = inWindow(w.cameraArea());
    EXPECT_EQ(bar.height(), 32);
    EXPECT_EQ(bar.width(), w.width());
    // QRect::bottom() is top + height - 1, the last row inside the rectangle, hence the -1 here
    // and the extra 1 in the divider check. In a window 760 high the bar covers rows 728 to 759,
    // the divider is row 727 and the cameras end at row 726.
    EXPECT_EQ(bar.bottom(), w.height() - 1);
    EXPECT_EQ(cameras.top(), w.centralWidget()->mapTo(&w, QPoint(0, 0)).y());
    EXPECT_EQ(cameras.bottom() + 1 + 1, bar.top()) << "one divider line between them";

    session->setMessage("카메라 A 녹화 파일을 저장하지 못했습니다");
    pumpFor(20);
    EXPECT_TRUE(w.toast()->isShowing());
    EXPECT_EQ(w.toast()->message(), session->message());
    const QRect toast = inWindow(w.toast());
    EXPECT_EQ(toast.left(), cameras.left() + 10);
    EXPECT_EQ(toast.bottom(), cameras.bottom() - 10);
    EXPECT_TRUE(w.toast()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Moves the clock by exactly the delay: the toast must be gone at that moment, not just after
    // it.
    clock.advance(StatusToast::kHideAfterMs);
    EXPECT_FALSE(w.toast()->isShowing());
    EXPECT_EQ(session->message(), "카메라 A 녹화 파일을 저장하지 못했습니다") << "the toast never clears the message";
    // The text equals the one already held, so a setter that skipped equal values would leave the
    // toast hidden.
    session->setMessage("카메라 A 녹화 파일을 저장하지 못했습니다"); // the same report again, later
    pumpFor(20);
    EXPECT_TRUE(w.toast()->isShowing()) << "a report said again is shown again";
    clock.advance(StatusToast::kHideAfterMs);
    EXPECT_FALSE(w.toast()->isShowing());

    EXPECT_FALSE(w.diskBanner()->isVisible());
    freeBytes = 10 * kGB;
    // Called directly, so the test waits for no periodic check.
    session->checkDiskSpace();
    // Stops the test here if there is no warning, since the optional is dereferenced below.
    ASSERT_TRUE(session->lowDiskWarning().has_value());
    pumpFor(20);
    EXPECT_TRUE(w.diskBanner()->isVisible());
    EXPECT_EQ(w.diskBanner()->text(), *session->lowDiskWarning());
    const QRect banner = inWindow(w.diskBanner());
    EXPECT_EQ(banner.top(), cameras.top() + 10);
    // Centring may be off by one pixel when the two widths differ by an odd number.
    EXPECT_NEAR(banner.center().x(), cameras.center().x(), 1);
    EXPECT_TRUE(w.diskBanner()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The layers take no clicks: a click at the banner reaches the camera area below.
    QWidget* hit = w.childAt(banner.center());
    EXPECT_TRUE(hit == w.cameraArea() || w.cameraArea()->isAncestorOf(hit));

    // Writes pictures only when the variable names a folder; an ordinary run skips this. Light is
    // put back afterwards because the appearance outlives the test.
    if (const QString shots = qEnvironmentVariable("TK_SCREENSHOT_DIR"); !shots.isEmpty()) {
        session->setMessage("카메라 B 녹화 파일을 저장하지 못했습니다: 디스크가 가득 찼습니다");
        pumpFor(300);
        w.grab().save(QDir(shots).filePath("layers-light.png"));
        Appearance::apply(AppAppearance::dark);
        pumpFor(300);
        w.grab().save(QDir(shots).filePath("layers-dark.png"));
        Appearance::apply(AppAppearance::light);
    }

    freeBytes = 500 * kGB;
    session->checkDiskSpace();
    pumpFor(20);
    EXPECT_FALSE(w.diskBanner()->isVisible());
}

TEST_F(MainWindowTest, SettingsAndHelpAreSingleWindowsAndALayerLiesBelowTheBanner)
{
    MainWindow& w = makeWindow();
    w.show();
    w.showSettings();
    QWidget* settings = w.settingsWindow();
    ASSERT_NE(settings, nullptr);
    w.showSettings();
    EXPECT_EQ(w.settingsWindow(), settings);
    w.showHelp();
    QWidget* help = w.helpWindow();
    ASSERT_NE(help, nullptr);
    w.showHelp();
    EXPECT_EQ(w.helpWindow(), help);
    EXPECT_TRUE(help->isVisible());
    // Takes the title and all label texts as a fingerprint of the page, so two help windows can be
    // compared after the first is gone.
    const auto texts = [](const QWidget* window) {
        QStringList texts = {window->windowTitle()};
        for (const QLabel* label : window->findChildren<QLabel*>()) {
            texts.append(label->text());
        }
        return texts;
    };
    const QStringList shownFirst = texts(help);
    // Two empty pages would also be equal, so the first must be shown to hold real text.
    ASSERT_GT(shownFirst.size(), 10);
    help->close();
    // The window goes through the event loop, not within close(), so it is awaited. The old
    // pointer is not used from here on.
    ASSERT_TRUE(pumpUntil([&] { return w.helpWindow() == nullptr; }, 10000)) << "a closed help window goes";
    w.showHelp();
    HelpView* again = w.helpWindow();
    ASSERT_NE(again, nullptr) << "a closed help window opens again";
    EXPECT_TRUE(pumpUntil([&] { return again->isVisible(); }, 10000)) << "and shows";
    EXPECT_EQ(texts(again), shownFirst) << "the same page";

    freeBytes = 10 * kGB;
    session->checkDiskSpace();
    // Made without a parent: addCameraLayer() places it among the window's layers, over the whole
    // camera area.
    auto* panel = new QWidget;
    w.addCameraLayer(panel);
    pumpFor(20);
    EXPECT_EQ(inWindow(panel), inWindow(w.cameraArea()));
    const QPoint bannerCentre = w.diskBanner()->mapTo(&w, w.diskBanner()->rect().center());
    EXPECT_EQ(w.childAt(bannerCentre), panel) << "the banner takes no clicks; the layer below it does";
    const QWidget* bannerLayer = w.diskBanner()->parentWidget();
    // Qt paints siblings in the order of their parent's child list, later ones on top, so a higher
    // index means drawn above.
    const QObjectList order = bannerLayer->parentWidget()->children();
    EXPECT_GT(order.indexOf(bannerLayer), order.indexOf(panel)) << "the banner is drawn above the layer";
    // The quick-naming backdrop raises itself as it shows; the banner stays above it, not dimmed.
    auto* quickNaming = w.findChild<QuickNamingPanel*>();
    ASSERT_NE(quickNaming, nullptr);
    session->setShowQuickNaming(true);
    ASSERT_TRUE(pumpUntil([&] { return quickNaming->isVisible(); }, 5000));
    // Read again instead of reusing the earlier list, which is a copy: raise() moves a widget to
    // the end of its parent's children.
    const QObjectList shown = bannerLayer->parentWidget()->children();
    EXPECT_GT(shown.indexOf(bannerLayer), shown.indexOf(quickNaming)) << "the banner is drawn above the backdrop";
    EXPECT_TRUE(w.diskBanner()->isVisible());
    session->setShowQuickNaming(false);
    // Every close (the close button, the window manager, File ▸ Close) takes the quit road; the window
    // stays until the road ends and allows it.
    int quitRequests = 0;
    // The handler only counts and allows nothing, so the window must still be visible after
    // close(). The quit action takes the same road and makes the count 2.
    w.setQuitRequestHandler([&] { ++quitRequests; });
    w.close();
    EXPECT_EQ(quitRequests, 1);
    EXPECT_TRUE(w.isVisible());
    w.quitAction()->trigger();
    EXPECT_EQ(quitRequests, 2);
    EXPECT_EQ(w.quitAction()->shortcut(), QKeySequence("Ctrl+Q"));
    // From here close() really closes and asks no more: the count stays at 2.
    w.allowClose();
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(quitRequests, 2);
}

TEST(MainWindowSize, TheFirstSizeFitsTheScreenWithItsFrame)
{
    const QSize minimum(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight);
    struct Row {
        const char* name;
        QRect available;
        QSize expected;
    };
    // Width and height are fitted separately: at 1366×768 the width stays 1280 and only the height
    // gives way, at 1280×720 both lose the frame allowance. Under a panel the free height counts,
    // 736 and not 768. Where screen and minimum conflict, the minimum wins.
    const Row rows[] = {
        {"1920×1080: as wanted", QRect(0, 0, 1920, 1080), MainWindow::kPreferredSize},
        {"1366×768: as high as fits", QRect(0, 0, 1366, 768), QSize(1280, 768 - MainWindow::kFrameAllowance.height())},
        {"1366×768 under a panel", QRect(0, 32, 1366, 736), QSize(1280, 736 - MainWindow::kFrameAllowance.height())},
        {"1280×720", QRect(0, 0, 1280, 720),
         QSize(1280 - MainWindow::kFrameAllowance.width(), 720 - MainWindow::kFrameAllowance.height())},
        {"800×600: never below the minimum", QRect(0, 0, 800, 600), minimum},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MainWindow::fittedSize(MainWindow::kPreferredSize, minimum, row.available), row.expected);
    }
    // A size kept from before stays when it fits, and shrinks to the screen when it does not.
    EXPECT_EQ(MainWindow::fittedSize(QSize(1000, 600), minimum, QRect(0, 0, 1366, 768)), QSize(1000, 600));
    EXPECT_EQ(MainWindow::fittedSize(QSize(1900, 1000), minimum, QRect(0, 0, 1366, 768)),
              QSize(1366 - MainWindow::kFrameAllowance.width(), 768 - MainWindow::kFrameAllowance.height()));
}

TEST(MainWindowSize, SecondaryWindowsOpenOverTheMainWindowWithTheirFrameOnScreen)
{
    const QRect laptop(0, 0, 1366, 768);
    struct Row {
        const char* name;
        QSize size;
        QRect over;
    };
    // Each main window hangs over an edge of the screen, so centring alone would not do: the first
    // two end at 10 + 768 = 778, below 768; the third reaches 1800 on the right; the last starts
    // 400 above the top.
    const Row rows[] = {
        {"settings over a centred main window", QSize(640, 474), QRect(35, 10, 1296, 768)},
        {"help, as high as the screen allows", QSize(454, 720), QRect(35, 10, 1296, 768)},
        {"over a main window near the right edge", QSize(640, 474), QRect(900, 300, 900, 600)},
        {"over a main window above the screen's top", QSize(640, 474), QRect(0, -400, 900, 600)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // placement() gives the top-left corner of the frame, not of the content, so the allowance
        // is added to the size before asking whether the screen holds it.
        const QRect frame(MainWindow::placement(row.size, row.over, laptop), row.size + MainWindow::kFrameAllowance);
        EXPECT_TRUE(laptop.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "×" << frame.height();
    }
    // The main window covers the screen exactly here, so nothing is pushed back and pure centring
    // shows. Half the framed width added to x gives the frame's centre, which should be 1366 / 2 =
    // 683; the tolerance takes up rounding.
    const QPoint centred = MainWindow::placement(QSize(400, 300), QRect(0, 0, 1366, 768), laptop);
    EXPECT_NEAR(centred.x() + (400 + MainWindow::kFrameAllowance.width()) / 2, 683, 2) << "centred over the main window";
}

TEST(AboutPanelSize, WideEnoughForItsTitle)
{
    // make() leaves the panel to the caller, so the unique_ptr deletes it at the end of the test.
    const std::unique_ptr<QMessageBox> about = AboutPanel::make(nullptr);
    about->show();
    pumpFor(20);
    EXPECT_GE(about->width(), AboutPanel::kMinimumWidth);
    // The window manager draws the real title bar in a font Qt does not know; Qt's font for its
    // own title bars serves as the measure.
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    EXPECT_GT(about->width(), title.horizontalAdvance(about->windowTitle()) + 120) << "title and frame buttons";
    about->close();
}

TEST_F(MainWindowTest, EveryMenuKeyActsFromEveryWindowOfTheApplication)
{
    MainWindow& w = makeWindow();
    w.show();
    QStringList keys;
    for (QAction* menu : w.menuBar()->actions()) {
        // A menu bar action without a menu has no entries to look through.
        if (!menu->menu())
            continue;
        for (QAction* action : menu->menu()->actions()) {
            if (action->shortcut().isEmpty())
                continue;
            keys << action->shortcut().toString();
            // Qt's default context, WindowShortcut, answers only while the action's own window is
            // active; with it the keys would be dead in the settings and help windows.
            EXPECT_EQ(action->shortcutContext(), Qt::ApplicationShortcut) << action->text().toStdString();
        }
    }
    // Names keys that must be present, since the loop above would also pass with no shortcuts at
    // all.
    for (const char* key : {"Ctrl+Q", "Ctrl+W", "Ctrl+,", "F11", "Ctrl+R"})
        EXPECT_TRUE(keys.contains(key)) << key;
}

TEST_F(MainWindowTest, TheCameraAreaShowsTheLivePicturesOfTheChannels)
{
    // Plugged in before the window exists: they become channels once the first showing starts the
    // session. Stepped cards are moved on by vcard_step().
    const int a = vcard_add_device(R"({"name": "Grid A", "camera": "A", "stepped": true})");
    const int b = vcard_add_device(R"({"name": "Grid B", "camera": "B", "stepped": true})");
    MainWindow& w = makeWindow();
    w.show();
    ASSERT_TRUE(pumpUntil([&] { return session->channels().size() == 2; }));
    MultiviewView* grid = w.cameraArea();
    // The tiles follow the channels through the event loop, so they are awaited separately.
    ASSERT_TRUE(pumpUntil([&] { return grid->tiles().size() == 2; }));
    // Two frames per camera make one shown picture each (the sink shows every second frame); the scaling
    // runs off the main thread, so step on until both tiles painted one, however loaded the machine.
    EXPECT_TRUE(pumpUntil(
        [&] {
            vcard_step(a, 2);
            vcard_step(b, 2);
            const auto tiles = grid->tiles();
            return std::all_of(tiles.begin(), tiles.end(),
                               [](ChannelTile* t) { return t->picture()->framesPainted() > 0; });
        },
        20'000));

    // Focusing a channel leaves its tile alone in the grid; clearing the focus brings both back.
    session->setFocusedChannelID(session->channels().first()->id);
    ASSERT_TRUE(pumpUntil([&] { return grid->tiles().size() == 1; }));
    session->setFocusedChannelID(std::nullopt);
    EXPECT_TRUE(pumpUntil([&] { return grid->tiles().size() == 2; }));
}


TEST_F(MainWindowTest, OpenMenusListsAndModalDialogsKeepTheirKeys)
{
    vcard_add_device(R"({"name": "Keys A", "camera": "A", "stepped": true})");
    vcard_add_device(R"({"name": "Keys B", "camera": "B", "stepped": true})");
    MainWindow& w = makeWindow();
    w.show();
    ASSERT_TRUE(pumpUntil([&] { return session->channels().size() == 2; }));
    ASSERT_TRUE(pumpUntil([&] { return w.cameraArea()->tiles().size() == 2; }));
    const QUuid a = session->channels()[0]->id;
    for (const auto& channel : session->channels())
        channel->setCut("007");
    // Watches the action across all the rows below; its count is checked once, after the loop.
    QSignalSpy recordAll(w.commands()->recordAllAction(), &QAction::triggered);
    // The key map works from the main window: "1" enlarges camera A.
    QTest::keyClick(&w, Qt::Key_1, {}, 0);
    ASSERT_EQ(session->focusedChannelID(), a);

    // The alert deletes itself on closing; a QPointer turns null then instead of dangling.
    QPointer<QMessageBox> alert;
    // Each row opens one thing and returns at once with the widget that should now own the
    // keyboard, so the loop can treat a menu, a list and a dialog alike.
    const struct {
        const char* what;
        std::function<QWidget*()> open; // what holds the keys once open
    } rows[] = {
        {"the Capture menu",
         [&]() -> QWidget* {
             // popup() returns straight away, where exec() would hold the test inside the menu's
             // own loop.
             w.commands()->captureMenu()->popup(w.mapToGlobal(QPoint(10, 10)));
             return QApplication::activePopupWidget();
         }},
        {"the settings window's threshold list",
         [&]() -> QWidget* {
             w.showSettings();
             auto* general = qobject_cast<GeneralSettingsTab*>(w.settingsWindow()->page(0));
             general->thresholdPicker()->showPopup();
             return QApplication::activePopupWidget();
         }},
        {"a modal alert",
         [&]() -> QWidget* {
             alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Takekeeper"), QStringLiteral("?"),
                                     QMessageBox::Cancel, &w);
             alert->setAttribute(Qt::WA_DeleteOnClose);
             // Names the button Escape stands for, so that Escape can dismiss the alert.
             alert->setEscapeButton(QMessageBox::Cancel);
             // Blocks the application's other windows, not just the parent; show() keeps the test
             // running meanwhile.
             alert->setWindowModality(Qt::ApplicationModal);
             alert->show();
             return QApplication::activeModalWidget();
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QPointer<QWidget> open = row.open();
        ASSERT_NE(open, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return open->isVisible(); }));
        // Sends the keys where real typing would go: to the focused child if there is one,
        // otherwise to the open widget itself.
        QWidget* keys = open->focusWidget() ? open->focusWidget() : open.data();
        // Each would change the enlarged camera or the cut, or record, if it reached the camera area or the
        // session's commands.
        QTest::keyClick(keys, Qt::Key_2, {}, 0);
        QTest::keyClick(keys, Qt::Key_1, {}, 0);
        QTest::keyClick(keys, Qt::Key_0, {}, 0);
        QTest::keyClick(keys, Qt::Key_Right, Qt::ControlModifier, 0);
        if (open == alert)
            QTest::keyClick(keys, Qt::Key_R, Qt::ControlModifier, 0);
        EXPECT_EQ(session->focusedChannelID(), a);
        // Ctrl+Right steps the cut in the main window, so a leaked key would show here as "008".
        EXPECT_EQ(session->channels()[0]->cut(), "007");
        // Escape closes what is open and nothing else.
        QTest::keyClick(open->focusWidget() ? open->focusWidget() : open.data(), Qt::Key_Escape, {}, 0);
        // A null pointer covers the alert, which is deleted on closing; the visibility check
        // covers widgets that are merely hidden.
        EXPECT_TRUE(pumpUntil([&] { return !open || !open->isVisible(); })) << "Escape did not close it";
        EXPECT_EQ(session->focusedChannelID(), a) << "Escape left the enlarged camera";
        // Escape closes only the list, so the settings window behind it must be closed before the
        // next row.
        if (w.settingsWindow())
            w.settingsWindow()->close();
    }
    EXPECT_EQ(recordAll.count(), 0);

    // With nothing open the map has its keys again.
    w.activateWindow();
    // Activation arrives through the event loop, so it is awaited before the keys are sent.
    pumpUntil([&] { return QApplication::activeWindow() == &w; });
    QTest::keyClick(&w, Qt::Key_Right, Qt::ControlModifier, 0);
    // One step from "007" gives "008"; this also shows that the presses made in the loop were not
    // just applied late.
    EXPECT_EQ(session->channels()[0]->cut(), "008");
    QTest::keyClick(&w, Qt::Key_Escape, {}, 0);
    EXPECT_FALSE(session->focusedChannelID().has_value());
}

} // namespace

TEST(MainWindowContact, InquiryLinkCarriesBothVersionsAndTheFragment)
{
    const QUrl url = MainWindow::inquiryURL("1.2", "12");
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.path(), "/takekeeper/features.html");
    EXPECT_EQ(url.query(), "app=1.2&os=12");
    EXPECT_EQ(url.fragment(), "takekeeper-inquiry");
    // An unknown version keeps its parameter with an empty value instead of dropping it.
    EXPECT_EQ(MainWindow::inquiryURL("", "12").query(), "app=&os=12") << "no version: an empty value";
    // The "&" must be escaped inside the value: left bare, it would end the value at "1.0 beta"
    // and turn "x" into a parameter of its own. Decoding the query gives the whole text back.
    EXPECT_EQ(QUrlQuery(MainWindow::inquiryURL("1.0 beta&x", "12")).queryItemValue("app", QUrl::FullyDecoded),
              "1.0 beta&x");
}
