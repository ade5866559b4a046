// The record bar: its naming group, camera menu, width rule and REC/STBY states.
#include "UI/RecBar/RecBar.h"
#include "UI/RecBar/RecBarNaming.h"
#include "UI/Common/Motion.h"
#include "UI/RecBar/RecButton.h"
#include "UI/Shell/TakekeeperCommands.h"
#include "UI/UiFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <optional>

namespace {

// A picture of widget for a person to look at, only when asked for one (TK_SCREENSHOT_DIR names the folder).
void saveShot(QWidget* widget, const char* name)
{
    // With the variable unset or empty nothing is grabbed or written, so an ordinary run leaves no
    // pictures behind. The result of the save is not looked at, so it cannot fail a test.
    if (const QString shots = qEnvironmentVariable("TK_SCREENSHOT_DIR"); !shots.isEmpty()) {
        widget->grab().save(QDir(shots).filePath(QString::fromLatin1(name)));
    }
}

using RecBarNaming::Field;

// A step keeps at least the number of characters the text had: "007" becomes "008" and "10"
// becomes "09", while "9" grows to "10". A sign counts towards that width, so "+3" gives "04", and
// "-5" plus one is -4, held at zero and padded to "00".
TEST(RecBarNaming, CutSteppingKeepsThePaddingAndNeverGoesBelowZero)
{
    struct Row {
        const char* text;
        int delta;
        // An empty optional means the text is no number and there is nothing to step to. That
        // differs from "0" stepped down, which is a valid result that stays "0".
        std::optional<QString> expected;
    };
    // The refused texts are letters after digits, a space inside or in front, nothing at all, a
    // number too large for the integer, and a digit outside ASCII.
    const Row rows[] = {
        {"007", +1, QStringLiteral("008")}, {"9", +1, QStringLiteral("10")},   {"10", -1, QStringLiteral("09")},
        {"0", -1, QStringLiteral("0")},     {"+3", +1, QStringLiteral("04")},  {"-5", +1, QStringLiteral("00")},
        {"1", +1, QStringLiteral("2")},     {"12A", +1, std::nullopt},         {"1 2", +1, std::nullopt},
        {"", +1, std::nullopt},             {" 7", +1, std::nullopt},          {"99999999999999999999", +1, std::nullopt},
        {"٣", +1, std::nullopt},
    };
    for (const Row& row : rows) {
        // The text goes through UTF-8 because one row holds a digit that is not ASCII.
        EXPECT_EQ(RecBarNaming::stepped(QString::fromUtf8(row.text), row.delta), row.expected) << row.text;
    }
}

// One differing text is enough to give the empty result. An empty list gives the same, so a caller
// cannot tell "no cameras" from "cameras that disagree" by this result.
TEST(RecBarNaming, CommonTextIsTheOneAllShareElseEmpty)
{
    EXPECT_EQ(RecBarNaming::common({"12", "12", "12"}), "12");
    EXPECT_EQ(RecBarNaming::common({"12", "12", "13"}), "");
    EXPECT_EQ(RecBarNaming::common({}), "");
}

// The index counts from zero but the fallback label counts from one, so a nameless camera at index
// 1 reads "CAM 2". A total of zero shows a dash instead of "0/0".
TEST(RecBar, CameraCountAndLabels)
{
    EXPECT_EQ(RecBar::cameraCount(0, 0), "—");
    EXPECT_EQ(RecBar::cameraCount(2, 3), "2/3");
    EXPECT_EQ(RecBar::camLabel("A", 0), "CAM A");
    EXPECT_EQ(RecBar::camLabel("", 0), "CAM 1");
    EXPECT_EQ(RecBar::camLabel("", 1), "CAM 2");
}

// A recording count above zero wins over the signal flag: (2, true) is recording, not signal. The
// flag decides only between signal and idle once the count is zero.
TEST(RecButton, StateAndBlink)
{
    EXPECT_EQ(RecButton::stateOf(1, false), RecButton::State::recording);
    EXPECT_EQ(RecButton::stateOf(2, true), RecButton::State::recording);
    EXPECT_EQ(RecButton::stateOf(0, true), RecButton::State::signal);
    EXPECT_EQ(RecButton::stateOf(0, false), RecButton::State::idle);
    // The dot depends only on the time passed in, so fixed instants test it without waiting. It is
    // lit for the first 750 ms of each 1500 ms: 749 is lit, 750 is dark, and 1500 starts the next
    // lit half.
    const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    EXPECT_TRUE(RecButton::dotLitAt(epoch));
    EXPECT_TRUE(RecButton::dotLitAt(epoch.addMSecs(749)));
    EXPECT_FALSE(RecButton::dotLitAt(epoch.addMSecs(750)));
    EXPECT_TRUE(RecButton::dotLitAt(epoch.addMSecs(1500)));
}

// The fixture has its own suite name because GoogleTest does not allow TEST and TEST_F in one
// suite, and RecBar is already used with plain TEST above.
class RecBarTest : public UiFixture {};

TEST_F(RecBarTest, TheSyncShowsWhatAllCamerasShareAndReturnAppliesEveryText)
{
    CaptureSession& s = sessionWithCameras(3);
    // The scenes disagree while cut and season agree, so one sync shows both outcomes: an empty
    // scene field beside a filled cut and season.
    s.channels()[0]->setScene("12");
    s.channels()[1]->setScene("12");
    s.channels()[2]->setScene("13");
    for (const auto& c : s.channels()) {
        c->setCut("007");
        c->setSeason("01");
    }
    RecBar bar(&s, nullptr);
    RecBarNamingGroup& group = *bar.namingGroup();
    group.syncGlobalNaming();
    EXPECT_EQ(group.text(Field::scene), "");
    EXPECT_EQ(group.text(Field::cut), "007");
    EXPECT_EQ(group.text(Field::season), "01");

    // Typing alone changes no camera; Return in SE writes every text, the empty scene too.
    QTest::keyClicks(group.field(Field::episode), "3");
    EXPECT_EQ(s.channels()[0]->episode(), "");
    // Return is pressed in a field other than the one typed in. The episode arrives only if
    // submitting one field carries the texts of the others with it.
    QTest::keyClick(group.field(Field::season), Qt::Key_Return);
    for (const auto& c : s.channels()) {
        // The blank that stood for differing scenes is written as a real value, so 12, 12 and 13
        // all end up empty.
        EXPECT_EQ(c->scene(), "");
        EXPECT_EQ(c->episode(), "3");
        EXPECT_EQ(c->cut(), "007");
    }

    // A step writes the stepped cut into every camera; a cut that is no number does not step.
    group.stepCut(+1);
    for (const auto& c : s.channels()) {
        EXPECT_EQ(c->cut(), "008");
    }
    // Setting the text alone does not reach the cameras: they still hold "008" from the step
    // before, and the refused step leaves both the field and the cameras as they are.
    group.setText(Field::cut, "12A");
    group.stepCut(+1);
    EXPECT_EQ(group.text(Field::cut), "12A");
    EXPECT_EQ(s.channels()[0]->cut(), "008");

    // The session's naming revision reads the cameras again.
    s.channels()[0]->setScene("40");
    s.channels()[1]->setScene("40");
    s.channels()[2]->setScene("40");
    // No sync is called here. The changed revision alone has to bring the scene into the group,
    // and "40" can show because all three cameras now agree on it.
    s.setNamingRevision(s.namingRevision() + 1);
    EXPECT_EQ(group.text(Field::scene), "40");
}

TEST_F(RecBarTest, FpsReturnTurnsTheSwitchOnOnlyForAText)
{
    CaptureSession& s = sessionWithCameras(2);
    RecBar bar(&s, nullptr);
    RecBarNamingGroup& group = *bar.namingGroup();
    // A space and a tab count as no text, so submitting them must leave the session's fps switch
    // off.
    group.setText(Field::fps, " \t ");
    group.submit(Field::fps);
    EXPECT_FALSE(s.isGlobalFps());
    // A real text turns on the session's switch and gives each camera both the text and its own
    // flag for putting it in the name.
    group.setText(Field::fps, "24");
    group.submit(Field::fps);
    EXPECT_TRUE(s.isGlobalFps());
    for (const auto& c : s.channels()) {
        EXPECT_TRUE(c->includeFpsInName());
        EXPECT_EQ(c->fps(), "24");
    }
}

TEST_F(RecBarTest, TheTestChipAndAStepResetEveryTestCounter)
{
    CaptureSession& s = sessionWithCameras(2);
    RecBar bar(&s, nullptr);
    RecBarNamingGroup& group = *bar.namingGroup();
    group.setText(Field::cut, "3");
    // The counters start at 5 so that the reset to 1 can be seen; a counter already at 1 would
    // pass without any reset.
    for (const auto& c : s.channels()) {
        c->setTestTakeCounter(5);
    }
    // The group's actions are reached by position: index 1 switches TEST and index 2, used further
    // down, switches fps. A new order in the group would make this test press the wrong key.
    group.actions()[1]->trigger(); // Ctrl+Shift+T
    EXPECT_TRUE(s.isGlobalTest());
    for (const auto& c : s.channels()) {
        EXPECT_TRUE(c->includeTestInName());
        EXPECT_EQ(c->testTakeCounter(), 1);
        // The counter is moved off 1 again, so the cut step below has to do its own reset and
        // cannot pass on the one the TEST action made.
        c->setTestTakeCounter(4);
    }
    group.stepCut(+1);
    for (const auto& c : s.channels()) {
        EXPECT_EQ(c->testTakeCounter(), 1);
        EXPECT_EQ(c->cut(), "4");
    }
    // With global naming off the TEST and fps keys act on nothing.
    s.setIsGlobalNaming(false);
    // TEST is on and fps is off at this point. If either action still worked it would flip its
    // flag, so finding both unchanged proves that neither acted.
    group.actions()[1]->trigger();
    group.actions()[2]->trigger();
    EXPECT_TRUE(s.isGlobalTest());
    EXPECT_FALSE(s.isGlobalFps());
}

TEST_F(RecBarTest, LabelsShowFrom1110PixelsAndTheLastShownCameraStaysShown)
{
    CaptureSession& s = sessionWithCameras(3);
    QWidget window;
    // The bar is a plain child with no layout around it, so the widths set below stay exactly as
    // given. The window owns it and deletes it.
    auto* bar = new RecBar(&s, nullptr, &window);
    window.resize(1400, 100);
    window.show();
    // The label rule is tested one pixel to each side of its limit, then at 900 to show that a
    // wide bar turns narrow again.
    bar->resize(1109, RecBar::kHeight);
    EXPECT_FALSE(bar->namingGroup()->isWide());
    bar->resize(1110, RecBar::kHeight);
    EXPECT_TRUE(bar->namingGroup()->isWide());
    bar->resize(900, RecBar::kHeight);
    EXPECT_FALSE(bar->namingGroup()->isWide());

    EXPECT_EQ(bar->cameraCountText(), "3/3");
    // Visibility is changed on the session, not through the bar, so the count text has to follow
    // the session by itself.
    s.setVisibility(false, s.channels()[0]->id);
    EXPECT_EQ(bar->cameraCountText(), "2/3");
    s.setVisibility(false, s.channels()[1]->id);
    // The menu is built without a parent, so the caller owns it and the smart pointer deletes it.
    std::unique_ptr<QMenu> menu(bar->buildCameraMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 3);
    // The entry shows the camera's own name and not its place in the list: the third entry reads
    // "CAM B", where a number would have been "CAM 3".
    EXPECT_EQ(menu->actions()[2]->text(), "CAM B");
    EXPECT_TRUE(menu->actions()[2]->isChecked());
    menu->actions()[2]->setChecked(false); // refused: the last shown camera
    EXPECT_TRUE(s.visibleChannelIDs().contains(s.channels()[2]->id));
    EXPECT_EQ(bar->cameraCountText(), "1/3");
}

// An empty session still gets a menu with one entry, disabled so that it cannot be chosen. The
// count text is the dash that cameraCount gives for a total of zero.
TEST_F(RecBarTest, WithoutCamerasTheMenuSaysSoAndTheButtonIsIdle)
{
    CaptureSession& s = session();
    RecBar bar(&s, nullptr);
    EXPECT_EQ(bar.cameraCountText(), "—");
    std::unique_ptr<QMenu> menu(bar.buildCameraMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "카메라 없음");
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_EQ(bar.recButton()->state(), RecButton::State::idle);
    // The count is set directly, without a device. The button's state has to follow the session's
    // number alone.
    s.setRecordingCount(1);
    EXPECT_EQ(bar.recButton()->state(), RecButton::State::recording);
    // The count goes back to zero so that the session does not end the test claiming a recording
    // that never ran.
    s.setRecordingCount(0);
}

TEST_F(RecBarTest, ShiftCtrlRTogglesAutoRecordTwiceBackToItsValue)
{
    CaptureSession& s = sessionWithCameras(1);
    QMainWindow window;
    auto* bar = new RecBar(&s, nullptr, &window);
    window.setCentralWidget(bar);
    window.show();
    // Qt's shortcuts need a shown window, so the keys wait until it is exposed. They are sent to
    // the window and not to the bar, which shows that the shortcut works without the bar having
    // the focus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The starting value is read, not assumed, so the test holds whatever the default is.
    const bool before = s.isAutoTrigger();
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(s.isAutoTrigger(), !before);
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(s.isAutoTrigger(), before);
}

TEST_F(RecBarTest, WithGlobalNamingOffTheChipKeepsItsSizeAndTheBackgroundOnlyEndsEditing)
{
    CaptureSession& s = sessionWithCameras(2);
    QMainWindow window;
    auto* bar = new RecBar(&s, nullptr, &window);
    window.setCentralWidget(bar);
    window.resize(1366, RecBar::kHeight);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    RecBarNamingGroup* group = bar->namingGroup();
    QWidget* chip = group->chip();

    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(s.isGlobalNaming()) << "the switch changes at once";
    // Jumping the animation to its end replaces waiting for it. The hidden row and the chip's
    // final size are only reached there.
    group->motion()->setCurrentTime(group->motion()->duration()); // the motion at its end
    pumpFor(10);
    EXPECT_FALSE(group->row()->isVisible());
    EXPECT_EQ(chip->size(), chip->sizeHint()) << "the chip does not stretch over the empty slot";
    EXPECT_EQ(chip->mapTo(bar, QPoint(0, 0)).x(), 8);

    // A click on the empty bar beside it ends nothing but editing: global naming stays off.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 4, RecBar::kHeight / 2));
    EXPECT_FALSE(s.isGlobalNaming());
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_TRUE(s.isGlobalNaming()) << "the chip itself still switches";
}

TEST_F(RecBarTest, GlobalNamingSpringsOpenAndShutWhileTheSwitchChangesAtOnce)
{
    CaptureSession& s = sessionWithCameras(2);
    QMainWindow window;
    auto* bar = new RecBar(&s, nullptr, &window);
    window.setCentralWidget(bar);
    window.resize(1366, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    RecBarNamingGroup* group = bar->namingGroup();
    QVariantAnimation* motion = group->motion();
    ASSERT_TRUE(s.isGlobalNaming());
    const int fullWidth = group->row()->width();
    // The row needs a real width to begin with, or the narrowing checked below would prove
    // nothing.
    ASSERT_GT(fullWidth, 200);

    // Shut: the session says off before anything has moved; the row narrows to nothing, then goes.
    s.setIsGlobalNaming(false);
    EXPECT_FALSE(s.isGlobalNaming());
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
    motion->pause(); // the test steps the motion's clock itself
    EXPECT_EQ(motion->duration(), Motion::springDurationMs<RecBarNamingGroup::kSpringResponseMs>());
    QList<double> path;
    QList<int> widths;
    // With the clock paused and set by hand, the same moments are sampled on every machine. The
    // steps are 50 ms, so index 2 in both lists is the state at 100 ms. The short pump lets the
    // layout take up each new width before it is read.
    for (int t = 0; t <= motion->duration(); t += 50) {
        motion->setCurrentTime(t);
        pumpFor(1);
        path << group->reveal();
        widths << group->row()->width();
        if (t == 100)
            saveShot(bar, "rec-bar-spring-shut-100ms.png");
    }
    EXPECT_DOUBLE_EQ(path.first(), 1.0);
    EXPECT_LT(path[2], 0.6) << "a 0.25 s spring has moved most of the way after 0.1 s";
    EXPECT_LT(*std::min_element(path.begin(), path.end()), 0.0) << "an underdamped spring overshoots";
    EXPECT_GT(*std::min_element(path.begin(), path.end()), -0.1) << "by little (damping 0.75)";
    EXPECT_LT(widths[2], fullWidth);
    // The loop stops short of the end when the duration is no multiple of 50, so the last moment
    // is set separately.
    motion->setCurrentTime(motion->duration());
    pumpFor(1);
    EXPECT_FALSE(group->row()->isVisible());
    // The comparison is exact: at its end the motion must land on the target itself, not on the
    // spring's last value near it.
    EXPECT_EQ(group->reveal(), 0.0);

    // Open again, and the window hidden half-way: the motion stops where the switch stands.
    s.setIsGlobalNaming(true);
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
    motion->pause();
    motion->setCurrentTime(60);
    pumpFor(1);
    saveShot(bar, "rec-bar-spring-open-60ms.png");
    EXPECT_TRUE(group->row()->isVisible());
    EXPECT_GT(group->reveal(), 0.0);
    EXPECT_LT(group->reveal(), 1.0);
    window.hide();
    // The animation was only paused by the test, so hiding the window has to stop it outright and
    // put the reveal on its end value.
    EXPECT_EQ(motion->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(group->reveal(), 1.0);
    // Switched while nobody sees it: no motion at all.
    s.setIsGlobalNaming(false);
    EXPECT_EQ(motion->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(group->reveal(), 0.0);
    // The switch goes back to the value the test started with.
    s.setIsGlobalNaming(true);
}

TEST_F(RecBarTest, WithThePopoverOpenTheRecordKeyAndRecActAtOnce)
{
    CaptureSession& s = sessionWithCameras(1);
    QMainWindow window;
    auto* commands = new TakekeeperCommands(&s, &window);
    // The bar gets the same action that the command's key triggers. One spy on it therefore counts
    // recordings from the keyboard and from the button together.
    auto* bar = new RecBar(&s, commands->recordAllAction(), &window);
    window.setCentralWidget(bar);
    window.resize(1366, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy records(commands->recordAllAction(), &QAction::triggered);

    bar->setSettingsShown(true);
    // While a popup is open Qt hands it the keyboard and the mouse. The test therefore sends its
    // keys and clicks to the popover, as the platform would, and not to the bar beneath.
    QWidget* popover = QApplication::activePopupWidget();
    ASSERT_NE(popover, nullptr);
    QTest::keyClick(popover, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(records.count(), 1) << "Ctrl+R records while the popover has the keyboard";
    const bool autoBefore = s.isAutoTrigger();
    QTest::keyClick(popover, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(s.isAutoTrigger(), !autoBefore) << "and Shift+Ctrl+R switches auto-record";

    // A press on REC outside the popover records once and closes the popover.
    const QPoint rec = bar->recButton()->mapToGlobal(bar->recButton()->rect().center());
    // The position lies outside the popover's own rectangle, which is how a popup receives a press
    // made elsewhere. The popover side has to recognise the REC button under it.
    QTest::mouseClick(popover, Qt::LeftButton, {}, popover->mapFromGlobal(rec));
    pumpFor(20);
    // The count rises by exactly one: the press that closes the popover must not reach the button
    // a second time.
    EXPECT_EQ(records.count(), 2);
    EXPECT_FALSE(bar->isSettingsShown());
    // Closed, the button records as ever: one press, one take.
    QTest::mouseClick(bar->recButton(), Qt::LeftButton);
    EXPECT_EQ(records.count(), 3);
    // The triggers above may have started recordings, so they are stopped before the session goes
    // away.
    s.stopAllRecording();
}


TEST_F(RecBarTest, OnANarrowWindowAPressInsideThePopoverOverRecIsThePopoversOwn)
{
    CaptureSession& s = sessionWithCameras(1);
    QMainWindow window;
    auto* commands = new TakekeeperCommands(&s, &window);
    auto* bar = new RecBar(&s, commands->recordAllAction(), &window);
    // A naming-format editor as wide as the real one: on a 960-pixel window it reaches over the circle.
    bar->setSettingsViewFactory([](QWidget* parent) {
        auto* content = new QWidget(parent);
        content->setMinimumSize(700, 200);
        return content;
    });
    window.setCentralWidget(bar);
    window.resize(960, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy records(commands->recordAllAction(), &QAction::triggered);
    RecButton* rec = bar->recButton();

    bar->setSettingsShown(true);
    QWidget* popover = QApplication::activePopupWidget();
    ASSERT_NE(popover, nullptr);
    // The popover's own blank margin where it covers the top of the circle.
    const QRect shown(popover->mapToGlobal(QPoint(0, 0)), popover->size());
    const int x = rec->mapToGlobal(rec->rect().center()).x();
    std::optional<QPoint> blank;
    // The search climbs from the popover's lower edge through nine pixel rows, on the vertical
    // line through the circle's centre, and keeps the first point that the button would count as a
    // hit.
    for (int y = shown.bottom() - 1; y > shown.bottom() - 10 && !blank; --y) {
        if (rec->hitButton(rec->mapFromGlobal(QPoint(x, y))))
            blank = QPoint(x, y);
    }
    ASSERT_TRUE(blank) << "the popover does not cover the circle";
    // With no child widget at that point, the press goes to the popover itself. A control there
    // would take the press and the test would show nothing about the margin.
    ASSERT_EQ(popover->childAt(popover->mapFromGlobal(*blank)), nullptr) << "not the popover's blank area";

    QTest::mouseClick(popover, Qt::LeftButton, {}, popover->mapFromGlobal(*blank));
    pumpFor(20);
    EXPECT_EQ(records.count(), 0) << "a press inside the popover recorded";
    EXPECT_TRUE(bar->isSettingsShown());

    // Outside the popover, on the part of the circle it leaves free, the press records once and closes it.
    const QPoint freeOnCircle = rec->mapToGlobal(rec->rect().center()) + QPoint(0, 12);
    ASSERT_FALSE(shown.contains(freeOnCircle));
    ASSERT_TRUE(rec->hitButton(rec->mapFromGlobal(freeOnCircle)));
    QTest::mouseClick(popover, Qt::LeftButton, {}, popover->mapFromGlobal(freeOnCircle));
    pumpFor(20);
    EXPECT_EQ(records.count(), 1);
    EXPECT_FALSE(bar->isSettingsShown());
    s.stopAllRecording();
}


TEST_F(RecBarTest, OnANarrowWindowEveryWheelTurnScrollsTheNamingRowSideways)
{
    CaptureSession& s = sessionWithCameras(2);
    ASSERT_TRUE(s.isGlobalNaming());
    QMainWindow window;
    auto* bar = new RecBar(&s, nullptr, &window);
    window.setCentralWidget(bar);
    window.resize(900, RecBar::kHeight);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    RecBarNamingGroup* group = bar->namingGroup();
    // The reveal is put at its end so that the row has its final width before its scroll range is
    // read.
    group->motion()->setCurrentTime(group->motion()->duration());
    pumpFor(10);
    auto* row = qobject_cast<QScrollArea*>(group->row());
    ASSERT_NE(row, nullptr);
    QScrollBar* sideways = row->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0) << "the row fits: nothing to scroll";
    // The turns are sent to a text field inside the row, because that is what usually lies under
    // the pointer there.
    QLineEdit* over = group->field(Field::scene);
    ASSERT_TRUE(over->isVisible());

    const struct {
        const char* name;
        QPoint angle; // one notch away from the row's start: down, or right
        Qt::KeyboardModifiers modifiers;
    } turns[] = {
        {"vertical", {0, -120}, Qt::NoModifier},
        {"vertical with Shift", {0, -120}, Qt::ShiftModifier},
        {"horizontal", {-120, 0}, Qt::NoModifier},
    };
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.name);
        // A direction of -1 negates the angle, so {0, -120} becomes {0, 120}, a turn up.
        for (const int direction : {1, -1}) {
            // Each turn starts at the end it moves away from. From the other end the bar could not
            // move further and even a working turn would look dead.
            sideways->setValue(direction > 0 ? sideways->minimum() : sideways->maximum());
            const int before = sideways->value();
            const QPointF at = QRectF(over->rect()).center();
            QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), turn.angle * direction, Qt::NoButton, turn.modifiers,
                              Qt::NoScrollPhase, false);
            // As from the window system: what the field leaves goes on to the row.
            QSpontaneKeyEvent::setSpontaneous(&wheel);
            qApp->notify(over, &wheel);
            if (direction > 0) {
                EXPECT_GT(sideways->value(), before) << "a turn down or right did not scroll the row on";
                if (turn.modifiers == Qt::NoModifier && turn.angle.x() == 0)
                    saveShot(bar, "rec-bar-900-row-wheeled.png");
            } else {
                EXPECT_LT(sideways->value(), before) << "a turn up or left did not scroll the row back";
            }
        }
    }
}

} // namespace
