// The take panel's card: the length text, the number field's filter and reading, the short-take mark,
// keeping, renumbering (files renamed on disk) and the edit row's reset when another group is shown.
#include "UI/TakePanel/TakeGroupCard.h"

#include "UI/TakePanel/TakePanelFixture.h"
#include "UI/TakePanel/TakePanelLabel.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Rounding has to come before the split into minutes and hours: 59.5 becomes 60 and reads 1:00,
// never 0:60, and 3599.5 becomes 3600 and gains the hours part, while 3599.4 stays at 59:59.
TEST(TakeGroupCardText, DurationRoundsHalvesUpAndShowsHoursFromOneHourOn)
{
    struct Row {
        double seconds;
        const char* text;
    };
    const Row rows[] = {{0, "0:00"},        {0.4, "0:00"},         {0.5, "0:01"},      {59.5, "1:00"},
                        {75.4, "1:15"},     {3599.4, "59:59"},     {3599.5, "1:00:00"}, {3725, "1:02:05"},
                        {36000, "10:00:00"}, {2.4, "0:02"}};
    for (const Row& row : rows) {
        EXPECT_EQ(TakeGroupCard::duration(row.seconds), QString::fromUtf8(row.text)) << row.seconds;
    }
}

// Keeping and reading are two different rules: the filter accepts numeric characters of any
// script, while wholeNumber reads ASCII digits only. A text such as ² can therefore stand in the
// field and still be no number. The limit of four counts characters, not UTF-16 units: 𝟙234 is
// five QChars long and is kept whole.
TEST(TakeGroupCardText, NumberFieldKeepsTheFirstFourNumericCharactersOfAnyScript)
{
    struct Row {
        const char* name;
        QString typed;
        QString kept;
        bool readsAsNumber;
    };
    const Row rows[] = {
        {"letters between digits", "12a3b4", "1234", true},
        {"five digits", "12345", "1234", true},
        {"signs and spaces", " -7 +", "7", true},
        {"empty", "", "", false},
        {"Arabic-Indic digits", QString::fromUtf8("١٢"), QString::fromUtf8("١٢"), false},
        {"superscript, fraction, Roman numeral", QString::fromUtf8("²½Ⅻ"), QString::fromUtf8("²½Ⅻ"), false},
        {"a digit outside the basic plane counts once", QString::fromUtf8("𝟙234"), QString::fromUtf8("𝟙234"), false},
        {"Hangul", QString::fromUtf8("삼3"), "3", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TakeGroupCard::filterNumber(row.typed), row.kept) << row.name;
        // Reads the filtered text, as that is what the field would hold; the signs typed in " -7
        // +" are gone by then.
        EXPECT_EQ(TakeGroupCard::wholeNumber(row.kept).has_value(), row.readsAsNumber) << row.name;
    }
}

// Nothing is trimmed, so a space before or a newline after the digits gives no number. The largest
// qint64 is read, and one more gives an empty result instead of wrapping round.
TEST(TakeGroupCardText, WholeNumberIsASignAndAsciiDigitsWithin64Bits)
{
    // Comparing an optional with a plain value also fails when the optional is empty, so these
    // lines check that a number was read at all.
    EXPECT_EQ(TakeGroupCard::wholeNumber("07"), 7);
    EXPECT_EQ(TakeGroupCard::wholeNumber("+3"), 3);
    EXPECT_EQ(TakeGroupCard::wholeNumber("-2"), -2);
    EXPECT_EQ(TakeGroupCard::wholeNumber("9223372036854775807"), std::numeric_limits<qint64>::max());
    EXPECT_FALSE(TakeGroupCard::wholeNumber("9223372036854775808"));
    EXPECT_FALSE(TakeGroupCard::wholeNumber(" 1"));
    EXPECT_FALSE(TakeGroupCard::wholeNumber("1\n"));
    EXPECT_FALSE(TakeGroupCard::wholeNumber("+"));
}

class TakeGroupCardTest : public TakePanelFixture {
protected:
    // Builds the card on first use and returns the same one for the rest of the test, so its group
    // and edit row carry over from call to call.
    TakeGroupCard& card()
    {
        if (!m_card) {
            m_card = std::make_unique<TakeGroupCard>(&session());
        }
        return *m_card;
    }
    // Shows the card in an active window so that its field can take the keyboard.
    void showActive()
    {
        card().show();
        card().activateWindow();
        // activateWindow() only asks the window system; this sets the active window on Qt's side
        // as well.
        QApplication::setActiveWindow(&card());
        // A failed ASSERT returns from this helper only, and the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&card()));
    }
    // Sends the text key by key, so the filter acts on every keystroke as it would for a user. An
    // empty text sends no key and just leaves the field cleared.
    void typeNumber(const QString& text)
    {
        card().numberField()->clear();
        QTest::keyClicks(card().numberField(), text);
    }

private:
    std::unique_ptr<TakeGroupCard> m_card;
};

// At 25 fps 60 frames are 2.4 s, shown as 0:02 with the mark; 75 frames are exactly 3 s and get
// none, as the mark is for lengths strictly below the limit. 1488 frames are 59.52 s and round up
// to 1:00. An open take reads 0:00 but is not called short.
TEST_F(TakeGroupCardTest, ShowsTitleCamerasLengthAndTheShortMarkBelowTheSetting)
{
    struct Row {
        const char* name;
        int64_t frames; // at 25 fps
        bool open;
        const char* length;
        bool isShort;
    };
    const Row rows[] = {
        {"2.4 s", 60, false, "0:02", true},
        {"exactly 3 s", 75, false, "0:03", false},
        {"still recording", 0, true, "0:00", false},
        {"59.5 s", 1488, false, "1:00", false},
    };
    int minute = 0;
    for (const Row& row : rows) {
        // Incremented before use, so the rows pass 2, 4, 6 and 8, and no two share a value
        // although all have take number 5.
        const TakeGroupRef group = recordTake(5, minute += 2, {"A", "B"}, row.frames, row.open);
        card().setGroup(group);
        EXPECT_EQ(card().titleLabel()->text(), "S12 · C3 · T05") << row.name;
        EXPECT_EQ(card().camerasLabel()->text(), "CAM A, B") << row.name;
        EXPECT_EQ(card().lengthLabel()->text(), row.length) << row.name;
        // The card is never shown here, so isVisible() would be false for every child; isHidden()
        // tells whether the mark itself was hidden.
        EXPECT_EQ(!card().shortTakeMark()->isHidden(), row.isShort) << row.name;
    }
}

// setGroup is not called again after the take closes, so the card has to pick up the change from
// the session: 50 frames give 2 s, which is short.
TEST_F(TakeGroupCardTest, TheLengthAndMarkFollowATakeThatCloses)
{
    const TakeGroupRef group = recordTake(5, 0, {"A"}, 0, true);
    card().setGroup(group);
    EXPECT_EQ(card().lengthLabel()->text(), "0:00");
    EXPECT_TRUE(card().shortTakeMark()->isHidden());
    group->takes().first()->setDurationFrames(50);
    session().takeFinished(group->takes().first());
    EXPECT_EQ(card().lengthLabel()->text(), "0:02");
    EXPECT_FALSE(card().shortTakeMark()->isHidden());
}

TEST_F(TakeGroupCardTest, ATakeWhoseMovieIsMissingOrUnreadableSaysSoInsteadOfAShortLength)
{
    // B's movie vanished while it recorded, then A's disk could not give its file back.
    const TakeGroupRef group = recordTake(5, 0, {"A", "B"}, 400, true);
    card().setGroup(group);
    const TakeRef a = group->takes().at(0);
    const TakeRef b = group->takes().at(1);
    b->setFile(TakeFile::Missing);
    session().takeFinished(b);
    a->setDurationFrames(400);
    session().takeFinished(a);
    // 400 frames give A's 0:16. B has no length to offer, so its state is added after A's instead
    // of counting as zero.
    EXPECT_EQ(card().lengthLabel()->text(), "0:16 · B 파일 없음");
    EXPECT_TRUE(card().shortTakeMark()->isHidden());
    // No session call follows, so the card must react to the take's own change of file state. The
    // states are listed in camera order, A before B, although B failed first.
    a->setFile(TakeFile::Unreadable);
    EXPECT_EQ(card().lengthLabel()->text(), "A 파일을 읽을 수 없음 · B 파일 없음");
    EXPECT_TRUE(card().shortTakeMark()->isHidden());

    // A take alone: its state in place of "0:00" and the short mark.
    const TakeGroupRef lone = recordTake(6, 2, {"C"}, 0, true);
    lone->takes().first()->setFile(TakeFile::Missing);
    session().takeFinished(lone->takes().first());
    card().setGroup(lone);
    EXPECT_EQ(card().lengthLabel()->text(), "파일 없음");
    EXPECT_TRUE(card().shortTakeMark()->isHidden());
}

TEST_F(TakeGroupCardTest, KeepClearsThePanelGroupAndLeavesTheFiles)
{
    const TakeGroupRef group = recordTake(5);
    // Recording has already put the group in the panel. Without this the check after the click
    // could pass with Keep doing nothing.
    ASSERT_EQ(session().takePanelGroupID(), group->id);
    card().setGroup(group);
    card().keepButton()->click();
    EXPECT_FALSE(session().takePanelGroupID());
    EXPECT_TRUE(QFile::exists(recorded("S012_C003_T05_A.mov")));
    EXPECT_EQ(session().takeGroups().size(), 1);
}

// A take without a number has nothing to change, but it can still be kept or deleted.
TEST_F(TakeGroupCardTest, RenumberIsOfferedOnlyForNumberedTakes)
{
    const TakeGroupRef timecode = record({plainTake("A", 0)});
    card().setGroup(timecode);
    EXPECT_FALSE(card().renumberButton()->isEnabled());
    EXPECT_TRUE(card().keepButton()->isEnabled());
    EXPECT_TRUE(card().deleteButton()->isEnabled());

    const TakeGroupRef numbered = recordTake(5, 1);
    card().setGroup(numbered);
    EXPECT_TRUE(card().renumberButton()->isEnabled());
}

TEST_F(TakeGroupCardTest, TheNumberFieldStartsAtTheFirstTakesNumberFiltersAndRefusesZero)
{
    const TakeGroupRef group = recordTake(7);
    card().setGroup(group);
    showActive();
    card().renumberButton()->click();
    EXPECT_TRUE(card().isEditing());
    // Take number 7 is offered padded to two digits, as in the file name.
    EXPECT_EQ(card().number(), "07");
    EXPECT_TRUE(card().numberField()->isVisible());
    // Focus may arrive only once events have been processed, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return card().numberField()->hasFocus(); }, 5000));

    typeNumber("12a3b4");
    EXPECT_EQ(card().number(), "1234");
    typeNumber("98765");
    EXPECT_EQ(card().number(), "9876");
    typeNumber("");
    EXPECT_FALSE(card().applyButton()->isEnabled());
    typeNumber(QString::fromUtf8("²"));
    EXPECT_EQ(card().number(), QString::fromUtf8("²")); // numeric, but no whole number
    EXPECT_FALSE(card().applyButton()->isEnabled());

    // Zero is a whole number, so the button is enabled; the refusal comes only when it is applied.
    typeNumber("0");
    EXPECT_TRUE(card().applyButton()->isEnabled());
    card().applyButton()->click();
    EXPECT_EQ(session().message(), "테이크 번호는 1 이상이어야 합니다");
    EXPECT_TRUE(card().isEditing()); // a refusal keeps the edit row with the number typed
    EXPECT_EQ(card().number(), "0");
    EXPECT_TRUE(QFile::exists(recorded("S012_C003_T07_A.mov")));

    card().cancelButton()->click();
    EXPECT_FALSE(card().isEditing());
    EXPECT_EQ(group->takes().first()->takeNumber, 7);
}

TEST_F(TakeGroupCardTest, ReturnInTheFieldRenamesEveryFileOnDisk)
{
    const TakeGroupRef group = recordTake(5);
    card().setGroup(group);
    showActive();
    card().renumberButton()->click();
    typeNumber("8");
    QTest::keyClick(card().numberField(), Qt::Key_Return);

    EXPECT_FALSE(card().isEditing());
    const QDir folder(recordings());
    // Lists the whole folder, which also proves that no file is left under the old number.
    EXPECT_EQ(folder.entryList({"*.mov"}, QDir::Files, QDir::Name),
              (QStringList{"S012_C003_T08_A.mov", "S012_C003_T08_B.mov"}));
    EXPECT_EQ(card().titleLabel()->text(), "S12 · C3 · T08");
    EXPECT_EQ(session().message(), "S12 · C3 · T08 로 변경했습니다");
}

// Only camera B's new name is taken, and A could have been renamed. The listing shows A still at
// T05: the renumbering is done for every camera or for none.
TEST_F(TakeGroupCardTest, ARefusedRenumberKeepsTheEditRowAndEveryFile)
{
    const TakeGroupRef group = recordTake(5);
    touch("S012_C003_T09_B.mov"); // in the way of camera B
    card().setGroup(group);
    card().renumberButton()->click();
    typeNumber("9");
    card().applyButton()->click();

    EXPECT_TRUE(card().isEditing());
    EXPECT_EQ(session().message(), "S012_C003_T09_B.mov 파일이 이미 있습니다");
    EXPECT_EQ(QDir(recordings()).entryList({"*.mov"}, QDir::Files, QDir::Name),
              (QStringList{"S012_C003_T05_A.mov", "S012_C003_T05_B.mov", "S012_C003_T09_B.mov"}));
}

// The danger is a 9 typed for the first group being applied to the second, which took its place in
// the card while the edit row was open.
TEST_F(TakeGroupCardTest, AnotherGroupResetsTheEditRowSoItsNumberIsNeverApplied)
{
    const TakeGroupRef first = recordTake(5, 0);
    const TakeGroupRef second = recordTake(3, 1);
    card().setGroup(first);
    card().renumberButton()->click();
    typeNumber("9");
    ASSERT_TRUE(card().isEditing());

    card().setGroup(second);
    EXPECT_FALSE(card().isEditing());
    EXPECT_EQ(card().number(), "");
    // Called directly, past the buttons, to show that apply itself does nothing when no edit is
    // open.
    card().apply(); // as Return would: nothing to apply
    QTest::keyClick(card().numberField(), Qt::Key_Return);
    EXPECT_EQ(second->takes().first()->takeNumber, 3);
    EXPECT_EQ(first->takes().first()->takeNumber, 5);
    EXPECT_TRUE(QFile::exists(recorded("S012_C003_T03_A.mov")));

    // The same group again (a later assignment of the same id) keeps what is being typed.
    card().renumberButton()->click();
    typeNumber("4");
    card().setGroup(second);
    EXPECT_TRUE(card().isEditing());
    EXPECT_EQ(card().number(), "4");
    // No group at all, then the same group back: a new card, as when the panel was hidden.
    card().setGroup(nullptr);
    // Clearing the group made the card forget it, so the same group now counts as a new one and
    // the edit row closes, unlike in the direct reassignment above.
    card().setGroup(second);
    EXPECT_FALSE(card().isEditing());
}

// The card passes the click on even while the take is open; the refusal and its message come from
// the session, and the file stays.
TEST_F(TakeGroupCardTest, DeleteOfARecordingGroupIsRefusedBySession)
{
    const TakeGroupRef group = recordTake(5, 0, {"A"}, 0, true);
    card().setGroup(group);
    card().deleteButton()->click();
    EXPECT_EQ(session().message(), "녹화 중인 테이크는 지울 수 없습니다");
    EXPECT_TRUE(QFile::exists(recorded("S012_C003_T05_A.mov")));
}

} // namespace
