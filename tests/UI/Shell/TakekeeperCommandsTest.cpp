// The Capture menu: labels, shortcuts and enabled states as the session changes, Ctrl+R once per press,
// and Ctrl+Backspace inside and outside a text field.
#include "UI/Multiview/ChannelTile.h"
#include "UI/Multiview/NamingFieldBox.h"
#include "UI/Multiview/TileNamingFields.h"
#include "UI/RecBar/RecBar.h"
#include "UI/RecBar/RecButton.h"
#include "UI/Shell/TakekeeperCommands.h"
#include "UI/UiFixture.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>

namespace {

QStringList titles(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        out.append(a->isSeparator() ? QStringLiteral("—") : a->text());
    }
    return out;
}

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
        bar = new RecBar(&s, commands->recordAllAction(), central);
        layout->addWidget(bar);
        window->setCentralWidget(central);
        window->resize(1000, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
    }

    // One take of camera A recorded and closed: the session's newest group.
    void recordOneTake(CaptureSession& s)
    {
        const TakeRef take = numberedTake("1", "1", "A", 1);
        s.takeStarted(take);
        s.takeFinished(take);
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
    s.channels()[1]->setCameraName("");
    makeWindow(s);
    QMenu* menu = commands->captureMenu();
    EXPECT_EQ(titles(menu), (QStringList{"크게 보기 — CAM A", "크게 보기 — CAM 2", "창 전체 화면", "—", "전체 녹화",
                                         "녹화 — CAM A", "녹화 — CAM 2", "마지막 파일 삭제", "최근 파일 보기", "—",
                                         "빠른 이름 변경…"}));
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
    recordOneTake(s);
    ASSERT_EQ(s.takeGroups().size(), 1);
    EXPECT_TRUE(item(menu, "마지막 파일 삭제")->isEnabled());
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
    EXPECT_EQ(triggered.count(), 1);
    // The bar's button is the same action.
    bar->recButton()->click();
    EXPECT_EQ(triggered.count(), 2);
}

TEST_F(TakekeeperCommandsTest, CtrlBackspaceEditsInAFieldAndDeletesTheNewestGroupOutside)
{
    CaptureSession& s = sessionWithCameras(1);
    makeWindow(s);
    recordOneTake(s);
    ASSERT_EQ(s.takeGroups().size(), 1);

    field->setFocus();
    field->setText("scene 37");
    field->setCursorPosition(5);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : field, Qt::Key_Backspace,
                    Qt::ControlModifier);
    EXPECT_EQ(field->text(), " 37");
    EXPECT_EQ(s.takeGroups().size(), 1);

    field->clearFocus();
    window->setFocus();
    QTest::keyClick(window.get(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(pumpUntil([&] { return s.takeGroups().isEmpty(); })); // once the Trash has the file
    EXPECT_EQ(trashed.size(), 1);
}

// A key held down: the press and then the presses that the window system repeats.
void holdKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers, int repeats)
{
    QTest::simulateEvent(widget, true, key, modifiers, QString(), false);
    for (int i = 0; i < repeats; ++i) {
        QTest::simulateEvent(widget, false, key, modifiers, QString(), true);
        QTest::simulateEvent(widget, true, key, modifiers, QString(), true);
    }
    QTest::simulateEvent(widget, false, key, modifiers, QString(), false);
}

QAction* actionFor(QWidget* window, const QKeySequence& keys)
{
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->shortcut() == keys) {
            return action;
        }
    }
    return nullptr;
}

TEST_F(TakekeeperCommandsTest, AHeldKeyRunsItsCommandOnce)
{
    CaptureSession& s = sessionWithCameras(2);
    makeWindow(s);
    recordOneTake(s);
    field->clearFocus();
    window->setFocus();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } held[] = {
        {Qt::Key_R, Qt::ControlModifier},                    // record all
        {Qt::Key_1, Qt::ControlModifier},                    // record one camera
        {Qt::Key_2, Qt::ControlModifier},
        {Qt::Key_I, Qt::ControlModifier},                    // recent takes
        {Qt::Key_K, Qt::ControlModifier},                    // quick naming
        {Qt::Key_Backspace, Qt::ControlModifier},            // delete the last take group
        {Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier}, // auto-record
        {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier}, // global naming
        {Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier}, // TEST in the name
        {Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier}, // frame rate in the name
    };
    for (const auto& h : held) {
        const QKeySequence keys(h.key | h.modifiers);
        SCOPED_TRACE(keys.toString().toStdString());
        QAction* action = actionFor(window.get(), keys);
        ASSERT_NE(action, nullptr);
        QSignalSpy triggered(action, &QAction::triggered);
        holdKey(window.get(), h.key, h.modifiers, 6);
        EXPECT_EQ(triggered.count(), 1);
        s.setShowQuickNaming(false);
    }
}

// A key event as X gives it: with the window system's time and the key's scan code, and not marked as a
// repeat. A press goes the way Qt sends it: offered first to the focus widget as a shortcut override, then
// to the shortcuts, and only then to the widget as a press.
void xKey(QWidget* to, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers, quint32 scanCode, ulong time)
{
    if (type == QEvent::KeyPress) {
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, scanCode, 0, 0, QString());
        override.setTimestamp(time);
        QSpontaneKeyEvent::setSpontaneous(&override);
        qApp->notify(to, &override);
        if (!override.isAccepted() && qt_sendShortcutOverrideEvent(to, time, key, modifiers)) {
            return; // a shortcut took it
        }
    }
    QKeyEvent event(type, key, modifiers, scanCode, 0, 0, QString());
    event.setTimestamp(time);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(to, &event);
}

TEST_F(TakekeeperCommandsTest, XsReleaseAndPressOfAHeldKeyRunNoCommandAndASecondPressDoes)
{
    CaptureSession& s = sessionWithCameras(2);
    makeWindow(s);
    recordOneTake(s);
    field->clearFocus();
    window->setFocus();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode; // X11 key code of the key on a PC keyboard
    } keys[] = {
        {Qt::Key_R, Qt::ControlModifier, 27},                    // record all
        {Qt::Key_1, Qt::ControlModifier, 10},                    // record one camera
        {Qt::Key_I, Qt::ControlModifier, 31},                    // recent takes
        {Qt::Key_K, Qt::ControlModifier, 45},                    // quick naming
        {Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, 27}, // auto-record
        {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, 57}, // global naming
    };
    ulong time = 1'000;
    for (const auto& k : keys) {
        const QKeySequence sequence(k.key | k.modifiers);
        SCOPED_TRACE(sequence.toString().toStdString());
        QAction* action = actionFor(window.get(), sequence);
        ASSERT_NE(action, nullptr);
        QSignalSpy triggered(action, &QAction::triggered);
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();

        xKey(to, QEvent::KeyPress, k.key, k.modifiers, k.scanCode, time += 100);
        EXPECT_EQ(triggered.count(), 1) << "the first press";
        // Held: X repeats it as a release and a press at the same moment, of the same key.
        time += 500;
        for (int i = 0; i < 6; ++i, time += 33) {
            xKey(to, QEvent::KeyRelease, k.key, k.modifiers, k.scanCode, time);
            xKey(to, QEvent::KeyPress, k.key, k.modifiers, k.scanCode, time);
        }
        EXPECT_EQ(triggered.count(), 1) << "a repeat of the held key ran the command again";
        // Let go, and pressed again a moment later: a second press, which acts.
        xKey(to, QEvent::KeyRelease, k.key, k.modifiers, k.scanCode, time += 20);
        xKey(to, QEvent::KeyPress, k.key, k.modifiers, k.scanCode, time += 150);
        EXPECT_EQ(triggered.count(), 2) << "a second press did nothing";
        xKey(to, QEvent::KeyRelease, k.key, k.modifiers, k.scanCode, time += 80);
        s.setShowQuickNaming(false);
    }
}

TEST_F(TakekeeperCommandsTest, TheSessionsKeysActOnlyFromTheSessionsWindowsAndF11FromAny)
{
    CaptureSession& s = sessionWithCameras(1);
    makeWindow(s);
    recordOneTake(s);
    ASSERT_EQ(s.takeGroups().size(), 1);
    QSignalSpy recordAll(commands->recordAllAction(), &QAction::triggered);

    // Another window in front (as the settings window): the keys there are its own.
    QWidget other;
    auto* otherField = new QLineEdit(&other);
    other.resize(300, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(commands->sessionInFront());
    QTest::keyClick(&other, Qt::Key_Backspace, Qt::ControlModifier);
    QTest::keyClick(&other, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(&other, Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(&other, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(s.takeGroups().size(), 1);
    EXPECT_EQ(recordAll.count(), 0);
    EXPECT_FALSE(s.showQuickNaming());
    // In its text field Ctrl+Backspace is the field's own.
    otherField->setFocus();
    otherField->setText("37 14");
    QTest::keyClick(otherField, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(s.takeGroups().size(), 1);
    // F11 acts on the window in front.
    QTest::keyClick(&other, Qt::Key_F11);
    EXPECT_TRUE(other.windowState() & Qt::WindowFullScreen);
    EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);

    // A window the session names its own (the take panel) drives it.
    commands->setSessionWindowTest([&](const QWidget* front) { return front == &other; });
    EXPECT_TRUE(commands->sessionInFront());
    otherField->clearFocus();
    QTest::keyClick(&other, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(recordAll.count(), 1);

    // Back in the main window every key acts again.
    commands->setSessionWindowTest({});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    field->clearFocus();
    window->setFocus();
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(recordAll.count(), 2);
    QTest::keyClick(window.get(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(pumpUntil([&] { return s.takeGroups().isEmpty(); }));
}

TEST_F(TakekeeperCommandsTest, CtrlBackspaceInAMainWindowFieldDeletesTheLineBeforeTheCaretWithOrWithoutATake)
{
    CaptureSession& s = sessionWithCameras(1);
    makeWindow(s);
    for (const bool withTake : {false, true}) {
        SCOPED_TRACE(withTake);
        if (withTake) {
            recordOneTake(s);
        }
        field->setFocus();
        field->setText("37 14");
        QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
        EXPECT_EQ(field->text(), "");
        field->setText("37 14 3");
        field->setCursorPosition(5);
        QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
        EXPECT_EQ(field->text(), " 3");
        EXPECT_EQ(s.takeGroups().size(), withTake ? 1 : 0);
        EXPECT_TRUE(trashed.isEmpty());
    }
}

// Ctrl+Backspace takes exactly what lies before the caret, or the selection, in a plain field and in a
// tile's naming field alike; at the start of the text it takes nothing.
TEST_F(TakekeeperCommandsTest, CtrlBackspaceDeletesTheTextBeforeTheCaretOrTheSelectionAndNothingAtTheStart)
{
    CaptureSession& s = sessionWithCameras(1);
    makeWindow(s);
    const auto channel = s.channels()[0];
    auto* tile = new ChannelTile(s, channel, false);
    tile->setMinimumSize(640, 300);
    window->centralWidget()->layout()->addWidget(tile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile->isVisible(); }, 5000));
    QLineEdit* scene = tile->namingFields()->field(TileNamingField::scene)->edit();

    struct Row {
        const char* name;
        int selectionStart; // -1: none
        int selectionLength;
        int caret;
        QString expected;
    };
    const Row rows[] = {
        {"caret at the start", -1, 0, 0, "37AB"},
        {"caret in the middle", -1, 0, 2, "AB"},
        {"caret at the end", -1, 0, 4, ""},
        {"a selection in the middle", 1, 2, 0, "3B"},
        {"a selection made leftwards", 3, -2, 0, "3B"},
        {"all selected", 0, 4, 0, ""},
    };
    for (QLineEdit* edit : {field, scene}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (edit == scene ? " (scene field)" : " (plain field)"));
            edit->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 5000));
            if (edit == scene) {
                channel->setScene("37AB"); // shown by the tile
            } else {
                edit->setText("37AB");
            }
            ASSERT_EQ(edit->text(), "37AB");
            if (row.selectionStart >= 0) {
                edit->setSelection(row.selectionStart, row.selectionLength);
            } else {
                edit->setCursorPosition(row.caret);
            }
            QTest::keyClick(edit, Qt::Key_Backspace, Qt::ControlModifier);
            EXPECT_EQ(edit->text(), row.expected);
            if (edit == scene) {
                EXPECT_EQ(channel->scene(), row.expected) << "the edit writes through to the channel";
            }
        }
    }
    EXPECT_TRUE(s.takeGroups().isEmpty());
}

} // namespace
