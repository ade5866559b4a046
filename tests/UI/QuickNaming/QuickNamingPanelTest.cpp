// The quick-naming panel over a camera area: it follows the session's switch, takes the keyboard at once,
// reads the line live, applies on Return, and closes without a change on Esc or a click on the backdrop.
#include "App/SessionFixture.h"

#include "Capture/CaptureChannel.h"
#include "EventLoop.h"
#include "UI/Common/Theme.h"
#include "UI/QuickNaming/QuickNamingPanel.h"
#include "VirtualCardControl.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

namespace {

// Counts the key presses that reach a widget, also those passed on to it by a child.
class KeyCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        presses += event->type() == QEvent::KeyPress;
        return false;
    }
};

class QuickNamingPanelTest : public SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        vcard_reset();
    }
    void TearDown() override
    {
        panel = nullptr;
        area.reset();
        if (m_started) {
            m_started->stopInputs();
        }
        m_started.reset();
        pumpFor(20);
        vcard_reset();
    }

    // A started session with count virtual inputs (camera names A, F, B, C by index), and a camera area
    // with one naming field of a tile behind the panel.
    CaptureSession& sessionWith(int count)
    {
        for (int i = 0; i < count; ++i) {
            static int serial = 0; // channels keep their naming per device name in the process's store
            const QByteArray description = QStringLiteral(R"({"name": "Panel %1", "stepped": true})").arg(++serial).toUtf8();
            EXPECT_GE(vcard_add_device(description.constData()), 0);
        }
        m_started = std::make_unique<CaptureSession>(environment());
        m_started->startDevices();
        EXPECT_TRUE(pumpUntil([&] { return m_started->channels().size() == count && m_started->diagnostics().checked; },
                              20000));
        return *m_started;
    }
    CaptureChannel& at(int i) { return *m_started->channels().at(i); }

    void showArea(CaptureSession& s)
    {
        area = std::make_unique<QWidget>();
        area->resize(900, 600);
        tileField = new QLineEdit(area.get());
        tileField->setGeometry(20, 560, 120, 24);
        panel = new QuickNamingPanel(&s, area.get());
        area->show();
        area->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(area.get()));
    }

    // Keys as the window system delivers them: to whatever has the keyboard.
    void type(const QString& text)
    {
        for (const QChar c : text) {
            QTest::keyClick(area->windowHandle(), c.toLatin1());
        }
    }
    void press(Qt::Key key) { QTest::keyClick(area->windowHandle(), key); }

    QLineEdit* entry() const { return panel->findChild<QLineEdit*>("quickNamingEntry"); }
    QLabel* child(const char* name) const { return panel->findChild<QLabel*>(name); }
    QList<QuickNamingPanel::Chip> shownChips() const
    {
        QList<QuickNamingPanel::Chip> chips;
        for (QWidget* w : panel->findChildren<QWidget*>("quickNamingChip")) {
            chips.append({w->property("label").toString(), w->property("value").toString(), w->property("dim").toBool()});
        }
        return chips;
    }
    bool outlinedRed() const { return entry()->parentWidget()->property("refused").toBool(); }

    std::unique_ptr<CaptureSession> m_started;
    std::unique_ptr<QWidget> area;
    QLineEdit* tileField = nullptr;
    QuickNamingPanel* panel = nullptr;
};

} // namespace

TEST(QuickNamingPanelChips, EveryFieldTheLineSetsThenAlwaysTheTake)
{
    using Chip = QuickNamingPanel::Chip;
    EXPECT_EQ(QuickNamingPanel::chips(*QuickNaming::parse("se1 ep02 s37a c5 t123")),
              (QList<Chip>{{"SE", "1"}, {"EP", "02"}, {"S", "37A"}, {"C", "5"}, {"T", "123"}}));
    EXPECT_EQ(QuickNamingPanel::chips(*QuickNaming::parse("37 14 3")),
              (QList<Chip>{{"S", "37"}, {"C", "14"}, {"T", "03"}}));
    EXPECT_EQ(QuickNamingPanel::chips(*QuickNaming::parse("15")), (QList<Chip>{{"C", "15"}, {"T", "자동", true}}));
}

TEST_F(QuickNamingPanelTest, ShowsWithTheSwitchTakesTheKeyboardAtOnceAndAppliesOnReturn)
{
    CaptureSession& s = sessionWith(2);
    at(0).setScene("036");
    at(0).setCut("003");
    showArea(s);
    EXPECT_FALSE(panel->isVisible());

    KeyCounter behind;
    area->installEventFilter(&behind);
    s.setShowQuickNaming(true); // the N key
    // No event processed in between: the very next key goes into the entry.
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(entry()->hasFocus());
    EXPECT_EQ(panel->geometry(), area->rect());
    type("37 14 5");
    EXPECT_EQ(entry()->text(), "37 14 5");
    EXPECT_EQ(shownChips(), (QList<QuickNamingPanel::Chip>{{"S", "37"}, {"C", "14"}, {"T", "05"}}));
    press(Qt::Key_Tab); // the keyboard stays in the entry
    EXPECT_TRUE(entry()->hasFocus());

    const int revision = s.namingRevision();
    press(Qt::Key_Return);
    EXPECT_FALSE(s.showQuickNaming());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(at(0).scene(), "037");
    EXPECT_EQ(at(0).cut(), "014");
    EXPECT_EQ(at(1).scene(), "37");
    EXPECT_EQ(s.nextTakeNumber(at(0)), 5);
    EXPECT_EQ(s.namingRevision(), revision + 1);
    EXPECT_EQ(s.message(), "S037 · C014 · T05  (모든 카메라)");
    EXPECT_EQ(behind.presses, 0); // no key, Return included, went on to the camera area
    // No field behind keeps or gets the keyboard: the camera area's keys work again.
    pumpFor(20);
    EXPECT_FALSE(tileField->hasFocus());
    EXPECT_EQ(area->focusWidget(), nullptr);

    s.setShowQuickNaming(true); // every showing starts empty
    EXPECT_EQ(entry()->text(), "");
    EXPECT_TRUE(entry()->hasFocus());
}

TEST_F(QuickNamingPanelTest, TheResultLineFollowsTheEntry)
{
    CaptureSession& s = sessionWith(1);
    showArea(s);
    s.setShowQuickNaming(true);

    ASSERT_NE(child("quickNamingHint"), nullptr);
    EXPECT_EQ(child("quickNamingHint")->text(), "테이크는 비워 두면 자동으로 이어집니다.");
    EXPECT_FALSE(outlinedRed());
    press(Qt::Key_Return); // an empty entry is refused: nothing happens
    EXPECT_TRUE(panel->isVisible());

    type("   "); // spaces only are not empty
    ASSERT_NE(child("quickNamingError"), nullptr);
    EXPECT_EQ(child("quickNamingError")->text(), "알아볼 수 없는 형식입니다");
    EXPECT_EQ(child("quickNamingHint"), nullptr);
    EXPECT_TRUE(outlinedRed());
    EXPECT_TRUE(shownChips().isEmpty());
    press(Qt::Key_Return);
    EXPECT_TRUE(panel->isVisible());

    entry()->clear();
    type("37 14");
    EXPECT_EQ(child("quickNamingError"), nullptr);
    EXPECT_FALSE(outlinedRed());
    EXPECT_EQ(shownChips(), (QList<QuickNamingPanel::Chip>{{"S", "37"}, {"C", "14"}, {"T", "자동", true}}));

    type(" 0"); // take 0
    EXPECT_NE(child("quickNamingError"), nullptr);
    EXPECT_TRUE(outlinedRed());
    const int revision = s.namingRevision();
    press(Qt::Key_Return);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(s.namingRevision(), revision);

    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    press(Qt::Key_Enter); // the keypad's Enter applies too
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(at(0).scene(), "37");
    EXPECT_EQ(at(0).cut(), "014"); // in the width of the former 001
}

TEST_F(QuickNamingPanelTest, EscAndTheBackdropCloseWithoutAChange)
{
    CaptureSession& s = sessionWith(2);
    at(0).setScene("12");
    at(0).setCut("005");
    s.setNextTakeNumber(4, at(0));
    showArea(s);
    const int revision = s.namingRevision();
    const auto unchanged = [&] {
        EXPECT_EQ(at(0).scene(), "12");
        EXPECT_EQ(at(0).cut(), "005");
        EXPECT_EQ(s.nextTakeNumber(at(0)), 4);
        EXPECT_EQ(s.namingRevision(), revision);
    };

    s.setShowQuickNaming(true);
    type("37 14 3");
    press(Qt::Key_Escape);
    EXPECT_FALSE(s.showQuickNaming());
    EXPECT_FALSE(panel->isVisible());
    unchanged();

    s.setShowQuickNaming(true);
    EXPECT_EQ(entry()->text(), "");
    type("37 14 3");
    QWidget* card = panel->findChild<QWidget*>("quickNamingCard");
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(4, 4)); // the card keeps the panel open
    EXPECT_TRUE(panel->isVisible());
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(10, 10)); // the backdrop closes it
    EXPECT_FALSE(s.showQuickNaming());
    EXPECT_FALSE(panel->isVisible());
    unchanged();

    s.setShowQuickNaming(true);
    type("37 14 3");
    s.setShowQuickNaming(false); // switched off by anyone else
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(tileField->hasFocus());
    unchanged();
}

// A widget under the backdrop that counts the clicks it gets, as a tile does (a double click enlarges it).
class ClickCounter : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;
    int doubleClicks = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        ++doubleClicks;
        event->accept();
    }
};

TEST_F(QuickNamingPanelTest, ADoubleClickOnTheBackdropOnlyClosesThePanel)
{
    CaptureSession& s = sessionWith(1);
    showArea(s);
    auto* tile = new ClickCounter(area.get());
    tile->setGeometry(0, 0, 400, 400);
    tile->show();
    tile->lower(); // under the panel
    const QPoint onTile(100, 100);

    s.setShowQuickNaming(true);
    ASSERT_TRUE(panel->isVisible());
    QTest::mouseDClick(area->windowHandle(), Qt::LeftButton, {}, onTile);
    EXPECT_FALSE(s.showQuickNaming());
    EXPECT_EQ(tile->presses, 0);
    EXPECT_EQ(tile->doubleClicks, 0);

    // The panel gone, the next clicks are the tile's.
    QTest::mouseClick(area->windowHandle(), Qt::LeftButton, {}, onTile);
    EXPECT_EQ(tile->presses, 1);
    QTest::mouseDClick(area->windowHandle(), Qt::LeftButton, {}, onTile);
    EXPECT_EQ(tile->doubleClicks, 1);
}

TEST_F(QuickNamingPanelTest, TheLabelAndCurrentLineFollowTheTargets)
{
    CaptureSession& s = sessionWith(2);
    at(1).setScene("037");
    at(1).setCut("005");
    at(1).setSeason("1");
    s.setNextTakeNumber(3, at(1));
    showArea(s);
    s.setShowQuickNaming(true);
    EXPECT_EQ(child("quickNamingTarget")->text(), "모든 카메라");
    EXPECT_EQ(child("quickNamingCurrent")->text(), "지금  S— · C001 · T01"); // the first target

    s.setIsGlobalNaming(false);
    s.setFocusedChannelID(at(1).id);
    EXPECT_EQ(child("quickNamingTarget")->text(), "CAM F");
    EXPECT_EQ(child("quickNamingCurrent")->text(), "지금  SE1 · S037 · C005 · T03");
    at(1).setCameraName("");
    EXPECT_EQ(child("quickNamingTarget")->text(), "CAM 2");

    type("c6");
    press(Qt::Key_Return);
    EXPECT_EQ(at(1).cut(), "006");
    EXPECT_EQ(at(0).cut(), "001");
}

TEST_F(QuickNamingPanelTest, WithoutChannelsEnterOnlyRaisesTheRevision)
{
    CaptureSession& s = session();
    showArea(s);
    s.setShowQuickNaming(true);
    EXPECT_FALSE(child("quickNamingCurrent")->isVisible());
    EXPECT_EQ(child("quickNamingTarget")->text(), "모든 카메라");
    type("37 14 3");
    press(Qt::Key_Return);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(s.namingRevision(), 1);
    EXPECT_EQ(s.message(), "");
}

// Light and dark with Hangul: every row fits the card unclipped. With TK_LOOK_DIR set, the two grabs are
// written there for a person to look at.
TEST_F(QuickNamingPanelTest, EveryRowFitsTheCardInLightAndDark)
{
    const QFont savedFont = QApplication::font();
    const QPalette savedPalette = QApplication::palette();
    QApplication::setFont(QFont(QStringLiteral("NanumGothic")));
    CaptureSession& s = sessionWith(2);
    at(0).setScene("037");
    at(0).setCut("014");
    at(0).setSeason("01");
    at(0).setEpisode("02");
    s.setIsGlobalNaming(false);
    s.setFocusedChannelID(at(0).id);

    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QPalette palette = savedPalette;
        palette.setColor(QPalette::Window, scheme == ColorScheme::dark ? QColor(30, 30, 30) : QColor(236, 236, 236));
        QApplication::setPalette(palette);
        ASSERT_EQ(Theme::scheme(), scheme);
        showArea(s);
        const QString dir = qEnvironmentVariable("TK_LOOK_DIR");
        const QString suffix = scheme == ColorScheme::dark ? "-dark.png" : "-light.png";
        s.setShowQuickNaming(true);
        if (!dir.isEmpty()) {
            EXPECT_TRUE(area->grab().save(dir + "/quicknaming-empty" + suffix));
            type("37 14 0");
            EXPECT_TRUE(area->grab().save(dir + "/quicknaming-refused" + suffix));
            entry()->clear();
        }
        type("ep2 s37a t3");
        QWidget* card = panel->findChild<QWidget*>("quickNamingCard");
        EXPECT_EQ(card->width(), QuickNamingPanel::kCardWidth);
        EXPECT_LE(card->height(), area->height());
        for (QLabel* label : card->findChildren<QLabel*>()) {
            if (label->isVisible()) {
                EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
                EXPECT_LE(label->geometry().right(), card->width() - 18) << label->text().toStdString();
            }
        }
        if (!dir.isEmpty()) {
            EXPECT_TRUE(area->grab().save(dir + "/quicknaming-parsed" + suffix));
        }
        s.setShowQuickNaming(false);
        panel = nullptr;
        area.reset();
    }
    QApplication::setPalette(savedPalette);
    QApplication::setFont(savedFont);
}

// Values too long for the card's width are cut, and a cut value ends in "…"; every chip stays in the card.
TEST_F(QuickNamingPanelTest, ChipsCutLongValuesWithAnEllipsis)
{
    CaptureSession& s = sessionWith(1);
    showArea(s);
    s.setShowQuickNaming(true);
    type("ep123456789012 s123456789012 c123456789012 t9223372036854775807");
    ASSERT_EQ(child("quickNamingError"), nullptr) << "the line reads";
    const QList<QWidget*> chips = panel->findChildren<QWidget*>("quickNamingChip");
    ASSERT_EQ(chips.size(), 4);
    int cut = 0;
    for (QWidget* chip : chips) {
        const QString value = chip->property("value").toString();
        const QString shown = chip->property("shownValue").toString();
        EXPECT_LE(chip->mapTo(chip->parentWidget(), QPoint(chip->width(), 0)).x(), chip->parentWidget()->width());
        if (shown != value) {
            ++cut;
            EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
            EXPECT_TRUE(value.startsWith(shown.chopped(1))) << shown.toStdString();
        }
    }
    EXPECT_GT(cut, 0);
    EXPECT_EQ(chips.last()->property("value").toString(), "9223372036854775807");
}

// Values that fit the row show whole, whatever fraction of a pixel their characters' advances add up to.
TEST_F(QuickNamingPanelTest, ChipsShowEveryValueThatFitsWhole)
{
    CaptureSession& s = sessionWith(1);
    showArea(s);
    struct Row {
        const char* line;
        QList<QuickNamingPanel::Chip> chips;
    };
    const Row rows[] = {
        {"037", {{"C", "037"}, {"T", "자동", true}}},
        {"s37a", {{"S", "37A"}, {"T", "자동", true}}},
        {"c5 t12345678901", {{"C", "5"}, {"T", "12345678901"}}},
        {"037 37a 12345678901", {{"S", "037"}, {"C", "37A"}, {"T", "12345678901"}}},
    };
    for (const Row& row : rows) {
        s.setShowQuickNaming(true);
        type(row.line);
        EXPECT_EQ(shownChips(), row.chips) << row.line;
        for (QWidget* chip : panel->findChildren<QWidget*>("quickNamingChip")) {
            EXPECT_EQ(chip->property("shownValue").toString().toStdString(),
                      chip->property("value").toString().toStdString())
                << row.line << ": chip " << chip->property("label").toString().toStdString() << " at "
                << chip->width() << " px";
        }
        press(Qt::Key_Escape);
    }
}

// Return and the N key pressed together: the panel closes and shows again before the close's deferred
// release of the keyboard runs. The new showing keeps the keyboard and the digits typed next go into it.
TEST_F(QuickNamingPanelTest, ReopenedAtOnceTheEntryKeepsTheKeyboard)
{
    CaptureSession& s = sessionWith(1);
    showArea(s);
    const auto settle = [] { // the calls deferred to the next turns of the event loop run
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
        }
    };
    // Both keys arrive in one batch from the window system: the second is handled before anything the
    // first one deferred to the event loop.
    const auto closeWith = [&](Qt::Key key) {
        QKeyEvent keyPress(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(entry(), &keyPress);
        ASSERT_FALSE(panel->isVisible());
        s.setShowQuickNaming(true); // the N key
        settle();
    };
    s.setShowQuickNaming(true);
    type("37 14");
    closeWith(Qt::Key_Return);
    EXPECT_EQ(at(0).scene(), "37");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(entry()->hasFocus());
    type("15");
    EXPECT_EQ(entry()->text(), "15");

    closeWith(Qt::Key_Escape); // the same after Esc
    EXPECT_TRUE(entry()->hasFocus());
    type("3");
    EXPECT_EQ(entry()->text(), "3");

    // Closed for good, the panel still leaves no field with the keyboard.
    press(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(area->focusWidget(), nullptr);
}
