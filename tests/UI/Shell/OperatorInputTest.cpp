// Clicks and wheels land where the operator aimed: the REC circle takes only the clicks on it, a closed picker
// of the settings window leaves the wheel to the page, a chevron held down steps once, the About panel blocks
// no other window, and the gear looks closed once its popover is.
#include "UI/Multiview/TileNamingFields.h"
#include "UI/RecBar/BarControls.h"
#include "UI/RecBar/RecBar.h"
#include "UI/RecBar/RecButton.h"
#include "UI/Settings/RecordingSettingsTab.h"
#include "UI/Settings/SettingsWindowView.h"
#include "UI/Shell/AboutPanel.h"
#include "UI/UiFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

namespace {

class OperatorInputTest : public UiFixture {};

TEST_F(OperatorInputTest, TheRecButtonTakesClicksOnItsCircleAndPassesTheRestBeneath)
{
    QWidget window;
    window.resize(300, 200);
    // Beneath the button's upper-left corner, as a tile's STBY badge lies under it.
    auto* beneath = new QPushButton(&window);
    beneath->setGeometry(0, 0, 100, 60);
    auto* rec = new RecButton(nullptr, &window);
    rec->move(60, 30);
    rec->raise();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy recClicked(rec, &QAbstractButton::clicked);
    QSignalSpy beneathClicked(beneath, &QAbstractButton::clicked);

    const QPoint centre = rec->geometry().topLeft() + QPoint(3 + RecButton::kDiameter / 2, 2 + RecButton::kDiameter / 2);
    const QPoint corner = rec->geometry().topLeft() + QPoint(3, 3); // in the square, beside the circle
    ASSERT_TRUE(rec->geometry().contains(corner));
    ASSERT_TRUE(beneath->geometry().contains(corner));

    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, corner);
    EXPECT_EQ(recClicked.count(), 0);
    EXPECT_EQ(beneathClicked.count(), 1);

    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(recClicked.count(), 1);
    EXPECT_EQ(beneathClicked.count(), 1);

    // The circle's edge is the button's; a hair beyond it is not.
    const int r = RecButton::kDiameter / 2;
    EXPECT_TRUE(rec->hitButton(QPoint(3 + r, 2 + 1)));
    EXPECT_TRUE(rec->hitButton(QPoint(3 + 1, 2 + r)));
    EXPECT_FALSE(rec->hitButton(QPoint(3 + 4, 2 + 4)));
    EXPECT_FALSE(rec->hitButton(QPoint(3 + r, rec->height() - 1)));
}

TEST_F(OperatorInputTest, AClosedPickerOfTheSettingsWindowLeavesTheWheelToThePage)
{
    SettingsWindowView window(session());
    auto* tab = qobject_cast<RecordingSettingsTab*>(window.page(1));
    ASSERT_NE(tab, nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.findChild<QTabWidget*>()->setCurrentIndex(1);
    window.setFixedHeight(220); // shorter than the page: the page scrolls
    QApplication::processEvents();
    auto* scroll = qobject_cast<QScrollArea*>(tab->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    scroll->ensureWidgetVisible(tab->codecPicker());
    QApplication::processEvents();

    for (QComboBox* picker : {tab->codecPicker(), tab->shortTakePicker()}) {
        SCOPED_TRACE(picker->currentText().toStdString());
        ASSERT_TRUE(picker->isVisible());
        const int index = picker->currentIndex();
        const int scrolled = scroll->verticalScrollBar()->value();
        const QPointF at = QRectF(picker->rect()).center();
        for (const int delta : {-120, -120, 120}) {
            QWheelEvent wheel(at, picker->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            // As from the window system (sent as QTest sends its keys): what the picker leaves goes on.
            QSpontaneKeyEvent::setSpontaneous(&wheel);
            qApp->notify(picker, &wheel);
        }
        EXPECT_EQ(picker->currentIndex(), index);
        EXPECT_NE(scroll->verticalScrollBar()->value(), scrolled) << "the page did not scroll";
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    }

    // Opened, a picker still chooses from the keyboard.
    QComboBox* codec = tab->codecPicker();
    const int index = codec->currentIndex();
    codec->setFocus();
    QTest::keyClick(codec, Qt::Key_Down);
    EXPECT_EQ(codec->currentIndex(), index + 1);
}

TEST_F(OperatorInputTest, AChevronHeldDownStepsOnce)
{
    CaptureSession& s = sessionWithCameras(1);
    const auto channel = s.channels()[0];
    channel->setCut("037");
    TileNamingFields row(s, channel, nullptr);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    QList<QAbstractButton*> chevrons;
    for (QAbstractButton* button : row.findChildren<QAbstractButton*>()) {
        if (button->size() == QSize(14, 13)) {
            chevrons.append(button);
        }
    }
    ASSERT_EQ(chevrons.size(), 4); // plus and minus of the cut, then of the take
    QAbstractButton* plus = chevrons[0];
    QTest::mousePress(plus, Qt::LeftButton);
    QTest::qWait(2 * plus->autoRepeatDelay() + 5 * plus->autoRepeatInterval()); // a firm press
    QTest::mouseRelease(plus, Qt::LeftButton);
    EXPECT_EQ(channel->cut(), "038");
}

TEST_F(OperatorInputTest, TheAboutPanelIsAWindowOfItsOwnThatBlocksNoOther)
{
    QWidget window;
    window.resize(300, 200);
    auto* button = new QPushButton(QStringLiteral("REC"), &window);
    button->setGeometry(10, 10, 100, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(button, &QAbstractButton::clicked);

    QPointer<QMessageBox> about = AboutPanel::show(&window);
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(about->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The window below still takes clicks.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    EXPECT_EQ(clicked.count(), 1);
    // Asked again, the same panel comes to the front.
    EXPECT_EQ(AboutPanel::show(&window), about.data());
    about->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return about.isNull(); }));
}

// Counts the paintings of the widget it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(OperatorInputTest, TheGearLooksClosedAsSoonAsItsPopoverIsClosed)
{
    CaptureSession& s = sessionWithCameras(1);
    QMainWindow window;
    auto* bar = new RecBar(&s, nullptr, &window);
    window.setCentralWidget(bar);
    window.resize(1366, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    GlyphButton* gear = bar->findChildren<GlyphButton*>().last(); // the right group's last button
    bar->setSettingsShown(true);
    QWidget* popover = QApplication::activePopupWidget();
    ASSERT_NE(popover, nullptr);
    QApplication::processEvents();

    PaintCounter counter;
    gear->installEventFilter(&counter);
    // Closed while a dialog opened from it runs its own loop: the popover is hidden, not yet deleted.
    popover->hide();
    EXPECT_FALSE(bar->isSettingsShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000)) << "the gear still looks open";
}

} // namespace
