// The settings window: defaults, what each control writes and calls, the example folder name, the
// day-number rule, the camera rows and diagnostics, and the two naming-format editors in step.
#include "UI/Common/AppAppearance.h"
#include "UI/Common/NamingFormatEditors.h"
#include "UI/Common/SettingsControls.h"
#include "UI/Settings/CameraSettingsTab.h"
#include "UI/Settings/GeneralSettingsTab.h"
#include "UI/Settings/RecordingSettingsTab.h"
#include "UI/Settings/SettingsWindowView.h"
#include "UI/UiFixture.h"

#include "Platform/Settings.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>

namespace {

class SettingsWindowTest : public UiFixture {
protected:
    // The controls and texts of a page that stand (even in part) beyond the window's left or right edge.
    static QStringList outsideTheWindow(const SettingsWindowView& window, const QWidget* page)
    {
        QStringList outside;
        for (const QWidget* widget : page->findChildren<QWidget*>()) {
            // Only controls and texts are judged. Plain container widgets are passed over, since
            // an edge of theirs beyond the window hides nothing by itself.
            const bool control = qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget)
                                 || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QLabel*>(widget)
                                 || qobject_cast<const SegmentedPicker*>(widget);
            // Rows that are switched off are skipped: they take no part in the layout, so their
            // old geometry says nothing.
            if (!control || !widget->isVisibleTo(&window)) {
                continue;
            }
            // The frame is worked out in the window's coordinates, so the check holds however
            // deeply the control is nested, inside the tab's scroll area too.
            const QRect frame(widget->mapTo(&window, QPoint(0, 0)), widget->size());
            // QRect::right() is left plus width minus one. A control flush with the edge of a
            // 500-pixel window ends at 499 and passes; one ending at 500 is reported.
            if (frame.left() < 0 || frame.right() >= window.width()) {
                const auto* label = qobject_cast<const QLabel*>(widget);
                const auto* button = qobject_cast<const QAbstractButton*>(widget);
                // Each entry names the widget's class, the first 40 characters of its text and
                // both edges, so a failed check tells which control is out and by how much.
                outside.append(QStringLiteral("%1 \"%2\" at %3…%4")
                                   .arg(QString::fromLatin1(widget->metaObject()->className()),
                                        (label ? label->text() : button ? button->text() : QString()).left(40))
                                   .arg(frame.left())
                                   .arg(frame.right()));
            }
        }
        return outside;
    }

    // The events are processed twice because handling the first layout requests can post new ones,
    // such as a resize that calls for another layout.
    static void showOn(SettingsWindowView& window, int tab)
    {
        window.tabs()->setCurrentIndex(tab);
        window.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

TEST_F(SettingsWindowTest, AnEmptyStoreShowsTheDefaults)
{
    SettingsWindowView window(session());
    ASSERT_EQ(window.tabs()->count(), 4);
    EXPECT_EQ(window.tabs()->tabText(0), "일반");
    EXPECT_EQ(window.tabs()->tabText(3), "네이밍");
    auto* general = qobject_cast<GeneralSettingsTab*>(window.page(0));
    // The casts are asserted because the lines below use the page at once; a page in another order
    // would otherwise crash the run.
    ASSERT_TRUE(general);
    EXPECT_EQ(general->appearancePicker()->currentIndex(), 0);
    EXPECT_TRUE(general->preventSleepSwitch()->isChecked());
    EXPECT_TRUE(general->confirmQuitSwitch()->isChecked());
    EXPECT_TRUE(general->diskWarningSwitch()->isChecked());
    EXPECT_EQ(general->thresholdPicker()->currentText(), "50GB");
    EXPECT_TRUE(general->thresholdPicker()->isEnabled());

    auto* recording = qobject_cast<RecordingSettingsTab*>(window.page(1));
    ASSERT_TRUE(recording);
    EXPECT_FALSE(recording->dateFolderSwitch()->isChecked());
    // The rows for dated folders depend on the switch above them: with it off they stay hidden.
    EXPECT_FALSE(recording->datedRowsShown());
    EXPECT_TRUE(recording->showTakePanelSwitch()->isChecked());
    EXPECT_EQ(recording->shortTakePicker()->currentText(), "3초 미만");
    EXPECT_EQ(recording->codecPicker()->currentText(), "ProRes 422 Proxy");
    // Showing the window wrote nothing.
    EXPECT_TRUE(store->fileName().isEmpty() || !store->contains(SettingsKey::diskWarningGB));
}

TEST_F(SettingsWindowTest, TheDiskWarningSwitchEnablesTheThresholdAndChecksAtOnce)
{
    // Ten decimal gigabytes lie below the default threshold of 50, so the first check already
    // raises the warning that the rest of the test switches off and on.
    freeBytes = qint64(10) * 1000 * 1000 * 1000;
    session().checkDiskSpace();
    ASSERT_TRUE(session().lowDiskWarning().has_value());
    GeneralSettingsTab tab(session());
    tab.thresholdPicker()->setCurrentIndex(2);
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user. The test emits it by hand to stand for that choice.
    emit tab.thresholdPicker()->activated(2);
    EXPECT_EQ(session().settings().diskWarningGB(), 100);
    tab.diskWarningSwitch()->click();
    EXPECT_FALSE(session().settings().diskWarning());
    // Switching the warning off locks the picker but keeps the chosen 100GB, so switching it on
    // again continues with the same threshold.
    EXPECT_FALSE(tab.thresholdPicker()->isEnabled());
    EXPECT_EQ(tab.thresholdPicker()->currentText(), "100GB");
    EXPECT_FALSE(session().lowDiskWarning().has_value());
    tab.diskWarningSwitch()->click();
    // The test does not call checkDiskSpace again. The switch itself has to bring the verdict up
    // to date, and 10 GB free against 100 raises the warning again.
    EXPECT_TRUE(session().lowDiskWarning().has_value());

    // A threshold none of the choices offers shows none chosen and stays stored as it is.
    store->setValue(SettingsKey::diskWarningGB, 30);
    // The write goes straight into the store while the tab is open, so the picker also has to
    // notice changes that it did not make.
    EXPECT_EQ(tab.thresholdPicker()->currentIndex(), -1);
    EXPECT_EQ(store->integer(SettingsKey::diskWarningGB, 0), 30);
}

// The label is the cleaned prefix plus, when automatic, the number padded to two digits; an
// underscore joins it to the date. "Day" with 3 gives "Day03_2025-03-14", or "2025-03-14_Day03"
// with the label after. Slashes and colons are dropped, and when nothing is left of the label the
// date stands alone without an underscore.
TEST(RecordingSettingsTab, ExampleFolderNames)
{
    const QDateTime day(QDate(2025, 3, 14), QTime(10, 0));
    struct Row {
        QString prefix;
        // Without automatic numbering the number is ignored: "Day" with 9 gives "Day_2025-03-14".
        bool automatic;
        int number;
        // True puts the label behind the date, false in front of it.
        bool after;
        QString expected;
    };
    const Row rows[] = {
        {"", false, 5, false, "2025-03-14"},          {"Day", true, 3, false, "Day03_2025-03-14"},
        {"Day", true, 3, true, "2025-03-14_Day03"},   {"Day", false, 9, false, "Day_2025-03-14"},
        {"", true, 12, true, "2025-03-14_12"},        {"a/b:c", false, 1, false, "abc_2025-03-14"},
        {"  /:", false, 1, true, "2025-03-14"},       {"Day", true, 0, false, "Day01_2025-03-14"},
        {"Day", true, 100, false, "Day100_2025-03-14"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RecordingSettingsTab::exampleFolderName(row.prefix, row.automatic, row.number, "yyyy-MM-dd",
                                                          row.after, day),
                  row.expected)
            << row.prefix.toStdString();
    }
    EXPECT_EQ(RecordingSettingsTab::exampleFolderName("", false, 1, "yyMMdd", false, day), "250314");
    EXPECT_EQ(RecordingSettingsTab::dayNumberLabel(7), "현재 회차: 07");
    // Numbers below one are shown as the first day, here and in the folder name, and two digits
    // are a minimum: 100 is not cut.
    EXPECT_EQ(RecordingSettingsTab::dayNumberLabel(0), "현재 회차: 01");
    EXPECT_EQ(RecordingSettingsTab::dayNumberLabel(100), "현재 회차: 100");
}

// The store keeps the date on which the day number last advanced. Choosing automatic numbering or
// stepping the number by hand has to drop that date, while changes to the prefix, date format or
// position only alter how the name looks and must leave it.
TEST_F(SettingsWindowTest, OnlyTheDaySwitchAndNumberForgetTheLastAdvance)
{
    RecordingSettingsTab tab(session());
    tab.dateFolderSwitch()->click();
    EXPECT_TRUE(tab.datedRowsShown());
    const auto lastDateStored = [&] { return store->contains(SettingsKey::dayNumberLastDate); };
    // The date is put back before each group of steps. Once it has been cleared, a later step
    // could not show whether it clears the date itself.
    const auto markAdvanced = [&] { store->setValue(SettingsKey::dayNumberLastDate, "2025-03-14"); };

    markAdvanced();
    QTest::keyClicks(tab.prefixField(), "Day");
    EXPECT_EQ(session().settings().dateFolderPrefix(), "Day");
    emit tab.dateFormatPicker()->activated(2);
    EXPECT_EQ(session().settings().storedDateFormat(), "yyMMdd");
    tab.positionPicker()->segment(1)->click();
    EXPECT_TRUE(session().settings().dayLabelAfter());
    // One check after three edits is enough: had any of them removed the date, it would be gone by
    // now.
    EXPECT_TRUE(lastDateStored());

    tab.dayAutoSwitch()->click();
    EXPECT_TRUE(session().settings().dayNumberAuto());
    EXPECT_FALSE(lastDateStored());
    EXPECT_EQ(tab.prefixField()->placeholderText(), "예: Day");

    markAdvanced();
    tab.dayUpButton()->click();
    EXPECT_EQ(session().settings().dayNumber(), 2);
    EXPECT_FALSE(lastDateStored());
    tab.dayDownButton()->click();
    EXPECT_EQ(session().settings().dayNumber(), 1);
    // Day 1 is the lowest number, so the button for going down is disabled there and cannot lead
    // to zero.
    EXPECT_FALSE(tab.dayDownButton()->isEnabled());

    // A change made elsewhere (the session's new shooting day) reaches the open tab.
    store->setValue(SettingsKey::dayNumber, 7);
    // The ending follows from the earlier steps: the prefix "Day", the position behind the date
    // and automatic numbering turn the stored 7 into "Day07".
    EXPECT_TRUE(tab.exampleLabel()->text().endsWith("Day07"));
}

// The store holds the label's text and not the index, so a stored choice does not depend on the
// order of the picker. The last lines go the other way: a codec set on the session shows in the
// open tab.
TEST_F(SettingsWindowTest, TheCodecChoiceIsStoredByItsLabel)
{
    RecordingSettingsTab tab(session());
    emit tab.codecPicker()->activated(3);
    EXPECT_EQ(session().recordingCodec(), RecordingCodec::proRes422HQ);
    EXPECT_EQ(store->text(SettingsKey::recordingCodec), "ProRes 422 HQ");
    session().setRecordingCodec(RecordingCodec::proRes4444);
    EXPECT_EQ(tab.codecPicker()->currentText(), "ProRes 4444");
}

TEST_F(SettingsWindowTest, CameraRowsListOnlySwitchableInputsElseSayWhy)
{
    {
        CameraSettingsTab tab(session());
        EXPECT_TRUE(tab.rows().isEmpty());
        EXPECT_EQ(tab.emptyText(), CameraSettingsTab::kNoDevice);
        EXPECT_EQ(tab.diagnosticsSection()->findChildren<QLabel*>().size() >= 5, true);
    }
    // The middle device has SDI only. All three become channels, but only the two with both inputs
    // have something to switch, so the tab shows two rows.
    for (const char* description : {R"({"name": "Both 1", "stepped": true, "sdi": true, "hdmi": true})",
                                    R"({"name": "SDI only", "stepped": true, "sdi": true, "hdmi": false})",
                                    R"({"name": "Both 2", "stepped": true, "sdi": true, "hdmi": true})"}) {
        vcard_add_device(description);
    }
    m_started = std::make_unique<CaptureSession>(environment());
    m_started->startDevices();
    // The channels turn up while events are processed, not when startDevices returns, so the test
    // waits for all three before building the tab.
    ASSERT_TRUE(pumpUntil([&] { return m_started->channels().size() == 3; }));
    CameraSettingsTab tab(*m_started);
    ASSERT_EQ(tab.rows().size(), 2);
    EXPECT_EQ(tab.emptyText(), "");
    EXPECT_EQ(tab.rows()[0]->nameText(), "CAM A");
    EXPECT_EQ(tab.rows()[1]->nameText(), "CAM B");
    EXPECT_EQ(tab.rows()[0]->deviceText(), "· Both 1");
    // The second row belongs to the third channel. Without a name it falls back to the channel's
    // number, "CAM 3", and not to its place among the rows, which would be 2.
    m_started->channels()[2]->setCameraName("");
    EXPECT_EQ(tab.rows()[1]->nameText(), "CAM 3");

    QPushButton* copy = tab.diagnosticsSection()->copyButton();
    EXPECT_EQ(copy->text(), "진단 정보 복사");
    copy->click();
    EXPECT_EQ(copy->text(), "복사했습니다 ✓");
    // The clipboard has to hold the session's own report word for word, since that is the text
    // meant to be passed on.
    EXPECT_EQ(QApplication::clipboard()->text(), m_started->diagnostics().report());
}

// A connected camera without a second input gets a different message from no camera at all, so the
// operator can tell the two empty tabs apart.
TEST_F(SettingsWindowTest, WithoutSwitchableInputsTheTabSaysSo)
{
    vcard_add_device(R"({"name": "Plain 1", "stepped": true, "sdi": true, "hdmi": false})");
    m_started = std::make_unique<CaptureSession>(environment());
    m_started->startDevices();
    ASSERT_TRUE(pumpUntil([&] { return m_started->channels().size() == 1; }));
    CameraSettingsTab tab(*m_started);
    EXPECT_TRUE(tab.rows().isEmpty());
    EXPECT_EQ(tab.emptyText(), CameraSettingsTab::kNoSwitchable);
}

// Each format gives three samples: scene, cut and take alone, then with the episode, then with
// season and episode. The sample numbers are fixed (scene 1, cut 2, take 3), so only the format's
// separator, prefix switch and digit counts can change the text.
TEST(NamingChoices, SampleNamesFollowTheFormat)
{
    struct Row {
        NamingFormat format;
        QStringList expected;
    };
    NamingFormat plain;
    plain.includePrefix = false;
    NamingFormat dashes;
    dashes.separator = "-";
    // One digit means no padding at all: "S1-C2-T3" where the default format writes
    // "S001_C002_T03".
    dashes.seasonDigits = dashes.episodeDigits = dashes.sceneDigits = dashes.cutDigits = dashes.takeDigits = 1;
    NamingFormat dots;
    dots.separator = ".";
    dots.sceneDigits = 2;
    dots.cutDigits = 2;
    dots.takeDigits = 3;
    // Season and episode get different widths, 3 and 1, so a mix-up of the two would show as "SE1"
    // and "E001".
    dots.episodeDigits = 1;
    dots.seasonDigits = 3;
    const Row rows[] = {
        {NamingFormat{}, {"S001_C002_T03_A.mov", "E01_S001_C002_T03_A.mov", "SE01_E01_S001_C002_T03_A.mov"}},
        {plain, {"001_002_03_A.mov", "01_001_002_03_A.mov", "01_01_001_002_03_A.mov"}},
        {dashes, {"S1-C2-T3-A.mov", "E1-S1-C2-T3-A.mov", "SE1-E1-S1-C2-T3-A.mov"}},
        {dots, {"S01.C02.T003.A.mov", "E1.S01.C02.T003.A.mov", "SE001.E1.S01.C02.T003.A.mov"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(NamingChoices::sampleNames(row.format), row.expected);
    }
}

// Both editors work on the same session and are never told of each other. A click in one reaches
// the other only through the session's naming format, so the test clicks in each and reads the
// opposite one.
TEST_F(SettingsWindowTest, TheTwoNamingEditorsStayInStep)
{
    SettingsView popover(session());
    NamingSettingsTab tab(session());
    popover.separatorPicker()->segment(1)->click();
    EXPECT_EQ(session().namingFormat().separator, "-");
    // The separator is looked for in its quotes, because a bare dash could turn up elsewhere in
    // the stored data.
    EXPECT_TRUE(store->data(SettingsKey::namingFormat).contains("\"-\""));
    EXPECT_EQ(tab.separatorPicker()->currentIndex(), 1);
    EXPECT_EQ(tab.shownSamples(), popover.shownSamples());
    EXPECT_EQ(tab.shownSamples().first(), "S001-C002-T03-A.mov");

    tab.digitPicker(NamingFormatEditor::Digits::take)->segment(0)->click();
    EXPECT_EQ(session().namingFormat().takeDigits, 1);
    EXPECT_EQ(popover.digitPicker(NamingFormatEditor::Digits::take)->currentIndex(), 0);
    tab.prefixSwitch()->click();
    EXPECT_FALSE(session().namingFormat().includePrefix);
    EXPECT_FALSE(popover.prefixSwitch()->isChecked());
    // All three changes meet in this name: the dash from the popover, the one-digit take and the
    // dropped prefixes from the tab.
    EXPECT_EQ(popover.shownSamples().first(), "001-002-3-A.mov");
}

// What the operator types never widens the recording tab: the example line is shortened in the middle and
// every control stays inside the window, which keeps its width.
struct PrefixCase {
    // The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    QString prefix;
};

class LongPrefixTest : public SettingsWindowTest, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(LongPrefixTest, EveryControlOfTheRecordingTabStaysInTheWindow)
{
    // The settings are stored before the window exists, so the tab opens with its dated rows and
    // the long prefix already in place, as after a restart.
    store->setValue(SettingsKey::dateFolder, true);
    store->setValue(SettingsKey::dayNumberAuto, true);
    store->setValue(SettingsKey::dateFolderPrefix, GetParam().prefix);
    SettingsWindowView window(session());
    showOn(window, 1);
    EXPECT_EQ(window.width(), SettingsWindowView::kWidth);
    auto* tab = qobject_cast<RecordingSettingsTab*>(window.page(1));
    ASSERT_TRUE(tab);
    ASSERT_TRUE(tab->datedRowsShown());
    EXPECT_THAT(outsideTheWindow(window, tab), ::testing::IsEmpty());
    EXPECT_EQ(tab->prefixField()->text(), GetParam().prefix);
    // The whole name (as long as a folder name may be) stays the label's text; only its drawing is shortened.
    EXPECT_TRUE(tab->exampleLabel()->text().contains(GetParam().prefix.left(60)));
    EXPECT_TRUE(tab->exampleLabel()->isElided());
    EXPECT_LE(tab->exampleLabel()->width(), window.width());
}

// The cases differ in how a label could cope: unbroken Latin, wide Hangul glyphs, a text longer
// than a folder name may be, and words with spaces, where a label might wrap and not widen.
INSTANTIATE_TEST_SUITE_P(Prefixes, LongPrefixTest,
                         ::testing::Values(PrefixCase{"Latin75", QString(75, u'D')},
                                           PrefixCase{"Hangul35", QString(35, u'촬')},
                                           PrefixCase{"Latin300", QString(300, u'x')},
                                           PrefixCase{"Words300", QStringLiteral("Day ").repeated(75)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsWindowTest, FourInputsWrapTheirDeviceNamesAndKeepEveryControlInTheWindow)
{
    for (int i = 1; i <= 4; ++i) {
        // Each name carries its number and eight random characters, so no two devices share a
        // name, not even across runs. The spaces give the label places to wrap.
        const QByteArray description =
            QStringLiteral(R"({"name": "DeckLink Quad HDMI Recorder (%1) %2", "stepped": true, "sdi": true, "hdmi": true})")
                .arg(i)
                .arg(QUuid::createUuid().toString(QUuid::Id128).left(8))
                .toUtf8();
        deviceIds.append(vcard_add_device(description.constData()));
    }
    m_started = std::make_unique<CaptureSession>(uiEnvironment());
    m_started->startDevices();
    ASSERT_TRUE(pumpUntil([&] { return m_started->channels().size() == 4; }));
    SettingsWindowView window(*m_started);
    showOn(window, 2);
    auto* tab = qobject_cast<CameraSettingsTab*>(window.page(2));
    ASSERT_TRUE(tab);
    ASSERT_EQ(tab->rows().size(), 4);
    EXPECT_EQ(window.width(), SettingsWindowView::kWidth);
    // This check covers positions. The visibility checks after it make sure that the controls pass
    // because they are shown, and not because hidden ones were skipped.
    EXPECT_THAT(outsideTheWindow(window, tab), ::testing::IsEmpty());
    const QPushButton* copy = tab->diagnosticsSection()->copyButton();
    EXPECT_TRUE(copy->isVisibleTo(&window));
    for (const ConnectionRow* row : tab->rows()) {
        EXPECT_TRUE(row->picker()->segment(1)->isVisibleTo(&window));
    }
}

// Where a page's laid-out content ends: below its lowest shown part, with its layout's margin.
int contentBottom(QWidget* page)
{
    int bottom = 0;
    // Only direct children count, because a child's geometry is given relative to its parent; that
    // of a grandchild could not be compared with the page.
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisibleTo(page)) {
            // QRect::bottom() names the last row inside the widget, so one is added: a child at y
            // 0 with a height of 20 has its bottom at 19 and ends at 20.
            bottom = std::max(bottom, child->geometry().bottom() + 1);
        }
    }
    return bottom + (page->layout() ? page->layout()->contentsMargins().bottom() : 0);
}

// The window is as tall as the page's content needs: all of it shows, with no room left below; on a
// screen too low for it, the page scrolls down to its last row.
void expectHeightFitsTheContent(SettingsWindowView& window, int tab, int available)
{
    const auto* scroll = qobject_cast<QScrollArea*>(window.tabs()->currentWidget());
    // A failed assertion leaves only this helper, not the test that called it; the caller goes on
    // with its next line.
    ASSERT_TRUE(scroll);
    QWidget* page = window.page(tab);
    const int needed = contentBottom(page);
    const int shown = scroll->viewport()->height();
    // Below the screen's height the viewport must match the content exactly, which rules out both
    // a cut-off row and spare room. Otherwise the scroll range has to cover just the rest: content
    // of 900 in a viewport of 700 needs a maximum of 200.
    if (window.height() < available) {
        EXPECT_EQ(shown, needed) << "tab " << tab;
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "tab " << tab;
    } else {
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), needed - shown) << "tab " << tab;
    }
}

TEST_F(SettingsWindowTest, EveryPageFillsTheWindowAndTheHeightFollowsTheTabShown)
{
    SettingsWindowView window(session());
    showOn(window, 0);
    const int available = window.screen()->availableGeometry().height();
    QList<int> heights;
    // The first tab comes round again at the end, so the last height can be compared with the
    // first.
    for (int tab : {0, 1, 2, 3, 0}) {
        window.tabs()->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        const auto* scroll = qobject_cast<QScrollArea*>(window.tabs()->currentWidget());
        ASSERT_TRUE(scroll);
        EXPECT_EQ(window.width(), SettingsWindowView::kWidth) << "tab " << tab;
        EXPECT_EQ(window.page(tab)->width(), scroll->viewport()->width()) << "tab " << tab;
        // The page may be at most 40 pixels narrower than the window, which leaves room for frames
        // but not for a page that stays at its own smaller width.
        EXPECT_GE(window.page(tab)->width(), SettingsWindowView::kWidth - 40) << "tab " << tab;
        expectHeightFitsTheContent(window, tab, available);
        heights.append(window.height());
    }
    // The general tab is the shortest; coming back to it shrinks the window again.
    EXPECT_LT(heights[0], heights[1]);
    EXPECT_EQ(heights[4], heights[0]);

    // Dated folders add rows to the recording tab: the window grows with them.
    window.tabs()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const int before = window.height();
    qobject_cast<RecordingSettingsTab*>(window.page(1))->dateFolderSwitch()->click();
    // The window grows while later events are processed, not within the click, so the test pumps
    // until the height has changed and only then measures the fit.
    EXPECT_TRUE(pumpUntil([&] { return window.height() > before; }));
    QCoreApplication::processEvents();
    expectHeightFitsTheContent(window, 1, available);
}

} // namespace

namespace {

// A device name without a space, longer than the window is wide: on one line, cut in the middle, whole in
// its tool tip; the picker, the diagnostics and the copy button stay in the window.
TEST_F(SettingsWindowTest, ADeviceNameWithoutSpacesStaysOnOneLineCutInTheMiddle)
{
    // The name is 131 characters long without a place to wrap, and its distinct ending lets the
    // test see where it was cut.
    const QString name = QStringLiteral("DeckLink") + QString(120, u'X') + QStringLiteral("End");
    const QByteArray description =
        QStringLiteral(R"({"name": "%1", "stepped": true, "sdi": true, "hdmi": true})").arg(name).toUtf8();
    deviceIds.append(vcard_add_device(description.constData()));
    m_started = std::make_unique<CaptureSession>(uiEnvironment());
    m_started->startDevices();
    // The wait includes the finished diagnostics, because their texts share the page and take part
    // in its layout.
    ASSERT_TRUE(pumpUntil([&] { return m_started->channels().size() == 1 && m_started->diagnostics().checked; }));
    SettingsWindowView window(*m_started);
    showOn(window, 2);
    auto* tab = qobject_cast<CameraSettingsTab*>(window.page(2));
    ASSERT_TRUE(tab);
    ASSERT_EQ(tab->rows().size(), 1);
    EXPECT_EQ(window.width(), SettingsWindowView::kWidth);
    EXPECT_THAT(outsideTheWindow(window, tab), ::testing::IsEmpty());
    EXPECT_TRUE(tab->rows()[0]->picker()->segment(1)->isVisibleTo(&window));
    EXPECT_TRUE(tab->diagnosticsSection()->copyButton()->isVisibleTo(&window));

    auto* device = tab->rows()[0]->findChild<ElidedLabel*>();
    ASSERT_TRUE(device);
    EXPECT_EQ(tab->rows()[0]->deviceText(), QStringLiteral("· ") + name);
    EXPECT_TRUE(device->isElided());
    EXPECT_TRUE(device->shownText().contains(QStringLiteral("…")));
    // A cut at the end would lose "End". An ellipsis together with the kept ending means that the
    // middle was left out.
    EXPECT_TRUE(device->shownText().endsWith(QStringLiteral("End"))) << "cut in the middle";
    // The tool tip carries the bare device name, without the dot that the row puts in front of it.
    EXPECT_EQ(device->toolTip(), name);
    // A height under two line heights leaves room for one line only, whatever font the machine
    // uses.
    EXPECT_LT(device->height(), 2 * device->fontMetrics().height()) << "one line";
}

// Typing in a field of a window standing partly below the screen leaves it where it is; opening it or
// changing to a taller tab lifts it until its foot is on the screen.
TEST_F(SettingsWindowTest, TheWindowMovesByItselfOnlyWhenItOpensOrChangesTab)
{
    // Dated folders are switched on beforehand so that the recording tab is clearly taller than
    // the general one and has its prefix field on show.
    store->setValue(SettingsKey::dateFolder, true);
    SettingsWindowView window(session());
    showOn(window, 0);
    const QRect room = window.screen()->availableGeometry();
    const int shortHeight = window.height();
    window.tabs()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    ASSERT_GT(window.height(), shortHeight);
    // The top is set half a window height above the screen's lower edge, so about half of the
    // window hangs below it.
    const QPoint placed(room.x() + 40, room.bottom() - window.height() / 2);
    window.move(placed);
    QCoreApplication::processEvents();
    // If the window system did not accept this place, the checks below would say nothing, so the
    // test stops here.
    ASSERT_EQ(window.pos(), placed);

    auto* tab = qobject_cast<RecordingSettingsTab*>(window.page(1));
    ASSERT_TRUE(tab);
    // Each letter changes the example line and so the page's layout. The position is checked after
    // every one, because a single jump is already the fault being looked for.
    for (const char* letter : {"D", "a", "y"}) {
        QTest::keyClicks(tab->prefixField(), letter);
        pumpFor(50);
        EXPECT_EQ(window.pos(), placed) << letter;
    }

    window.tabs()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    // The short tab just fits at this height above the lower edge. The taller tab chosen next
    // cannot, so the window has to move up.
    window.move(room.x() + 40, room.bottom() - shortHeight);
    QCoreApplication::processEvents();
    window.tabs()->setCurrentIndex(1); // taller than the room below it
    QCoreApplication::processEvents();
    // The frame counts as well as the content: the lower border must be on the screen. The left
    // edge stays where it was, so the window moves only upwards.
    EXPECT_LE(window.frameGeometry().bottom(), room.bottom());
    EXPECT_EQ(window.x(), room.x() + 40);
}

// Made shorter by the operator and placed low, the window keeps that size and place whatever is typed or
// switched on its page; it takes the tab's height again only when the tab changes.
TEST_F(SettingsWindowTest, TheOperatorsSizeStaysUntilTheTabChanges)
{
    store->setValue(SettingsKey::dateFolder, true);
    SettingsWindowView window(session());
    showOn(window, 1);
    const QRect room = window.screen()->availableGeometry();
    const int full = window.height();
    // The window is made 200 pixels shorter below, and this leaves more than 100 of it to work
    // with.
    ASSERT_GT(full, 300);
    const auto settle = [] { // the page's new layout and the window's answer to it
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
        }
        pumpFor(50);
    };
    // The top lies 320 pixels above the screen's lower edge, and only the height differs from the
    // window's own size; the width stays as it was.
    const QRect operators(room.x() + 60, room.bottom() - 320, window.width(), full - 200);
    window.setGeometry(operators);
    settle(); // the page now scrolls and lays its rows out anew
    ASSERT_EQ(window.geometry(), operators);
    auto* tab = qobject_cast<RecordingSettingsTab*>(window.page(1));
    ASSERT_TRUE(tab);
    tab->prefixField()->setFocus();
    // The whole geometry is compared after each letter, so neither a move nor a change of size can
    // slip through.
    for (const char* letter : {"D", "a", "y"}) {
        QTest::keyClicks(tab->prefixField(), letter);
        settle();
        EXPECT_EQ(window.geometry(), operators) << "after " << letter;
    }
    EXPECT_EQ(session().settings().dateFolderPrefix(), "Day");
    tab->dayAutoSwitch()->click(); // a row more: the page scrolls in the operator's size
    settle();
    // The new row must really be there. Only then does the unchanged geometry show that the window
    // resisted a page that had grown.
    ASSERT_TRUE(tab->dayUpButton()->isVisibleTo(&window));
    EXPECT_EQ(window.geometry(), operators);

    window.tabs()->setCurrentIndex(0);
    QCoreApplication::processEvents();
    // The title bar and borders take part of the screen's height, so the tallest possible content
    // is the room minus the frame.
    const int frame = window.frameGeometry().height() - window.height();
    EXPECT_EQ(window.height(), std::min(window.heightForCurrentTab(), room.height() - frame));
    window.tabs()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    // The first height was measured before automatic numbering added its row, so the tab's own
    // height is now larger than that.
    EXPECT_GT(window.height(), full) << "the tab's height, with the day row";
}

} // namespace

namespace {

// Switching the appearance with the window open recolours its secondary texts at once: the device names,
// every checklist detail, the unusable devices, the hint and the example save path take the secondary
// colour of the appearance shown. With TK_LOOK_DIR set, the recording and camera tabs are written there in
// each appearance for a person to look at.
TEST_F(SettingsWindowTest, AnAppearanceChangeRecoloursTheSecondaryTextsAtOnce)
{
    // The test begins in light, so the first switch, to dark, is a real change and not a repeat of
    // what is already shown.
    Appearance::apply(AppAppearance::light);
    store->setValue(SettingsKey::dateFolder, true);
    store->setValue(SettingsKey::dateFolderPrefix, QStringLiteral("Day"));
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QByteArray camera =
        QStringLiteral(R"({"name": "Studio Card %1", "stepped": true, "sdi": true, "hdmi": true})").arg(tag).toUtf8();
    deviceIds.append(vcard_add_device(camera.constData()));
    // A device that can only output does not become a channel; it ends up among the rejected ones
    // and gives the tab its one line for an unusable device.
    deviceIds.append(vcard_add_device(R"({"name": "Output", "kind": "outputOnly"})"));
    m_started = std::make_unique<CaptureSession>(uiEnvironment());
    m_started->startDevices();
    ASSERT_TRUE(pumpUntil([&] {
        return m_started->channels().size() == 1 && m_started->diagnostics().checked
               && m_started->diagnostics().rejected.size() == 1;
    }));
    SettingsWindowView window(*m_started);
    showOn(window, 0);
    auto* general = qobject_cast<GeneralSettingsTab*>(window.page(0));
    auto* recording = qobject_cast<RecordingSettingsTab*>(window.page(1));
    auto* cameras = qobject_cast<CameraSettingsTab*>(window.page(2));
    ASSERT_TRUE(general && recording && cameras);
    ASSERT_EQ(cameras->rows().size(), 1);

    // The secondary texts, by what they say.
    QStringList secondary = {cameras->rows()[0]->deviceText(), QStringLiteral("문제가 있으면 복사해서 보내 주세요.")};
    for (const DeviceDiagnostics::Step& step : m_started->diagnostics().steps()) {
        if (!step.detail.isEmpty()) {
            secondary.append(step.detail);
        }
    }
    secondary += cameras->diagnosticsSection()->rejectedLines();
    ASSERT_EQ(cameras->diagnosticsSection()->rejectedLines().size(), 1);
    // The example line is added by hand, since its text is not in the list that the search
    // compares with.
    QList<QLabel*> labels = {recording->exampleLabel()};
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (secondary.contains(label->text())) {
            labels.append(label);
        }
    }
    // Each text should have found one label, plus the example line. A text that no label shows
    // makes the count fall short, so a label cannot silently drop out of the colour check.
    ASSERT_EQ(labels.size(), secondary.size() + 1) << secondary.join(" | ").toStdString();

    const QString dir = qEnvironmentVariable("TK_LOOK_DIR");
    // Going dark, light and dark again covers both directions, and shows that the second switch to
    // dark works as well as the first.
    const std::pair<AppAppearance, ColorScheme> appearances[] = {
        {AppAppearance::dark, ColorScheme::dark}, {AppAppearance::light, ColorScheme::light},
        {AppAppearance::dark, ColorScheme::dark}};
    for (const auto& [appearance, scheme] : appearances) {
        // The picker stands on the first tab, and taking the pictures leaves the window on another
        // one, so each round returns there before clicking.
        window.tabs()->setCurrentIndex(0);
        general->appearancePicker()->segment(int(Appearance::allCases().indexOf(appearance)))->click();
        QCoreApplication::processEvents();
        const QColor ink = Appearance::palette(scheme).color(QPalette::WindowText);
        ASSERT_EQ(window.palette().color(QPalette::WindowText), ink);
        // A plain check on the palette itself: text is light on the dark scheme and dark on the
        // light one. Two equal palettes would otherwise let stale colours pass.
        EXPECT_EQ(ink.lightness() > 128, scheme == ColorScheme::dark);
        QColor expected = ink;
        // The secondary colour is the normal text colour at 60 percent opacity, derived afresh for
        // each scheme. A label that kept the colour of the scheme before would fail the
        // comparison.
        expected.setAlphaF(0.6f);
        const char* name = scheme == ColorScheme::dark ? "dark" : "light";
        for (const QLabel* label : std::as_const(labels)) {
            EXPECT_EQ(label->palette().color(QPalette::WindowText), expected)
                << name << ": " << label->text().toStdString();
        }
        if (!dir.isEmpty()) {
            for (int tab : {1, 2}) {
                window.tabs()->setCurrentIndex(tab);
                pumpFor(50);
                EXPECT_TRUE(window.grab().save(QStringLiteral("%1/settings-tab%2-%3.png").arg(dir).arg(tab).arg(name)));
            }
        }
    }
    // The appearance is set by a static call and not on this window, so it is put back to light,
    // where the test began.
    Appearance::apply(AppAppearance::light);
}

} // namespace
