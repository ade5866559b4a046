// The multiview: grid geometry, the content it chooses, and every row of the key map.
#include "UI/Multiview/MultiviewView.h"

#include "UI/Multiview/ChannelTile.h"
#include "UI/Multiview/PreviewLayerView.h"
#include "UI/Multiview/WaitingView.h"
#include "UI/UiFixture.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

// The expected numbers follow from gaps of 4 between and around the tiles and 30 of height per
// tile beyond its picture. The picture height is the smaller of what width and height allow: four
// tiles in 1280×720 get (720 - 2 * 30 - 12) / 2 = 324 by height, against 356.625 by width.
TEST(GridGeometry, TileFramesForOneToFourTilesAtTwoSizes)
{
    struct Row {
        const char* name;
        QSizeF area;
        int n;
        int columns, rows;
        qreal v;
        // For three tiles the last one sits under the first, not centred in its row: {62, 362} has
        // the same x as {62, 4}.
        QList<QPointF> origins; // of the tiles, row by row
    };
    // The 12 is three gaps of 4: left edge, middle and right edge.
    const qreal v2 = (1280.0 - 12) / 2 * 9 / 16; // 356.625: two side by side are width-bound
    const qreal w2 = 16 * v2 / 9;                // 634
    // The 38 taken from the height of a single row is 30 of tile beyond the picture plus a gap of
    // 4 above and below. Whatever height is left over is halved, which centres the grid: for two
    // tiles in 900×560, (560 - 249.75 - 38) / 2 + 4 = 140.125.
    const Row rows[] = {
        {"1280×720, one", {1280, 720}, 1, 1, 1, 682, {{(1280 - 16.0 * 682 / 9) / 2, 4}}},
        {"1280×720, two", {1280, 720}, 2, 2, 1, v2, {{4, (720 - v2 - 38) / 2 + 4}, {8 + w2, (720 - v2 - 38) / 2 + 4}}},
        {"1280×720, three", {1280, 720}, 3, 2, 2, 324, {{62, 4}, {642, 4}, {62, 362}}},
        {"1280×720, four", {1280, 720}, 4, 2, 2, 324, {{62, 4}, {642, 4}, {62, 362}, {642, 362}}},
        {"900×560, one", {900, 560}, 1, 1, 1, 501.75, {{4, (560 - 501.75 - 38) / 2 + 4}}},
        {"900×560, two", {900, 560}, 2, 2, 1, 249.75, {{4, 140.125}, {452, 140.125}}},
        {"900×560, three", {900, 560}, 3, 2, 2, 244,
         {{(900 - 2 * 16 * 244 / 9.0 - 12) / 2 + 4, 4},
          {(900 - 2 * 16 * 244 / 9.0 - 12) / 2 + 8 + 16 * 244 / 9.0, 4},
          {(900 - 2 * 16 * 244 / 9.0 - 12) / 2 + 4, 282}}},
        {"900×560, four", {900, 560}, 4, 2, 2, 244,
         {{(900 - 2 * 16 * 244 / 9.0 - 12) / 2 + 4, 4},
          {(900 - 2 * 16 * 244 / 9.0 - 12) / 2 + 8 + 16 * 244 / 9.0, 4},
          {(900 - 2 * 16 * 244 / 9.0 - 12) / 2 + 4, 282},
          {(900 - 2 * 16 * 244 / 9.0 - 12) / 2 + 8 + 16 * 244 / 9.0, 282}}},
    };
    for (const Row& row : rows) {
        const GridGeometry g = GridGeometry::of(row.area, row.n);
        EXPECT_EQ(g.columns, row.columns) << row.name;
        EXPECT_EQ(g.rows, row.rows) << row.name;
        // Widths are multiples of a ninth, so the comparison allows for rounding in floating
        // point.
        EXPECT_NEAR(g.videoHeight, row.v, 1e-9) << row.name;
        EXPECT_NEAR(g.videoWidth, 16 * row.v / 9, 1e-9) << row.name;
        // Stops here on a wrong count, because the loop below indexes the tiles by row.n.
        ASSERT_EQ(g.tiles.size(), row.n) << row.name;
        for (int i = 0; i < row.n; ++i) {
            EXPECT_NEAR(g.tiles[i].x(), row.origins[i].x(), 1e-9) << row.name << " tile " << i;
            EXPECT_NEAR(g.tiles[i].y(), row.origins[i].y(), 1e-9) << row.name << " tile " << i;
            EXPECT_NEAR(g.tiles[i].height(), row.v + 30, 1e-9) << row.name;
        }
        EXPECT_NEAR(g.grid.center().x(), row.area.width() / 2, 1e-9) << row.name;
        EXPECT_NEAR(g.grid.center().y(), row.area.height() / 2, 1e-9) << row.name;
    }
    // The worked example: four tiles in 1280×720 are 576 wide with a picture 324 high.
    EXPECT_EQ(GridGeometry::of({1280, 720}, 4).videoWidth, 576);
}

// Four tiles in 10×40 leave (40 - 72) / 2 = -16 for a picture, so its height must be held at 0.
// The tiles themselves still exist, so code that indexes them by position keeps working; only n =
// 0 gives an empty list.
TEST(GridGeometry, TooSmallOrEmptyGivesNoNegativeSizes)
{
    const GridGeometry tiny = GridGeometry::of({10, 40}, 4);
    EXPECT_EQ(tiny.videoHeight, 0);
    EXPECT_EQ(tiny.tiles.size(), 4);
    EXPECT_TRUE(GridGeometry::of({1280, 720}, 0).tiles.isEmpty());
}

class MultiviewViewTest : public UiFixture {
protected:
    // The text comes before the modifiers here, though MultiviewKey is filled in the order key,
    // modifiers, text. Keys that type nothing, such as Escape and the arrows, leave the text
    // empty.
    static MultiviewKey key(int k, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        return {k, mods, text};
    }
};

TEST_F(MultiviewViewTest, ShowsTheFocusedTileTheGridOrTheWaitingScreen)
{
    CaptureSession& s = sessionWithCameras(3);
    MultiviewView view(s);
    view.resize(1280, 720);
    view.show();
    ASSERT_EQ(view.tiles().size(), 3);
    EXPECT_FALSE(view.tiles()[0]->isLarge());
    // The third tile of the 1280×720 table above, in whole pixels: 324 of picture plus 30 gives
    // the height of 354.
    EXPECT_EQ(view.tiles()[2]->geometry(), QRect(62, 362, 576, 354));

    // Hidden channels leave the grid; a visible set naming none of them shows them all.
    const QUuid second = s.displayOrder()[1];
    s.setVisibility(false, s.displayOrder()[0]);
    s.setVisibility(false, s.displayOrder()[2]);
    ASSERT_EQ(view.tiles().size(), 1);
    // A tile left alone by hiding the others is large too, without any focus being set.
    EXPECT_TRUE(view.tiles()[0]->isLarge());
    EXPECT_EQ(view.tiles()[0]->channel()->id, second);

    // A focused channel shows alone and large, even while hidden.
    s.setFocusedChannelID(s.displayOrder()[0]);
    ASSERT_EQ(view.tiles().size(), 1);
    EXPECT_TRUE(view.tiles()[0]->isLarge());
    EXPECT_EQ(view.tiles()[0]->channel()->id, s.displayOrder()[0]);
    // The large tile fills the view to its edges, without the gap of 4 that the grid geometry
    // leaves around a single tile.
    EXPECT_EQ(view.tiles()[0]->geometry(), view.rect());
    EXPECT_FALSE(view.waitingView());
}

TEST_F(MultiviewViewTest, DoubleClicksEnlargeATileAndReturnToTheGridInTheSameOrder)
{
    CaptureSession& s = sessionWithCameras(4);
    MultiviewView view(s);
    view.resize(1280, 720);
    view.show();
    // Copied before the clicks, so that the order after the return can be compared with it.
    const QList<QUuid> order = s.displayOrder();
    // The tile double-clicked goes away inside its own double-click: nothing may touch it afterwards.
    QTest::mouseDClick(view.tiles()[2]->picture(), Qt::LeftButton);
    EXPECT_EQ(s.focusedChannelID(), order[2]);
    ASSERT_EQ(view.tiles().size(), 1);
    EXPECT_TRUE(view.tiles()[0]->isLarge());
    // Turning the event loop gives late work aimed at the replaced tile a chance to run, so a
    // stale access would show up here.
    pumpFor(20);
    QTest::mouseDClick(view.tiles()[0]->picture(), Qt::LeftButton);
    EXPECT_FALSE(s.focusedChannelID());
    pumpFor(20);
    ASSERT_EQ(view.tiles().size(), 4);
    EXPECT_EQ(s.displayOrder(), order);
    EXPECT_EQ(view.tiles()[2]->channel()->id, order[2]);
}

TEST_F(MultiviewViewTest, WaitingScreenWhileThereIsNoChannel)
{
    CaptureSession& s = session();
    MultiviewView view(s);
    // The waiting view is dereferenced below, so the test must stop if there is none.
    ASSERT_TRUE(view.waitingView());
    EXPECT_TRUE(view.tiles().isEmpty());
    s.setMessage("캡처 장치가 없습니다.");
    EXPECT_TRUE(view.waitingView()->blocks().message);
}

// The rows share one view and session, and each starts from the focus the one before it left, so
// their order matters. The result of handleKey tells whether the key was taken; its second
// argument tells whether a text field has the keyboard.
TEST_F(MultiviewViewTest, KeyMapRows)
{
    CaptureSession& s = sessionWithCameras(3);
    for (const auto& channel : s.channels()) {
        // Known starting values for the Ctrl + arrow rows; the leading zeros of the cut show that
        // 004 steps to 005 and not to 5.
        channel->setScene("12");
        channel->setCut("004");
    }
    MultiviewView view(s);
    const QList<QUuid> order = s.displayOrder();
    using A = MultiviewView::KeyAction;

    // N opens quick naming.
    EXPECT_TRUE(view.handleKey(key(Qt::Key_N, "n"), false));
    EXPECT_TRUE(s.showQuickNaming());

    // Digits count tile positions; the focused tile's digit leaves the focus; another moves it at once.
    EXPECT_TRUE(view.handleKey(key(Qt::Key_2, "2"), false));
    EXPECT_EQ(s.focusedChannelID(), order[1]);
    EXPECT_TRUE(view.handleKey(key(Qt::Key_3, "3"), false));
    EXPECT_EQ(s.focusedChannelID(), order[2]);
    EXPECT_TRUE(view.handleKey(key(Qt::Key_3, "3"), false));
    EXPECT_FALSE(s.focusedChannelID());
    // A digit beyond the tile count passes; 0 always takes the key.
    EXPECT_FALSE(view.handleKey(key(Qt::Key_4, "4"), false));
    // Nothing is focused at this point, and the key is still taken, unlike Escape below.
    EXPECT_TRUE(view.handleKey(key(Qt::Key_0, "0"), false));
    // A keypad digit counts like the row's.
    EXPECT_TRUE(view.handleKey(key(Qt::Key_1, "1", Qt::KeypadModifier), false));
    EXPECT_EQ(s.focusedChannelID(), order[0]);
    // Escape leaves the focus, and passes when nothing is focused.
    EXPECT_TRUE(view.handleKey(key(Qt::Key_Escape), false));
    EXPECT_FALSE(s.focusedChannelID());
    EXPECT_FALSE(view.handleKey(key(Qt::Key_Escape), false));
    // Digits with a modifier and other keys pass.
    EXPECT_FALSE(view.handleKey(key(Qt::Key_1, "1", Qt::ShiftModifier), false));
    EXPECT_FALSE(view.handleKey(key(Qt::Key_A, "a"), false));

    // Ctrl + arrows step the cut and the scene; with a further modifier they pass.
    const auto first = s.channel(order[0]);
    // No channel is focused here, and the step still reaches the first one.
    EXPECT_TRUE(view.handleKey(key(Qt::Key_Right, {}, Qt::ControlModifier), false));
    EXPECT_EQ(first->cut(), "005");
    EXPECT_TRUE(view.handleKey(key(Qt::Key_Left, {}, Qt::ControlModifier), false));
    EXPECT_EQ(first->cut(), "004");
    EXPECT_TRUE(view.handleKey(key(Qt::Key_Up, {}, Qt::ControlModifier), false));
    EXPECT_EQ(first->scene(), "13");
    EXPECT_TRUE(view.handleKey(key(Qt::Key_Down, {}, Qt::ControlModifier), false));
    EXPECT_EQ(first->scene(), "12");
    EXPECT_FALSE(view.handleKey(key(Qt::Key_Right, {}, Qt::ControlModifier | Qt::ShiftModifier), false));
    EXPECT_FALSE(view.handleKey(key(Qt::Key_Right, {}, Qt::AltModifier), false));

    // While a text field has the keyboard every key passes.
    for (const MultiviewKey& k : {key(Qt::Key_N, "n"), key(Qt::Key_1, "1"), key(Qt::Key_0, "0"),
                                  key(Qt::Key_Right, {}, Qt::ControlModifier)}) {
        // A default KeyAction stands for a key that passes. The same keys were taken above with
        // false as the second argument, so the text field alone makes the difference.
        EXPECT_EQ(view.keyAction(k, true), A{}) << k.key;
    }
}

// With no channel there is no cut to step, so the arrow passes, while 0 is taken even now.
TEST_F(MultiviewViewTest, CtrlArrowsPassWithoutChannels)
{
    MultiviewView view(session());
    EXPECT_FALSE(view.handleKey(key(Qt::Key_Right, {}, Qt::ControlModifier), false));
    EXPECT_TRUE(view.handleKey(key(Qt::Key_0, "0"), false));
}

TEST_F(MultiviewViewTest, TheMapListensWhileShownAndNeverTakesKeysFromATextField)
{
    CaptureSession& s = sessionWithCameras(2);
    QWidget window;
    // The layout, field and view belong to the window on the stack, which deletes them when the
    // test ends.
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* view = new MultiviewView(s, &window);
    layout->addWidget(field);
    layout->addWidget(view, 1);
    window.resize(900, 560);
    EXPECT_FALSE(view->keyMapInstalled());
    window.show();
    window.activateWindow();
    // A widget gets keyboard focus only in an active window, so the focus steps below depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(view->keyMapInstalled());

    field->setFocus();
    QTest::keyClick(field, Qt::Key_2);
    EXPECT_EQ(field->text(), "2");
    EXPECT_FALSE(s.focusedChannelID());

    field->clearFocus();
    // The key goes to the window and not to the view, so the map must hear keys sent to other
    // widgets. The field had to give up the focus first, or the key would have passed.
    QTest::keyClick(&window, Qt::Key_2);
    EXPECT_EQ(s.focusedChannelID(), s.displayOrder()[1]);

    window.hide();
    EXPECT_FALSE(view->keyMapInstalled());
    QTest::keyClick(&window, Qt::Key_0);
    // The focus set by the 2 above must outlast a 0 sent while the window is hidden.
    EXPECT_EQ(s.focusedChannelID(), s.displayOrder()[1]);
}
