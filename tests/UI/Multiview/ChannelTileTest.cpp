// The camera tile: which overlays show, the border's precedence, the REC blink on an injected clock,
// drops, double-clicks and the monitoring button on real channels of the virtual card.
#include "UI/Multiview/ChannelTile.h"

#include "UI/Multiview/MonitorButton.h"
#include "UI/Multiview/NamingFieldBox.h"
#include "UI/Multiview/NamingRecButton.h"
#include "UI/Multiview/PreviewLayerView.h"
#include "UI/Multiview/TileNamingFields.h"
#include "UI/Multiview/TileStrip.h"
#include "UI/UiFixture.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

namespace {

// The baseline the overlay tests start from: a named device with signal and a manual trigger, for
// which no overlay shows. Each row then changes just the facts it is about, so a difference in the
// result comes from that change.
TileFacts idle()
{
    TileFacts f;
    f.hasSignal = true;
    f.deviceName = "DeckLink Duo";
    f.triggerKind = TriggerKind::Manual;
    return f;
}

} // namespace

TEST(TileOverlays, EachOverlayShowsOnlyWhileItsConditionHolds)
{
    struct Row {
        const char* name;
        std::function<void(TileFacts&)> change;
        TileOverlays expected; // border left out here
    };
    // Builds the expected overlays from pointers to the flags that should be on. Flags not listed
    // keep their default, which has to be false for shows({}) to mean that nothing shows.
    auto shows = [](std::initializer_list<bool TileOverlays::*> members) {
        TileOverlays o;
        for (auto m : members) {
            o.*m = true;
        }
        return o;
    };
    using O = TileOverlays;
    // Several overlays need more than one fact: the status text needs the CameraFlag kind as well
    // as a text, and the clip name needs recording, a large tile and a name. The slate badge
    // depends on a slate being present, not on its content, so an empty SlateInfo is enough.
    const Row rows[] = {
        {"idle with signal, manual: nothing", [](TileFacts&) {}, shows({})},
        {"no signal: card with the device name", [](TileFacts& f) { f.hasSignal = false; },
         shows({&O::noSignalCard, &O::deviceNameRow})},
        {"no signal, nameless device: card without its name row",
         [](TileFacts& f) { f.hasSignal = false; f.deviceName.clear(); }, shows({&O::noSignalCard})},
        {"camera flag without status: bolt alone", [](TileFacts& f) { f.triggerKind = TriggerKind::CameraFlag; },
         shows({&O::triggerBadge})},
        {"camera flag with status: bolt and text",
         [](TileFacts& f) { f.triggerKind = TriggerKind::CameraFlag; f.statusText = "ARRI 플래그"; },
         shows({&O::triggerBadge, &O::triggerStatus})},
        {"another automatic kind: bolt alone even with a status",
         [](TileFacts& f) { f.triggerKind = TriggerKind::RecRun; f.statusText = "x"; }, shows({&O::triggerBadge})},
        {"manual with a status: no badge", [](TileFacts& f) { f.statusText = "x"; }, shows({})},
        {"recording in a grid: REC without the clip name",
         [](TileFacts& f) { f.isRecording = true; f.clipName = "S001_C001_T01_A"; }, shows({&O::recBadge})},
        {"recording large: REC with the clip name",
         [](TileFacts& f) { f.isRecording = true; f.large = true; f.clipName = "S001_C001_T01_A"; },
         shows({&O::recBadge, &O::clipName})},
        {"recording large without a clip name", [](TileFacts& f) { f.isRecording = true; f.large = true; },
         shows({&O::recBadge})},
        {"a slate, also after the take", [](TileFacts& f) { f.slate = SlateInfo{}; }, shows({&O::slateBadge})},
        {"recording without signal keeps the REC badge",
         [](TileFacts& f) { f.hasSignal = false; f.isRecording = true; },
         shows({&O::noSignalCard, &O::deviceNameRow, &O::recBadge})},
    };
    // The flags are compared one by one because the rows carry no expected border, and so that a
    // failure names the flag. Facts are rebuilt for each row so that no change leaks into the
    // next.
    for (const Row& row : rows) {
        TileFacts facts = idle();
        row.change(facts);
        const TileOverlays o = TileOverlays::of(facts);
        EXPECT_EQ(o.noSignalCard, row.expected.noSignalCard) << row.name;
        EXPECT_EQ(o.deviceNameRow, row.expected.deviceNameRow) << row.name;
        EXPECT_EQ(o.triggerBadge, row.expected.triggerBadge) << row.name;
        EXPECT_EQ(o.triggerStatus, row.expected.triggerStatus) << row.name;
        EXPECT_EQ(o.recBadge, row.expected.recBadge) << row.name;
        EXPECT_EQ(o.clipName, row.expected.clipName) << row.name;
        EXPECT_EQ(o.slateBadge, row.expected.slateBadge) << row.name;
    }
}

TEST(TileOverlays, DropTargetWinsOverRecordingWhichWinsOverIdle)
{
    struct Row {
        bool dragTarget;
        bool recording;
        QColor colour;
        qreal width;
    };
    // All four combinations of the two facts, so the first two rows prove that recording makes no
    // difference while a drop is held over the tile.
    const Row rows[] = {
        {true, true, QColor::fromRgbF(0.0f, 0.478f, 1.0f, 0.65f), 3},
        {true, false, QColor::fromRgbF(0.0f, 0.478f, 1.0f, 0.65f), 3},
        {false, true, QColor::fromRgbF(1.0f, 0.231f, 0.188f), 2},
        {false, false, QColor::fromRgbF(1, 1, 1, 0.06f), 1},
    };
    for (const Row& row : rows) {
        TileFacts facts = idle();
        facts.isDragTarget = row.dragTarget;
        facts.isRecording = row.recording;
        const TileBorder border = TileOverlays::of(facts).border;
        EXPECT_EQ(border.colour, row.colour) << row.dragTarget << row.recording;
        EXPECT_EQ(border.width, row.width) << row.dragTarget << row.recording;
    }
}

TEST(TileOverlays, RecDotIsFullOnEvenQuartersAndDimOnOdd)
{
    // t is a multiple of 1.5 s plus 0.7 s (n even) or 1.4 s (n odd).
    const qint64 base = 1'765'000'000'500; // a multiple of 1500 ms
    // The offsets below are phases only if base starts a cycle. The dot is full for the first 750
    // ms of each 1500 ms and dim for the rest: 749 is still full, 750 is dim, and 1500 is full
    // again.
    ASSERT_EQ(base % 1500, 0);
    EXPECT_EQ(ChannelTile::recDotOpacity(base + 700), 1.0);
    EXPECT_EQ(ChannelTile::recDotOpacity(base + 1400), 0.2);
    EXPECT_EQ(ChannelTile::recDotOpacity(base + 749), 1.0);
    EXPECT_EQ(ChannelTile::recDotOpacity(base + 750), 0.2);
    EXPECT_EQ(ChannelTile::recDotOpacity(base + 1500), 1.0);
}

class ChannelTileTest : public UiFixture {};

TEST_F(ChannelTileTest, OverlaysFollowTheChannelAndTheBlinkFollowsTheInjectedClock)
{
    CaptureSession& s = sessionWithCameras(1);
    const auto channel = s.channels()[0];
    // Fixes the trigger kind first, so that the later check for no badge does not rest on the
    // channel's default.
    channel->setTriggerKind(TriggerKind::Manual);
    ChannelTile tile(s, channel, false);
    tile.resize(480, 300);
    EXPECT_TRUE(tile.overlays().noSignalCard);
    EXPECT_TRUE(tile.overlays().deviceNameRow);
    giveSignal(0);
    EXPECT_FALSE(tile.overlays().noSignalCard);
    EXPECT_FALSE(tile.overlays().triggerBadge);
    channel->setTriggerKind(TriggerKind::CameraFlag);
    EXPECT_TRUE(tile.overlays().triggerBadge);

    qint64 now = 1'765'000'000'500 + 1400;
    // The clock captures now by reference, so changing the variable moves the tile's time without
    // setting the clock again. It starts 1400 ms into a cycle, where the dot is dim; taking off
    // 700 leaves 700 ms, where it is full.
    tile.setClock([&] { return now; });
    EXPECT_EQ(tile.recDotOpacityNow(), 0.2);
    now -= 700;
    EXPECT_EQ(tile.recDotOpacityNow(), 1.0);
}

TEST_F(ChannelTileTest, DropsSwapOnlyForAStrictChannelIdentifier)
{
    CaptureSession& s = sessionWithCameras(3);
    // A copy taken before any drop, so it still holds the starting order after the session's own
    // order changes.
    const QList<QUuid> order = s.displayOrder();
    const auto third = s.channel(order[2]);
    ChannelTile tile(s, third, false);

    // Offers the text directly to acceptDrop, without drag events, and returns whether the tile
    // took it.
    auto drop = [&](const QString& text) {
        QMimeData data;
        data.setText(text);
        return tile.acceptDrop(&data);
    };
    const QString first = order[0].toString(QUuid::WithoutBraces);
    QMimeData empty;
    EXPECT_FALSE(tile.acceptDrop(&empty)) << "no text";
    EXPECT_FALSE(drop("S001_C001_T01_A")) << "a clip name";
    EXPECT_FALSE(drop(order[0].toString())) << "braces";
    EXPECT_FALSE(drop(first + "\n")) << "a trailing line feed";
    EXPECT_FALSE(drop(first + "\n" + first)) << "two items";
    EXPECT_EQ(s.displayOrder(), order);

    // Accepted and swapped are separate results: a well-formed identifier is taken even when there
    // is nothing to swap, so the return value alone does not tell whether the order changed.
    EXPECT_TRUE(drop(order[2].toString(QUuid::WithoutBraces))) << "onto itself: accepted";
    EXPECT_EQ(s.displayOrder(), order);
    EXPECT_TRUE(drop(QUuid::createUuid().toString(QUuid::WithoutBraces))) << "an unknown channel: accepted";
    EXPECT_EQ(s.displayOrder(), order);

    // Hex digits may be in either case. The first and third trade places and the middle one stays,
    // which tells a swap from a move that would shift the tiles between.
    EXPECT_TRUE(drop(first.toUpper()));
    EXPECT_EQ(s.displayOrder(), (QList<QUuid>{order[2], order[1], order[0]}));
}

// A drag that reaches the tile, wherever it is held (picture, strip, a naming field), is the tile's: its
// identifier swaps the tiles, any other text is refused, and no field takes the text.
TEST_F(ChannelTileTest, ATextHeldOverAnyPartOfTheTileIsTheTilesAndNoFieldTakesIt)
{
    CaptureSession& s = sessionWithCameras(2);
    const QList<QUuid> order = s.displayOrder();
    const auto b = s.channel(order[1]);
    b->setIncludeFpsInName(true);
    b->setScene("12");
    b->setCut("3");
    ChannelTile tile(s, b, false);
    tile.resize(640, 400);
    tile.show();
    // The tile must be laid out and on screen first: childAt finds only visible children, and the
    // positions used below come from the real layout.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));

    // The widget a drag over pos is delivered to, found as the window system's drag delivery finds it: the
    // widget under the pointer, or its nearest parent within the window that takes drops.
    auto dropTarget = [&](const QPoint& pos) -> QWidget* {
        QWidget* widget = tile.childAt(pos);
        if (!widget) {
            widget = &tile;
        }
        // Climbs from the innermost widget until one accepts drops, stopping at the window, which
        // is then tested like the others. A null result means nobody would receive the drag.
        while (widget && !widget->isWindow() && !widget->acceptDrops()) {
            widget = widget->parentWidget();
        }
        return widget && widget->acceptDrops() ? widget : nullptr;
    };
    // Enter, move and drop at pos; whether the drop was taken.
    auto dropAt = [&](const QPoint& pos, const QString& text) {
        QWidget* target = dropTarget(pos);
        if (!target) {
            return false;
        }
        QMimeData data;
        data.setText(text);
        // Drag events carry positions in the receiving widget's own coordinates, so the tile
        // position is converted before it is sent.
        const QPointF at = target->mapFrom(&tile, QPointF(pos));
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        // A refused enter ends the drag for that widget, so no move or drop follows, as in a real
        // drag. sendEvent returns only after the handler has run, which is why the events and
        // their data can live on the stack.
        if (!enter.isAccepted()) {
            return false;
        }
        QDragMoveEvent move(at.toPoint(), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        QDropEvent drop(at, Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    };

    struct Place {
        const char* name;
        QWidget* widget;
    };
    QList<Place> places{{"picture", tile.picture()}, {"strip's left tab", tile.strip()->leftTab()},
                        {"record button", tile.recordButton()}};
    const char* names[] = {"camera name", "season", "episode", "scene", "cut", "take", "fps"};
    // The enum value indexes names, so the two must keep the same order and names needs an entry
    // for every value up to fps. A field added before fps needs its name added at the same
    // position, or the index runs past the end.
    for (int f = 0; f <= int(TileNamingField::fps); ++f) {
        places.append({names[f], tile.namingFields()->field(TileNamingField(f))->edit()});
    }
    // Read back from the channel rather than compared with "12" and "3", so the check does not
    // depend on how the setters store the text.
    const QString sceneBefore = b->scene();
    const QString cutBefore = b->cut();
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        ASSERT_TRUE(place.widget->isVisible());
        const QPoint pos = place.widget->mapTo(&tile, place.widget->rect().center());
        // A QLineEdit accepts drops by default and would end the climb at itself, so this holds
        // for the naming fields only while their edits leave drops to the tile.
        EXPECT_EQ(dropTarget(pos), &tile);
        EXPECT_FALSE(dropAt(pos, "S099_C001_T01_A")) << "a clip name is refused";
        // A refused drag must also leave no highlight behind, since the drop border outranks the
        // others.
        EXPECT_FALSE(tile.isDragTarget());
        EXPECT_EQ(s.displayOrder(), order);
    }
    EXPECT_EQ(b->scene(), sceneBefore);
    EXPECT_EQ(b->cut(), cutBefore);

    // Tile A's identifier dropped on B's scene field swaps the two, and B's scene stays as it was.
    QWidget* scene = tile.namingFields()->field(TileNamingField::scene)->edit();
    // With two cameras the order goes from A, B to B, A. The scene is then checked in both the
    // channel and the field, because the text could land in the field without reaching the
    // channel.
    EXPECT_TRUE(dropAt(scene->mapTo(&tile, scene->rect().center()), order[0].toString(QUuid::WithoutBraces)));
    EXPECT_EQ(s.displayOrder(), (QList<QUuid>{order[1], order[0]}));
    EXPECT_EQ(b->scene(), sceneBefore);
    EXPECT_EQ(tile.namingFields()->field(TileNamingField::scene)->text(), sceneBefore);
}

TEST_F(ChannelTileTest, DoubleClickFocusesAGridTileAndLeavesALargeOne)
{
    CaptureSession& s = sessionWithCameras(2);
    const auto a = s.channel(s.displayOrder()[0]);
    ChannelTile gridTile(s, a, false);
    gridTile.handleDoubleClick();
    EXPECT_EQ(s.focusedChannelID(), a->id);
    // Relies on the focus set by the grid tile above: without it, the final check would pass even
    // if the large tile did nothing.
    ChannelTile largeTile(s, a, true);
    largeTile.handleDoubleClick();
    EXPECT_FALSE(s.focusedChannelID());
}

TEST_F(ChannelTileTest, MonitoringButtonTogglesTheChannel)
{
    CaptureSession& s = sessionWithCameras(1);
    const auto channel = s.channels()[0];
    ChannelTile tile(s, channel, true);
    tile.resize(640, 400);
    // Each click is checked on the channel and on the button, so the two must agree after both
    // turns. The first click is expected to turn monitoring on, so the channel has to start with
    // it off.
    tile.monitorButton()->click();
    EXPECT_TRUE(channel->isMonitoring());
    EXPECT_TRUE(tile.monitorButton()->isOn());
    tile.monitorButton()->click();
    EXPECT_FALSE(channel->isMonitoring());
    EXPECT_FALSE(tile.monitorButton()->isOn());
}
