// The settings window: defaults, what each control writes and calls, the example folder name, the
// day-number rule, the camera rows and diagnostics, and the two naming-format editors in step.
#include "UI/CameraSettingsTab.h"
#include "UI/GeneralSettingsTab.h"
#include "UI/NamingFormatEditors.h"
#include "UI/RecordingSettingsTab.h"
#include "UI/SettingsControls.h"
#include "UI/SettingsWindowView.h"
#include "UiFixture.h"

#include "Platform/Settings.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Each test builds a tab, editor or window on a CaptureSession, drives its controls, then reads
// the result back from the session's settings, the raw store or another widget. The inherited
// fixture supplies the shared store, session, free-space figure and m_started. Some tests also
// write to the store or session directly, to prove that an open tab follows changes it did not
// make.
class SettingsWindowTest : public UiFixture {};

TEST_F(SettingsWindowTest, AnEmptyStoreShowsTheDefaults)
{
    SettingsWindowView window(session());
    ASSERT_EQ(window.tabs()->count(), 4);
    EXPECT_EQ(window.tabs()->tabText(0), "일반");
    EXPECT_EQ(window.tabs()->tabText(3), "네이밍");
    // qobject_cast gives null when the page at this index is another type, so the assertion must
    // come before the first use of the pointer.
    auto* general = qobject_cast<GeneralSettingsTab*>(window.tabs()->widget(0));
    ASSERT_TRUE(general);
    EXPECT_EQ(general->appearancePicker()->currentIndex(), 0);
    EXPECT_TRUE(general->preventSleepSwitch()->isChecked());
    EXPECT_TRUE(general->confirmQuitSwitch()->isChecked());
    EXPECT_TRUE(general->diskWarningSwitch()->isChecked());
    EXPECT_EQ(general->thresholdPicker()->currentText(), "50GB");
    EXPECT_TRUE(general->thresholdPicker()->isEnabled());

    auto* recording = qobject_cast<RecordingSettingsTab*>(window.tabs()->widget(1));
    ASSERT_TRUE(recording);
    EXPECT_FALSE(recording->dateFolderSwitch()->isChecked());
    EXPECT_FALSE(recording->datedRowsShown());
    EXPECT_TRUE(recording->showTakePanelSwitch()->isChecked());
    EXPECT_EQ(recording->shortTakePicker()->currentText(), "3초 미만");
    EXPECT_EQ(recording->codecPicker()->currentText(), "ProRes 422 Proxy");
    // Showing the window wrote nothing.
    EXPECT_TRUE(store->fileName().isEmpty() || !store->contains(SettingsKey::diskWarningGB));
}

TEST_F(SettingsWindowTest, TheDiskWarningSwitchEnablesTheThresholdAndChecksAtOnce)
{
    // The cast comes first so the product is computed in 64 bits; 10,000,000,000 does not fit a
    // 32-bit int. Ten GB lies under the 50GB default, so a warning already stands before the tab
    // is built.
    freeBytes = qint64(10) * 1000 * 1000 * 1000;
    session().checkDiskSpace();
    ASSERT_TRUE(session().lowDiskWarning().has_value());
    GeneralSettingsTab tab(session());
    tab.thresholdPicker()->setCurrentIndex(2);
    // QComboBox sends activated only for a user's choice, not for setCurrentIndex, so the signal
    // is raised by hand to reach the code that stores the value.
    emit tab.thresholdPicker()->activated(2);
    EXPECT_EQ(session().settings().diskWarningGB(), 100);
    // Switching off must clear the standing warning without another checkDiskSpace call from here.
    // The picker is disabled but keeps 100GB, so switching on again compares the same 10GB with
    // that threshold and warns at once.
    tab.diskWarningSwitch()->click();
    EXPECT_FALSE(session().settings().diskWarning());
    EXPECT_FALSE(tab.thresholdPicker()->isEnabled());
    EXPECT_EQ(tab.thresholdPicker()->currentText(), "100GB");
    EXPECT_FALSE(session().lowDiskWarning().has_value());
    tab.diskWarningSwitch()->click();
    EXPECT_TRUE(session().lowDiskWarning().has_value());

    // A threshold none of the choices offers shows none chosen and stays stored as it is.
    store->setValue(SettingsKey::diskWarningGB, 30);
    EXPECT_EQ(tab.thresholdPicker()->currentIndex(), -1);
    // The fallback passed here is 0, so reading 30 proves the key itself is still stored.
    EXPECT_EQ(store->integer(SettingsKey::diskWarningGB, 0), 30);
}

TEST(RecordingSettingsTab, ExampleFolderNames)
{
    const QDateTime day(QDate(2025, 3, 14), QTime(10, 0));
    struct Row {
        QString prefix;
        bool automatic;
        int number;
        bool after;
        QString expected;
    };
    // The number joins the name only when automatic is set, so {"Day", false, 9} gives no digits.
    // It is padded to two places, 0 is raised to 01, and 100 keeps all three digits. Slashes and
    // colons are dropped from the prefix; "  /:" then has nothing left, so the date stands alone
    // without an underscore.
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
    // The label raises 0 to 01 just as the folder name does, so the two agree on the day shown.
    EXPECT_EQ(RecordingSettingsTab::dayNumberLabel(0), "현재 회차: 01");
    EXPECT_EQ(RecordingSettingsTab::dayNumberLabel(100), "현재 회차: 100");
}

TEST_F(SettingsWindowTest, OnlyTheDaySwitchAndNumberForgetTheLastAdvance)
{
    RecordingSettingsTab tab(session());
    tab.dateFolderSwitch()->click();
    EXPECT_TRUE(tab.datedRowsShown());
    // Forgetting means the key is gone from the store, so presence is checked rather than a value.
    const auto lastDateStored = [&] { return store->contains(SettingsKey::dayNumberLastDate); };
    const auto markAdvanced = [&] { store->setValue(SettingsKey::dayNumberLastDate, "2025-03-14"); };

    // One mark covers the next three edits: prefix, date format and label position. If any of them
    // removed the key, the check after them would fail.
    markAdvanced();
    QTest::keyClicks(tab.prefixField(), "Day");
    EXPECT_EQ(session().settings().dateFolderPrefix(), "Day");
    // The picker's own index is not moved first, so the stored format has to come from the index
    // the signal carries.
    emit tab.dateFormatPicker()->activated(2);
    EXPECT_EQ(session().settings().storedDateFormat(), "yyMMdd");
    tab.positionPicker()->segment(1)->click();
    EXPECT_TRUE(session().settings().dayLabelAfter());
    EXPECT_TRUE(lastDateStored());

    tab.dayAutoSwitch()->click();
    EXPECT_TRUE(session().settings().dayNumberAuto());
    EXPECT_FALSE(lastDateStored());
    EXPECT_EQ(tab.prefixField()->placeholderText(), "예: Day");

    // The automatic switch has just removed the date, so it is put back; otherwise the check after
    // the up button would pass without testing anything.
    markAdvanced();
    tab.dayUpButton()->click();
    EXPECT_EQ(session().settings().dayNumber(), 2);
    EXPECT_FALSE(lastDateStored());
    tab.dayDownButton()->click();
    EXPECT_EQ(session().settings().dayNumber(), 1);
    // Day 1 is the lower bound, so the down button is disabled on reaching it.
    EXPECT_FALSE(tab.dayDownButton()->isEnabled());

    // A change made elsewhere (the session's new shooting day) reaches the open tab.
    store->setValue(SettingsKey::dayNumber, 7);
    // The label ends in Day07 because of the earlier steps: prefix "Day", automatic numbering on,
    // and the day label placed after the date.
    EXPECT_TRUE(tab.exampleLabel()->text().endsWith("Day07"));
}

TEST_F(SettingsWindowTest, TheCodecChoiceIsStoredByItsLabel)
{
    RecordingSettingsTab tab(session());
    emit tab.codecPicker()->activated(3);
    EXPECT_EQ(session().recordingCodec(), RecordingCodec::proRes422HQ);
    // The store holds the label text, not the index 3, so renaming a label affects values already
    // saved.
    EXPECT_EQ(store->text(SettingsKey::recordingCodec), "ProRes 422 HQ");
    session().setRecordingCodec(RecordingCodec::proRes4444);
    EXPECT_EQ(tab.codecPicker()->currentText(), "ProRes 4444");
}

TEST_F(SettingsWindowTest, CameraRowsListOnlySwitchableInputsElseSayWhy)
{
    {
        // The inner block destroys this tab before m_started is given a new session further down.
        CameraSettingsTab tab(session());
        EXPECT_TRUE(tab.rows().isEmpty());
        EXPECT_EQ(tab.emptyText(), CameraSettingsTab::kNoDevice);
        EXPECT_EQ(tab.diagnosticsSection()->findChildren<QLabel*>().size() >= 5, true);
    }
    // Only a device with both sdi and hdmi has something to switch between. The SDI-only one sits
    // in the middle so that row and channel positions differ.
    for (const char* description : {R"({"name": "Both 1", "stepped": true, "sdi": true, "hdmi": true})",
                                    R"({"name": "SDI only", "stepped": true, "sdi": true, "hdmi": false})",
                                    R"({"name": "Both 2", "stepped": true, "sdi": true, "hdmi": true})"}) {
        vcard_add_device(description);
    }
    m_started = std::make_unique<CaptureSession>(environment());
    m_started->startDevices();
    // Channels appear while events are pumped, so the test waits for all three; the assertion also
    // guards the channels()[2] access below.
    ASSERT_TRUE(pumpUntil([&] { return m_started->channels().size() == 3; }));
    CameraSettingsTab tab(*m_started);
    ASSERT_EQ(tab.rows().size(), 2);
    EXPECT_EQ(tab.emptyText(), "");
    EXPECT_EQ(tab.rows()[0]->nameText(), "CAM A");
    EXPECT_EQ(tab.rows()[1]->nameText(), "CAM B");
    EXPECT_EQ(tab.rows()[0]->deviceText(), "· Both 1");
    // The second row belongs to the third channel. With its name cleared it falls back to CAM 3,
    // matching the channel's place and not the row's, and the open tab updates.
    m_started->channels()[2]->setCameraName("");
    EXPECT_EQ(tab.rows()[1]->nameText(), "CAM 3");

    QPushButton* copy = tab.diagnosticsSection()->copyButton();
    EXPECT_EQ(copy->text(), "진단 정보 복사");
    copy->click();
    EXPECT_EQ(copy->text(), "복사했습니다 ✓");
    // The report is requested again after the click, so this holds only while report() returns the
    // same text both times.
    EXPECT_EQ(QApplication::clipboard()->text(), m_started->diagnostics().report());
}

TEST_F(SettingsWindowTest, WithoutSwitchableInputsTheTabSaysSo)
{
    // A device is present but offers SDI alone, so the message must differ from the one for no
    // device at all.
    vcard_add_device(R"({"name": "Plain 1", "stepped": true, "sdi": true, "hdmi": false})");
    m_started = std::make_unique<CaptureSession>(environment());
    m_started->startDevices();
    ASSERT_TRUE(pumpUntil([&] { return m_started->channels().size() == 1; }));
    CameraSettingsTab tab(*m_started);
    EXPECT_TRUE(tab.rows().isEmpty());
    EXPECT_EQ(tab.emptyText(), CameraSettingsTab::kNoSwitchable);
}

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
    dashes.seasonDigits = dashes.episodeDigits = dashes.sceneDigits = dashes.cutDigits = dashes.takeDigits = 1;
    NamingFormat dots;
    dots.separator = ".";
    dots.sceneDigits = 2;
    dots.cutDigits = 2;
    dots.takeDigits = 3;
    dots.episodeDigits = 1;
    dots.seasonDigits = 3;
    // Expected names run from scene, cut and take alone, to episode added, to season and episode
    // added. Digit counts are minimum widths: in dots, take 3 with three digits becomes T003 and
    // season 1 becomes SE001. The separator also precedes the camera letter, while the extension
    // keeps its dot whatever the separator.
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

TEST_F(SettingsWindowTest, TheTwoNamingEditorsStayInStep)
{
    // Both editors share one session and stay open together, so a change in either must reach the
    // other through it.
    SettingsView popover(session());
    NamingSettingsTab tab(session());
    popover.separatorPicker()->segment(1)->click();
    EXPECT_EQ(session().namingFormat().separator, "-");
    // The quotes are part of the search, so a hyphen elsewhere in the stored data does not count.
    EXPECT_TRUE(store->data(SettingsKey::namingFormat).contains("\"-\""));
    EXPECT_EQ(tab.separatorPicker()->currentIndex(), 1);
    EXPECT_EQ(tab.shownSamples(), popover.shownSamples());
    EXPECT_EQ(tab.shownSamples().first(), "S001-C002-T03-A.mov");

    // The change now runs the other way, from tab to popover. Segment 0 means one digit, so the
    // take goes from T03 to T3.
    tab.digitPicker(NamingFormatEditor::Digits::take)->segment(0)->click();
    EXPECT_EQ(session().namingFormat().takeDigits, 1);
    EXPECT_EQ(popover.digitPicker(NamingFormatEditor::Digits::take)->currentIndex(), 0);
    tab.prefixSwitch()->click();
    EXPECT_FALSE(session().namingFormat().includePrefix);
    EXPECT_FALSE(popover.prefixSwitch()->isChecked());
    // The separator from the first step persists: scene and cut keep three digits, take has one,
    // and the letters are gone, giving 001-002-3-A.mov.
    EXPECT_EQ(popover.shownSamples().first(), "001-002-3-A.mov");
}

} // namespace
