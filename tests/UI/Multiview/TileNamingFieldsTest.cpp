// The tile's naming row: stepping numbers in their width, the take field's rules, wheel accumulation,
// the camera-name limit and writes that happen only on the operator's edits.
#include "UI/Multiview/TileNamingFields.h"

#include "UI/Common/Motion.h"
#include "UI/Multiview/ChannelTile.h"
#include "UI/Multiview/FieldScrollController.h"
#include "UI/Multiview/NamingFieldBox.h"
#include "UI/Multiview/TileStrip.h"
#include "UI/UiFixture.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVariantAnimation>
#include <QWheelEvent>

TEST(IncrementPadded, StepsKeepTheirWidth)
{
    struct Row {
        QString text;
        int step;
        QString expected;
    };
    const Row rows[] = {
        {"001", 1, "002"},   {"009", 1, "010"}, {"999", 1, "1000"}, {"99", 1, "100"}, {"9", 1, "10"},
        {"10", -1, "09"},    {"01", -1, "00"},  {"0", -1, "0"},     {"", 1, "1"},     {"", -1, ""},
        {"12A", 1, "1"},     {"12A", -1, "12A"}, {"-2", 1, "00"},   {"+5", 1, "06"},  {" 5", 1, "1"},
        {"9223372036854775807", 1, "9223372036854775807"}, // beyond 64 bits: left as it is, no crash
        {"99999999999999999999", 1, "99999999999999999999"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(incrementPadded(row.text, row.step, 0), row.expected) << qPrintable(row.text) << " " << row.step;
    }
}

TEST(GraphemeCount, CombinedCharactersAndHangulCountOnce)
{
    EXPECT_EQ(graphemeCount("ABCD"), 4);
    EXPECT_EQ(graphemeCount(QStringLiteral("카메라A")), 4);
    EXPECT_EQ(graphemeCount(QString::fromUtf8("e\u0301")), 1);       // e + combining acute
    EXPECT_EQ(graphemeCount(QString::fromUtf8("\u1100\u1161")), 1); // conjoining jamo: 가
    EXPECT_EQ(firstGraphemes(QString::fromUtf8("e\u0301bcde"), 4), QString::fromUtf8("e\u0301bcd"));
}

TEST(FieldScrollController, PreciseScrollingAccumulatesTwelvePixelsPerStep)
{
    FieldScrollController scroll;
    QList<std::pair<TileNamingField, int>> steps;
    scroll.onStep = [&](TileNamingField f, int s) { steps.append({f, s}); };

    // Not over a field: everything passes and nothing accumulates.
    EXPECT_FALSE(scroll.handleWheel(true, 30));
    EXPECT_EQ(scroll.accumulator, 0);

    scroll.hoveredField = TileNamingField::cut;
    EXPECT_FALSE(scroll.handleWheel(true, 5));
    EXPECT_FALSE(scroll.handleWheel(true, 5));
    EXPECT_TRUE(scroll.handleWheel(true, 3));
    EXPECT_EQ(steps, (QList<std::pair<TileNamingField, int>>{{TileNamingField::cut, 1}}));
    EXPECT_EQ(scroll.accumulator, 0);
    EXPECT_FALSE(scroll.handleWheel(true, -6));
    EXPECT_TRUE(scroll.handleWheel(true, -6));
    EXPECT_EQ(steps.last(), std::make_pair(TileNamingField::cut, -1));

    // A partial sum carries over to another field.
    EXPECT_FALSE(scroll.handleWheel(true, 8));
    scroll.hoveredField = TileNamingField::take;
    EXPECT_TRUE(scroll.handleWheel(true, 4));
    EXPECT_EQ(steps.last(), std::make_pair(TileNamingField::take, 1));

    // A line-based wheel steps once per notch; a zero delta passes.
    EXPECT_TRUE(scroll.handleWheel(false, -120));
    EXPECT_EQ(steps.last(), std::make_pair(TileNamingField::take, -1));
    EXPECT_FALSE(scroll.handleWheel(false, 0));

    // Fields that do not step still swallow the wheel; without a handler too.
    scroll.onStep = nullptr;
    scroll.hoveredField = TileNamingField::scene;
    EXPECT_TRUE(scroll.handleWheel(false, 120));
    EXPECT_EQ(steps.size(), 4);
}

class TileNamingFieldsTest : public UiFixture {
protected:
    // A shown tile of the session's first camera, whose frame rate is not in the name.
    std::unique_ptr<ChannelTile> shownTileWithoutFps(CaptureSession& s)
    {
        s.channels()[0]->setIncludeFpsInName(false);
        auto tile = std::make_unique<ChannelTile>(s, s.channels()[0], false);
        tile->resize(900, 400);
        tile->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tile.get()));
        return tile;
    }
    // A shown, active tile of the session's first camera in scene 12, cut 3, its take field with the keyboard.
    std::unique_ptr<ChannelTile> tileWithTheTakeFocused(CaptureSession& s)
    {
        const auto channel = s.channels()[0];
        channel->setScene("12");
        channel->setCut("3");
        auto tile = std::make_unique<ChannelTile>(s, channel, false);
        tile->resize(640, 400);
        tile->show();
        tile->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(tile.get()));
        QLineEdit* take = tile->namingFields()->field(TileNamingField::take)->edit();
        take->setFocus();
        EXPECT_TRUE(take->hasFocus());
        return tile;
    }
};

TEST_F(TileNamingFieldsTest, TakeFieldShowsAndSetsTheNextTakeNumber)
{
    CaptureSession& s = sessionWithCameras(1);
    const auto channel = s.channels()[0];
    TileNamingFields row(s, channel, nullptr);
    NamingFieldBox* take = row.field(TileNamingField::take);

    // Without a scene the session keeps no number: "01", and nothing changes it.
    channel->setScene("");
    row.applyTakeText("7");
    row.step(TileNamingField::take, 1);
    EXPECT_EQ(take->text(), "01");

    channel->setScene("12");
    row.applyTakeText("7");
    EXPECT_EQ(s.nextTakeNumber(*channel), 7);
    EXPECT_EQ(take->text(), "07");
    for (const QString refused : {"0", "-3", "abc", "", " 8"}) {
        row.applyTakeText(refused);
        EXPECT_EQ(s.nextTakeNumber(*channel), 7) << qPrintable(refused);
    }
    row.applyTakeText("123456"); // the first four characters
    EXPECT_EQ(s.nextTakeNumber(*channel), 1234);
    row.applyTakeText("12");
    EXPECT_EQ(take->text(), "12");

    // Stepping stops at 1.
    row.applyTakeText("1");
    row.step(TileNamingField::take, -1);
    EXPECT_EQ(s.nextTakeNumber(*channel), 1);
    row.step(TileNamingField::take, 1);
    EXPECT_EQ(take->text(), "02");
}

TEST_F(TileNamingFieldsTest, StepsOfCutSeasonAndEpisodeKeepTheirWidthOthersDoNothing)
{
    CaptureSession& s = sessionWithCameras(1);
    const auto channel = s.channels()[0];
    TileNamingFields row(s, channel, nullptr);
    channel->setCut("009");
    row.step(TileNamingField::cut, 1);
    EXPECT_EQ(channel->cut(), "010");
    row.step(TileNamingField::season, 1);
    EXPECT_EQ(channel->season(), "1");
    channel->setEpisode("10");
    row.step(TileNamingField::episode, -1);
    EXPECT_EQ(channel->episode(), "09");
    channel->setScene("4");
    row.step(TileNamingField::scene, 1);
    row.step(TileNamingField::cameraName, 1);
    EXPECT_EQ(channel->scene(), "4");
    EXPECT_EQ(row.field(TileNamingField::cut)->text(), "010");
}

TEST_F(TileNamingFieldsTest, OnlyTheOperatorsEditsWriteThroughAndTheCameraNameKeepsFourCharacters)
{
    CaptureSession& s = sessionWithCameras(1);
    const auto channel = s.channels()[0];
    TileNamingFields row(s, channel, nullptr);
    int saves = 0;
    QObject::connect(channel.get(), &CaptureChannel::sceneChanged, [&] { ++saves; });

    // A value from the model is shown, and written nowhere.
    channel->setScene("12");
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(row.field(TileNamingField::scene)->text(), "12");

    // Typing writes every change through at once.
    QLineEdit* scene = row.field(TileNamingField::scene)->edit();
    scene->end(false);
    QTest::keyClicks(scene, "A");
    EXPECT_EQ(channel->scene(), "12A");
    EXPECT_EQ(saves, 2);

    QLineEdit* camera = row.field(TileNamingField::cameraName)->edit();
    camera->clear();
    QTest::keyClicks(camera, QStringLiteral("ABCDE"));
    EXPECT_EQ(channel->cameraName(), "ABCD");
    EXPECT_EQ(camera->text(), "ABCD");
    channel->setCameraName(QStringLiteral("카메라에이"));
    EXPECT_EQ(channel->cameraName(), QStringLiteral("카메라에"));
}

TEST_F(TileNamingFieldsTest, ChipsToggleTestAndFrameRate)
{
    CaptureSession& s = sessionWithCameras(1);
    const auto channel = s.channels()[0];
    TileNamingFields row(s, channel, nullptr);
    row.show();
    channel->setTestTakeCounter(5);
    row.testChip()->click();
    EXPECT_TRUE(channel->includeTestInName());
    row.testChip()->click();
    EXPECT_FALSE(channel->includeTestInName());
    EXPECT_EQ(channel->testTakeCounter(), 1);

    EXPECT_FALSE(row.field(TileNamingField::fps)->isVisibleTo(&row));
    row.fpsChip()->click();
    EXPECT_TRUE(channel->includeFpsInName());
    EXPECT_TRUE(row.field(TileNamingField::fps)->isVisibleTo(&row));
}

TEST_F(TileNamingFieldsTest, WheelOverTheCutFieldStepsItOncePerTwelvePixels)
{
    CaptureSession& s = sessionWithCameras(1);
    const auto channel = s.channels()[0];
    channel->setCut("001");
    ChannelTile tile(s, channel, false);
    tile.resize(640, 400);
    tile.show();
    NamingFieldBox* cut = tile.namingFields()->field(TileNamingField::cut);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(cut, &enter);
    ASSERT_EQ(tile.scrollController()->hoveredField, TileNamingField::cut);

    // An event from the window system that goes on climbs from the field to its parents, as one event
    // offered to each in turn; it must count once.
    quint64 time = 1000;
    auto wheel = [&](int dy) {
        QWheelEvent event(QPointF(5, 5), cut->edit()->mapToGlobal(QPointF(5, 5)), QPoint(0, dy), QPoint(0, dy * 8),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        event.setTimestamp(time += 16);
        for (QWidget* w = cut->edit(); w; w = w->parentWidget()) {
            event.ignore();
            if (QCoreApplication::sendEvent(w, &event) && event.isAccepted()) {
                break;
            }
        }
    };
    wheel(5);
    wheel(5);
    EXPECT_EQ(channel->cut(), "001");
    wheel(3);
    EXPECT_EQ(channel->cut(), "002");

    // Leaving the field leaves the wheel alone.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(cut, &leave);
    wheel(30);
    EXPECT_EQ(channel->cut(), "002");
}

TEST_F(TileNamingFieldsTest, LabelsShowFromATileWidthOf260)
{
    CaptureSession& s = sessionWithCameras(1);
    ChannelTile tile(s, s.channels()[0], false);
    tile.show();
    auto labelShown = [&] {
        const auto labels = tile.namingFields()->field(TileNamingField::cut)->findChildren<QLabel*>();
        return !labels.isEmpty() && labels.first()->isVisibleTo(&tile);
    };
    tile.resize(259, 200);
    EXPECT_FALSE(labelShown());
    tile.resize(260, 200);
    EXPECT_TRUE(labelShown());
}

// What the operator does in a shown tile: Return after a number, and a number set elsewhere that is too long.
TEST_F(TileNamingFieldsTest, TheTakeFieldShowsTheNumberPaddedOnceTheKeyboardHasLeftIt)
{
    CaptureSession& s = sessionWithCameras(1);
    const auto channel = s.channels()[0];
    const auto tile = tileWithTheTakeFocused(s);
    QLineEdit* take = tile->namingFields()->field(TileNamingField::take)->edit();
    ASSERT_TRUE(take->hasFocus());
    take->selectAll();
    QTest::keyClicks(take, "7");
    QTest::keyClick(take, Qt::Key_Return);
    EXPECT_EQ(s.nextTakeNumber(*channel), 7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !take->hasFocus(); }, 5000));
    EXPECT_EQ(take->text(), "07");

    // Quick naming takes a take number of any length: the row keeps its first four characters.
    s.setNextTakeNumber(12345, *channel);
    EXPECT_EQ(s.nextTakeNumber(*channel), 1234);
    EXPECT_EQ(take->text(), "1234");
}

// A take field that has the keyboard shows the number the next take will use: after a wheel step, a chevron
// and a take that starts; only the number the operator has just typed stays as typed.
TEST_F(TileNamingFieldsTest, AFocusedTakeFieldShowsTheNumberAfterAWheelStepAChevronAndATakeStart)
{
    CaptureSession& s = sessionWithCameras(1);
    const auto channel = s.channels()[0];
    const auto tile = tileWithTheTakeFocused(s);
    giveSignal(0);
    NamingFieldBox* box = tile->namingFields()->field(TileNamingField::take);
    QLineEdit* take = box->edit();
    ASSERT_TRUE(take->hasFocus());
    take->selectAll();
    QTest::keyClicks(take, "4");
    EXPECT_EQ(s.nextTakeNumber(*channel), 4);
    EXPECT_EQ(take->text(), "4") << "typing stays as typed";

    // One notch of the wheel over the field, as the window system sends it.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(box, &enter);
    QWheelEvent wheel(QPointF(5, 5), take->mapToGlobal(QPointF(5, 5)), QPoint(0, 0), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(take, &wheel);
    EXPECT_EQ(s.nextTakeNumber(*channel), 5);
    EXPECT_TRUE(take->hasFocus());
    EXPECT_EQ(take->text(), "05") << "after a wheel step";

    tile->namingFields()->step(TileNamingField::take, 1); // a chevron
    EXPECT_EQ(take->text(), "06") << "after a chevron";

    // A take starts while the field has the keyboard: it is take 6, and the field shows the next one.
    channel->toggleRecording();
    ASSERT_TRUE(pumpUntil([&] {
        vcard_step(deviceIds[0], 1);
        return channel->isRecording() && channel->currentClipName();
    }));
    EXPECT_TRUE(channel->currentClipName()->contains("_T06_")) << channel->currentClipName()->toStdString();
    EXPECT_TRUE(take->hasFocus());
    EXPECT_EQ(take->text(), QString::asprintf("%02lld", static_cast<long long>(s.nextTakeNumber(*channel))));
    EXPECT_EQ(take->text(), "07") << "after a take started";

    // Typing goes on as typed after all that.
    take->selectAll();
    QTest::keyClicks(take, "1");
    EXPECT_EQ(take->text(), "1");
    QTest::keyClicks(take, "2");
    EXPECT_EQ(take->text(), "12");
    EXPECT_EQ(s.nextTakeNumber(*channel), 12);

    channel->toggleRecording();
    ASSERT_TRUE(pumpUntil([&] {
        vcard_step(deviceIds[0], 1);
        return !channel->isRecording();
    }));
}

// A long scene scrolls inside its field, which keeps its width: at 634 pixels (four cameras on a 1366-pixel
// screen), with the connection pill, the cut chevrons, the take field and the frame-rate chip stay inside
// the strip, and the scene shows its head while it is not edited.
TEST_F(TileNamingFieldsTest, ALongSceneScrollsInsideItsFieldAndTheRestOfTheRowStaysInTheStrip)
{
    CaptureSession& s = sessionWithCameras(1, true);
    const auto channel = s.channels()[0];
    channel->setIncludeFpsInName(false);
    channel->setCut("3");
    ChannelTile tile(s, channel, false);
    tile.resize(634, 387);
    tile.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
    ASSERT_TRUE(tile.connectionPill());
    TileNamingFields* row = tile.namingFields();
    auto* scroller = qobject_cast<QAbstractScrollArea*>(row->parentWidget()->parentWidget());
    ASSERT_TRUE(scroller);
    QWidget* tab = tile.strip()->leftTab();
    NamingFieldBox* scene = row->field(TileNamingField::scene);
    const int sceneWidth = scene->edit()->width();

    // Whether all of w shows: inside the row's viewport and the strip's left tab.
    auto shown = [&](QWidget* w) {
        const QRect inView(w->mapTo(scroller->viewport(), QPoint(0, 0)), w->size());
        const QRect inTab(w->mapTo(tab, QPoint(0, 0)), w->size());
        return w->isVisible() && scroller->viewport()->rect().contains(inView) && tab->rect().contains(inTab);
    };
    // The chevrons' stack lies between the cut and the take field.
    QWidget* cutChevrons = nullptr;
    for (QAbstractButton* button : row->findChildren<QAbstractButton*>()) {
        QWidget* stack = button->parentWidget();
        if (stack != row && stack->x() > row->field(TileNamingField::cut)->x()
            && stack->x() < row->field(TileNamingField::take)->x()) {
            cutChevrons = stack;
        }
    }
    ASSERT_TRUE(cutChevrons);
    for (const QString text : {QString(), QStringLiteral("INSERT-BAR"), QStringLiteral("INSERT-BAR-EXT")}) {
        SCOPED_TRACE(text.toStdString());
        channel->setScene(text);
        QCoreApplication::sendPostedEvents(); // the layouts
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(scene->text(), text);
        EXPECT_EQ(scene->edit()->width(), sceneWidth) << "the field keeps its width";
        EXPECT_TRUE(shown(cutChevrons));
        EXPECT_TRUE(shown(row->field(TileNamingField::take)));
        EXPECT_TRUE(shown(row->fpsChip()));
        EXPECT_EQ(scene->edit()->cursorPosition(), 0) << "its head";
        if (!text.isEmpty()) {
            EXPECT_LE(scene->edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), 4) << "its head";
        }
    }
    // The camera name, scene, cut, take and frame rate show four characters whole; season and episode two.
    for (int f = 0; f <= int(TileNamingField::fps); ++f) {
        QLineEdit* edit = row->field(TileNamingField(f))->edit();
        const bool two = f == int(TileNamingField::season) || f == int(TileNamingField::episode);
        EXPECT_GE(edit->width(), QFontMetrics(edit->font()).horizontalAdvance(two ? "00" : "0000") + 4) << f;
    }
}

// The frame-rate field shown or hidden in a tile built without it: the row takes its natural width each time.
TEST_F(TileNamingFieldsTest, TheRowKeepsItsNaturalWidthAsTheFrameRateFieldComesAndGoes)
{
    CaptureSession& s = sessionWithCameras(1);
    const auto channel = s.channels()[0];
    const std::unique_ptr<ChannelTile> tile = shownTileWithoutFps(s);
    TileNamingFields* row = tile->namingFields();
    NamingFieldBox* fps = row->field(TileNamingField::fps);
    const int without = row->width();

    for (bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        row->fpsChip()->click();
        ASSERT_EQ(channel->includeFpsInName(), on);
        EXPECT_EQ(fps->isVisibleTo(row), on);
        // The layouts follow on the next turns of the event loop.
        const int expected = on ? without + fps->sizeHint().width() : without;
        QWidget* view = row->parentWidget();
        EXPECT_TRUE(QTest::qWaitFor([&] { return row->width() >= expected && view->width() >= row->width(); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return on || row->width() == without; }, 5000));
        EXPECT_EQ(row->size(), row->sizeHint());
        EXPECT_GE(fps->width(), on ? fps->sizeHint().width() : 0);
    }
}

// The box's colours fade with the focus over 0.1 s; the focus itself, and what reads it, changes at once.
TEST_F(TileNamingFieldsTest, AFieldsFocusColourFadesWhileItsFocusChangesAtOnce)
{
    CaptureSession& s = sessionWithCameras(1);
    TileNamingFields row(s, s.channels()[0], nullptr);
    row.show();
    row.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&row));
    NamingFieldBox* scene = row.field(TileNamingField::scene);
    scene->edit()->setFocus();
    ASSERT_TRUE(scene->isFocused());
    EXPECT_EQ(scene->opacities(), std::make_pair(0.7, 1.0)); // at once
    QVariantAnimation* fade = scene->focusAnimation();
    ASSERT_EQ(fade->state(), QAbstractAnimation::Running);
    fade->pause();
    fade->setCurrentTime(0);
    EXPECT_DOUBLE_EQ(scene->focusAmount(), 0.0);
    fade->setCurrentTime(NamingFieldBox::kFocusFadeMs / 4);
    const qreal quarter = scene->focusAmount();
    EXPECT_GT(quarter, 0.0);
    EXPECT_LT(quarter, 0.25); // easing in: slow at first
    fade->setCurrentTime(NamingFieldBox::kFocusFadeMs / 2);
    EXPECT_NEAR(scene->focusAmount(), 0.5, 0.01);
    fade->setCurrentTime(NamingFieldBox::kFocusFadeMs);
    EXPECT_DOUBLE_EQ(scene->focusAmount(), 1.0);

    // Hidden, nothing moves: the box is drawn as its focus stands.
    scene->edit()->clearFocus();
    ASSERT_EQ(fade->state(), QAbstractAnimation::Running);
    row.hide();
    EXPECT_EQ(fade->state(), QAbstractAnimation::Stopped);
    EXPECT_DOUBLE_EQ(scene->focusAmount(), 0.0);
}

// The frame-rate field springs in from 0.85 of its size, faded, and out the same way; the field shows and hides
// at once and the row takes its width at once.
TEST_F(TileNamingFieldsTest, TheFrameRateFieldSpringsInAndOutWhileTheSwitchActsAtOnce)
{
    CaptureSession& s = sessionWithCameras(1);
    const auto channel = s.channels()[0];
    const std::unique_ptr<ChannelTile> tile = shownTileWithoutFps(s);
    TileNamingFields* row = tile->namingFields();
    NamingFieldBox* fps = row->field(TileNamingField::fps);
    QVariantAnimation* spring = row->fpsAnimation();

    row->fpsChip()->click();
    EXPECT_TRUE(fps->isVisibleTo(row));
    ASSERT_EQ(spring->state(), QAbstractAnimation::Running);
    EXPECT_EQ(spring->duration(), Motion::springDurationMs<200>());
    spring->pause();
    spring->setCurrentTime(0);
    EXPECT_DOUBLE_EQ(row->fpsProgress(), 0.0);
    EXPECT_TRUE(fps->graphicsEffect()); // drawn grown and faded
    spring->setCurrentTime(100);
    EXPECT_NEAR(row->fpsProgress(), Motion::spring(0.1, 0.2, 0.8), 1e-6);
    spring->setCurrentTime(spring->duration());
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(row->fpsProgress(), 1.0);
    EXPECT_FALSE(fps->graphicsEffect()); // drawn as laid out again

    row->fpsChip()->click();
    EXPECT_FALSE(fps->isVisibleTo(row));
    ASSERT_TRUE(row->fpsGhost());
    EXPECT_EQ(row->fpsGhost()->size(), fps->size());
    spring->pause();
    spring->setCurrentTime(100);
    EXPECT_NEAR(row->fpsProgress(), 1.0 - Motion::spring(0.1, 0.2, 0.8), 1e-6);
    spring->setCurrentTime(spring->duration());
    QCoreApplication::processEvents();
    EXPECT_FALSE(row->fpsGhost());

    // A hidden window moves nothing.
    row->fpsChip()->click();
    tile->hide();
    EXPECT_EQ(spring->state(), QAbstractAnimation::Stopped);
    EXPECT_FALSE(fps->graphicsEffect());
}

// A field not being edited shows all of its text from its head: a take of four digits, a camera name of
// four letters; and a take number beyond 32 bits (quick naming allows up to 2^63-1) is never wrapped.
TEST_F(TileNamingFieldsTest, FieldsShowTheirWholeTextFromItsHeadAndTakesKeep64Bits)
{
    CaptureSession& s = sessionWithCameras(1);
    const auto channel = s.channels()[0];
    const auto tile = shownTileWithoutFps(s);
    TileNamingFields* row = tile->findChild<TileNamingFields*>();
    ASSERT_TRUE(row);
    channel->setScene("12");
    channel->setCut("3");
    auto wholeFromItsHead = [](NamingFieldBox* box) {
        QLineEdit* edit = box->edit();
        const int text = QFontMetrics(edit->font()).horizontalAdvance(edit->text());
        return edit->cursorPosition() == 0 && text + 4 <= edit->contentsRect().width();
    };

    channel->setCameraName("WXYZ");
    s.setNextTakeNumber(1234, *channel);
    NamingFieldBox* take = row->field(TileNamingField::take);
    NamingFieldBox* camera = row->field(TileNamingField::cameraName);
    ASSERT_TRUE(pumpUntil([&] { return take->text() == "1234" && camera->text() == "WXYZ"; }))
        << take->text().toStdString() << " " << camera->text().toStdString() << " " << s.nextTakeNumber(*channel) << " " << channel->scene().toStdString() << "/" << channel->cut().toStdString();
    EXPECT_TRUE(wholeFromItsHead(take)) << take->edit()->cursorPosition() << " " << take->edit()->width();
    EXPECT_TRUE(wholeFromItsHead(camera)) << camera->edit()->cursorPosition() << " " << camera->edit()->width();
    EXPECT_GE(take->edit()->width(), 26);

    // Typed in and left: the head again.
    take->edit()->setFocus();
    take->edit()->setCursorPosition(4);
    take->edit()->clearFocus();
    EXPECT_TRUE(wholeFromItsHead(take));

    // Three thousand million: cut to its first four characters like every long take, never wrapped.
    s.setNextTakeNumber(3'000'000'000, *channel);
    EXPECT_TRUE(pumpUntil([&] { return take->text() == "3000"; })) << take->text().toStdString();
    EXPECT_EQ(s.nextTakeNumber(*channel), 3000);
    row->step(TileNamingField::take, 1);
    EXPECT_EQ(s.nextTakeNumber(*channel), 3001);
}
