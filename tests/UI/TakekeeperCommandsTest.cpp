// The Capture menu: labels, shortcuts and enabled states as the session changes, Ctrl+R once per press,
// and Ctrl+Backspace inside and outside a text field.
#include "UI/RecBar.h"
#include "UI/RecButton.h"
#include "UI/TakekeeperCommands.h"
#include "UiFixture.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Puts the commands and the record bar into a real main window over a CaptureSession, then reads
// the menu back by its visible texts. Each window test gets its session first and then calls
// makeWindow, which leaves the widgets in the fixture for the key presses and clicks that follow.
// Takes and recording counts are set directly on the session, so no camera has to record. Entries
// are looked up again after a change, as a new label means a new title to search for.
QStringList titles(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        out.append(a->isSeparator() ? QStringLiteral("—") : a->text());
    }
    return out;
}

// The whole text must match; null means no entry has that title, which is how a test asks whether
// a label is there.
QAction* item(QMenu* menu, const QString& title)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == title) {
            return a;
        }
    }
    return nullptr;
}

TEST(TakekeeperCommands, CameraNames)
{
    EXPECT_EQ(TakekeeperCommands::camName("A", 0), "CAM A");
    // The position counts from 0 and the label from 1, so an unnamed camera at index 2 reads CAM
    // 3.
    EXPECT_EQ(TakekeeperCommands::camName("", 2), "CAM 3");
}

class TakekeeperCommandsTest : public UiFixture {
protected:
    // A main window with the menus and the record bar sharing the record-all action.
    void makeWindow(CaptureSession& s)
    {
        window = std::make_unique<QMainWindow>();
        commands = new TakekeeperCommands(&s, window.get());
        commands->install(window->menuBar());
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        field = new QLineEdit(central);
        layout->addWidget(field);
        layout->addStretch(1);
        // The bar takes the commands' own action, so the commands must exist before it.
        bar = new RecBar(&s, commands->recordAllAction(), central);
        layout->addWidget(bar);
        // The window now owns central and, through it, the field and the bar; their raw pointers
        // are good only while the window lives.
        window->setCentralWidget(central);
        window->resize(1000, 600);
        window->show();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Qt matches a window's shortcuts only while that window is active.
        window->activateWindow();
    }

    std::unique_ptr<QMainWindow> window;
    TakekeeperCommands* commands = nullptr;
    QLineEdit* field = nullptr;
    RecBar* bar = nullptr;
};

TEST_F(TakekeeperCommandsTest, WithoutCamerasOnlyFullScreenAndTheGroupItemsAct)
{
    CaptureSession& s = session();
    makeWindow(s);
    QMenu* menu = commands->captureMenu();
    // With no channels a single disabled placeholder stands where the cameras' record entries
    // would be, and no enlarge entry precedes the full screen one.
    EXPECT_EQ(titles(menu), (QStringList{"창 전체 화면", "—", "전체 녹화", "연결된 카메라 없음", "마지막 파일 삭제",
                                         "최근 파일 보기", "—", "빠른 이름 변경…"}));
    EXPECT_TRUE(item(menu, "창 전체 화면")->isEnabled());
    EXPECT_FALSE(item(menu, "전체 녹화")->isEnabled());
    EXPECT_FALSE(item(menu, "연결된 카메라 없음")->isEnabled());
    EXPECT_FALSE(item(menu, "마지막 파일 삭제")->isEnabled());
    EXPECT_FALSE(item(menu, "최근 파일 보기")->isEnabled());
    EXPECT_FALSE(item(menu, "빠른 이름 변경…")->isEnabled());
}

TEST_F(TakekeeperCommandsTest, CamerasAreListedByNameOrPositionAndFollowRenamesAndRecording)
{
    CaptureSession& s = sessionWithCameras(2);
    // An empty name makes the second camera fall back to its position, index 1 giving CAM 2.
    s.channels()[1]->setCameraName("");
    makeWindow(s);
    QMenu* menu = commands->captureMenu();
    EXPECT_EQ(titles(menu), (QStringList{"크게 보기 — CAM A", "크게 보기 — CAM 2", "창 전체 화면", "—", "전체 녹화",
                                         "녹화 — CAM A", "녹화 — CAM 2", "마지막 파일 삭제", "최근 파일 보기", "—",
                                         "빠른 이름 변경…"}));
    // The digit follows the camera's position, not its name.
    EXPECT_EQ(item(menu, "녹화 — CAM A")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_1));
    EXPECT_EQ(item(menu, "녹화 — CAM 2")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_2));
    EXPECT_EQ(item(menu, "전체 녹화")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));

    // A rename reaches the menu at once, not only when it opens.
    s.channels()[1]->setCameraName("Z");
    EXPECT_NE(item(menu, "녹화 — CAM Z"), nullptr);

    // Enlarging twice goes back to the grid.
    item(menu, "크게 보기 — CAM A")->trigger();
    EXPECT_EQ(s.focusedChannelID(), s.channels()[0]->id);
    item(menu, "크게 보기 — CAM A")->trigger();
    EXPECT_FALSE(s.focusedChannelID().has_value());

    // While recording: "stop all", and the last group cannot be deleted.
    const TakeRef take = numberedTake("1", "1", "A", 1);
    // Started and finished by hand, the take leaves one group, which the delete entry needs to be
    // enabled.
    s.takeStarted(take);
    s.takeFinished(take);
    ASSERT_EQ(s.takeGroups().size(), 1);
    EXPECT_TRUE(item(menu, "마지막 파일 삭제")->isEnabled());
    // A count above 0 changes the record-all label and blocks deleting, while the recent files
    // stay open to view.
    s.setRecordingCount(1);
    EXPECT_NE(item(menu, "전체 녹화 정지"), nullptr);
    EXPECT_FALSE(item(menu, "마지막 파일 삭제")->isEnabled());
    EXPECT_TRUE(item(menu, "최근 파일 보기")->isEnabled());
    s.setRecordingCount(0);
    EXPECT_NE(item(menu, "전체 녹화"), nullptr);
}

TEST_F(TakekeeperCommandsTest, CtrlRRunsRecordAllOncePerPressFromMenuAndBar)
{
    CaptureSession& s = sessionWithCameras(1);
    makeWindow(s);
    QSignalSpy triggered(commands->recordAllAction(), &QAction::triggered);
    field->clearFocus();
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    // Two actions with the same shortcut would be ambiguous to Qt and neither would trigger;
    // exactly 1 shows that menu and bar share one.
    EXPECT_EQ(triggered.count(), 1);
    // The bar's button is the same action.
    bar->recButton()->click();
    EXPECT_EQ(triggered.count(), 2);
}

TEST_F(TakekeeperCommandsTest, CtrlBackspaceEditsInAFieldAndDeletesTheNewestGroupOutside)
{
    CaptureSession& s = sessionWithCameras(1);
    makeWindow(s);
    const TakeRef take = numberedTake("1", "1", "A", 1);
    s.takeStarted(take);
    s.takeFinished(take);
    ASSERT_EQ(s.takeGroups().size(), 1);

    field->setFocus();
    field->setText("scene 37");
    field->setCursorPosition(5);
    // The key goes to whichever widget holds the focus, or straight to the field if the
    // application has none.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : field, Qt::Key_Backspace,
                    Qt::ControlModifier);
    // With the cursor at 5, just after "scene", the word to its left goes and the space and number
    // stay.
    EXPECT_EQ(field->text(), " 37");
    EXPECT_EQ(s.takeGroups().size(), 1);

    // With the field out of focus, the same keys reach the menu's shortcut instead of editing
    // text.
    field->clearFocus();
    window->setFocus();
    QTest::keyClick(window.get(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(s.takeGroups().isEmpty());
    EXPECT_EQ(trashed.size(), 1);
}

} // namespace
