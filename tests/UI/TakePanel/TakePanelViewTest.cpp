// The take panel's content: the card and the recent list derived from the session's groups, the rows'
// buttons, and a deletion that moves the files into the Trash of the test's own home.
#include "UI/TakePanel/TakePanelView.h"

#include "UI/TakePanel/TakePanelFixture.h"
#include "UI/TakePanel/RecentTakeRow.h"
#include "UI/TakePanel/TakeGroupCard.h"
#include "UI/TakePanel/TakePanelLabel.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Keeps the order of the groups, so comparing two of these lists checks which groups are there and
// in what sequence.
QList<QUuid> ids(const QList<TakeGroupRef>& groups)
{
    QList<QUuid> result;
    for (const TakeGroupRef& group : groups) {
        result.append(group->id);
    }
    return result;
}

// Both functions are called on the class with a plain list and an optional id, so these cases need
// no session and no widget.
TEST(TakePanelViewGroups, CurrentIsTheNamedGroupAndRecentTheFirstFiveOthers)
{
    QList<TakeGroupRef> groups;
    // Seven groups leave six others when one is named, one more than the list takes: with
    // groups[0] named, groups[6] drops off the end.
    for (int i = 0; i < 7; ++i) {
        groups.append(std::make_shared<TakeGroup>());
    }
    struct Row {
        const char* name;
        std::optional<QUuid> id;
        TakeGroupRef current;
        QList<TakeGroupRef> recent;
    };
    // The named group is skipped, not counted: with groups[2] named the list runs 0, 1, 3, 4, 5.
    // An id that matches nothing gives the same result as no id.
    const Row rows[] = {
        {"the newest", groups[0]->id, groups[0], groups.mid(1, 5)},
        {"one in the middle", groups[2]->id, groups[2], {groups[0], groups[1], groups[3], groups[4], groups[5]}},
        {"none", std::nullopt, nullptr, groups.mid(0, 5)},
        {"a group no longer listed", QUuid::createUuid(), nullptr, groups.mid(0, 5)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TakePanelView::current(groups, row.id), row.current) << row.name;
        EXPECT_EQ(ids(TakePanelView::recent(groups, row.id)), ids(row.recent)) << row.name;
    }
    EXPECT_EQ(TakePanelView::current({}, groups[0]->id), nullptr);
    EXPECT_TRUE(TakePanelView::recent({}, std::nullopt).isEmpty());
}

class TakePanelViewTest : public TakePanelFixture {
protected:
    // Made on first use, so a test chooses whether the view sees groups arrive or is built over a
    // session that already has them.
    TakePanelView& view()
    {
        if (!m_view) {
            m_view = std::make_unique<TakePanelView>(&session());
        }
        return *m_view;
    }
    QList<QUuid> rowIDs()
    {
        QList<QUuid> result;
        for (RecentTakeRow* row : view().rows()) {
            result.append(row->group()->id);
        }
        return result;
    }
    // Null when the group has no row, as for the one in the card or one past the fifth, so callers
    // must know it is listed before clicking through the result.
    RecentTakeRow* rowOf(const TakeGroupRef& group)
    {
        for (RecentTakeRow* row : view().rows()) {
            if (row->group() == group) {
                return row;
            }
        }
        return nullptr;
    }

private:
    // A member of the derived fixture, so it is destroyed before the members of the base fixtures.
    std::unique_ptr<TakePanelView> m_view;
};

TEST_F(TakePanelViewTest, OneGroupShowsTheCardWithoutTheRecentList)
{
    // Shown first because isVisible() is true only inside a shown window, while isHidden() reads
    // the widget's own flag either way.
    view().show();
    EXPECT_TRUE(view().card()->isHidden()); // nothing recorded: the insets only
    EXPECT_TRUE(view().divider()->isHidden());

    const TakeGroupRef group = recordTake(5);
    // No turn of the event loop is waited for: the view has to follow the session within the calls
    // that record the take.
    EXPECT_EQ(view().card()->group(), group);
    EXPECT_TRUE(view().card()->isVisible());
    EXPECT_TRUE(view().divider()->isHidden());
    EXPECT_TRUE(view().recentToggle()->isHidden());
    EXPECT_EQ(view().width(), TakePanelView::kWidth);
}

TEST_F(TakePanelViewTest, SevenGroupsListTheFiveBeforeTheNewestNewestFirst)
{
    QList<TakeGroupRef> groups;
    for (int i = 0; i < 7; ++i) {
        // Starts a minute apart make separate groups, where the half second between cameras makes
        // one. Prepending matches the session's newest first order: groups[0] is take 7, groups[6]
        // take 1.
        groups.prepend(recordTake(i + 1, i));
    }
    view().show();
    EXPECT_EQ(view().card()->group(), groups[0]);
    EXPECT_TRUE(view().divider()->isVisible());
    EXPECT_EQ(view().recentToggle()->text(), "최근 테이크 5");
    // Takes 6 down to 2; take 7 is in the card and take 1 is past the limit.
    EXPECT_EQ(rowIDs(), ids(groups.mid(1, 5)));
    EXPECT_EQ(view().rows().first()->titleLabel()->text(), "S12 · C3 · T06");
    // 250 frames at 25 fps last 10 seconds, hence 0:10.
    EXPECT_EQ(view().rows().first()->detailLabel()->text(), "CAM A, B · 0:10");

    // Closed at first; the whole toggle opens it.
    EXPECT_FALSE(view().rows().first()->isVisible());
    QTest::mouseClick(view().recentToggle(), Qt::LeftButton, {}, QPoint(view().recentToggle()->width() - 5, 5));
    EXPECT_TRUE(view().showRecent());
    // Being visible is not enough: the row must also have been given a height by the layout, which
    // may need the event loop to run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view().rows().last()->isVisible() && view().rows().last()->height() > 0; }));

    // No group named: no card, the five newest.
    session().setTakePanelGroupID(std::nullopt);
    EXPECT_TRUE(view().card()->isHidden());
    // Take 7 moves from the card into the list, which now runs from take 7 to take 3 and pushes
    // take 2 out.
    EXPECT_EQ(rowIDs(), ids(groups.mid(0, 5)));
}

TEST_F(TakePanelViewTest, ThePencilBringsARowsGroupIntoAFreshCard)
{
    const TakeGroupRef older = recordTake(1, 0);
    const TakeGroupRef newer = recordTake(2, 1);
    view().setShowRecent(true);
    ASSERT_EQ(rowIDs(), QList<QUuid>{older->id});
    view().card()->beginEditing(); // a number typed for the newer group...
    view().card()->numberField()->setText("9");

    rowOf(older)->showButton()->click();
    EXPECT_EQ(session().takePanelGroupID(), older->id);
    EXPECT_EQ(view().card()->group(), older);
    EXPECT_EQ(rowIDs(), QList<QUuid>{newer->id});
    // ...is never applied to the older one.
    EXPECT_FALSE(view().card()->isEditing());
    // Return would apply the 9 if the edit had survived the change of group; both takes must keep
    // the numbers they were recorded with.
    QTest::keyClick(view().card()->numberField(), Qt::Key_Return);
    EXPECT_EQ(older->takes().first()->takeNumber, 1);
    EXPECT_EQ(newer->takes().first()->takeNumber, 2);
}

TEST_F(TakePanelViewTest, ARowsButtonsWaitUntilEveryTakeOfItsGroupIsClosed)
{
    // Left open: both takes are started and given a length, but takeFinished is not called for
    // them.
    const TakeGroupRef recording = recordTake(1, 0, {"A", "B"}, 250, true);
    const TakeGroupRef shown = record({numberedTake("20", "1", "C", 1, 60)});
    // Names the closed group, so that the one still recording is listed as a row instead of
    // filling the card.
    session().setTakePanelGroupID(shown->id);
    view().setShowRecent(true);
    // This pointer is used again after both takeFinished calls, so the test relies on the view
    // updating the row in place while its group stays listed.
    RecentTakeRow* row = rowOf(recording);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->showButton()->isEnabled());
    EXPECT_FALSE(row->trashButton()->isEnabled());

    session().takeFinished(recording->takes()[0]);
    EXPECT_FALSE(row->trashButton()->isEnabled()); // B still records
    session().takeFinished(recording->takes()[1]);
    EXPECT_TRUE(row->showButton()->isEnabled());
    EXPECT_TRUE(row->trashButton()->isEnabled());
}

TEST_F(TakePanelViewTest, RowsFollowDeletionsAndTheCountFollows)
{
    const TakeGroupRef first = recordTake(1, 0);
    const TakeGroupRef second = recordTake(2, 1);
    recordTake(3, 2);
    view().setShowRecent(true);
    ASSERT_EQ(view().recentToggle()->text(), "최근 테이크 2");

    rowOf(first)->trashButton()->click(); // the row's own button removes the row, once its files are gone
    EXPECT_TRUE(pumpUntil([&] { return rowIDs() == QList<QUuid>{second->id}; }));
    EXPECT_EQ(view().recentToggle()->text(), "최근 테이크 1");
    EXPECT_EQ(trashed, (QStringList{recorded("S012_C003_T01_A.mov"), recorded("S012_C003_T01_B.mov")}));
    // Delivers pending deleteLater calls, so the count below is taken once a removed row's widget
    // is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view().rows().size(), 1);
}

// The real Trash: the freedesktop Trash under the test's own home.
class TakePanelTrashTest : public TakePanelViewTest {
protected:
    // The old values are read before they are overwritten, since the environment belongs to the
    // whole process and TearDown has to put it back for later tests.
    void SetUp() override
    {
        TakePanelViewTest::SetUp();
        m_oldHome = qgetenv("HOME");
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        QDir().mkpath(dir.filePath("data")); // as every home has; the Trash folder itself is made on first use
    }
    void TearDown() override
    {
        qputenv("HOME", m_oldHome);
        // qgetenv gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing, so the two are restored differently.
        if (m_oldDataHome.isNull()) {
            qunsetenv("XDG_DATA_HOME");
        } else {
            qputenv("XDG_DATA_HOME", m_oldDataHome);
        }
        TakePanelViewTest::TearDown();
    }
    // Changes only how files are trashed; the rest stays as the base fixture sets it up.
    CaptureSession::Environment environment() override
    {
        CaptureSession::Environment env = TakePanelViewTest::environment();
        env.moveToTrash = nullptr; // the real Trash
        return env;
    }
    // The freedesktop layout under XDG_DATA_HOME: the files themselves go in Trash/files, with a
    // matching .trashinfo for each in Trash/info.
    QString trash(const QString& name) const { return dir.filePath("data/Trash/files/" + name); }

private:
    QByteArray m_oldHome, m_oldDataHome;
};

TEST_F(TakePanelTrashTest, TheCardsDeleteMovesTheFilesIntoTheTrash)
{
    const TakeGroupRef group = recordTake(5);
    view().card()->deleteButton()->click();

    // The deletion may finish after the click returns, so the files are checked only once the
    // group has left the session.
    ASSERT_TRUE(pumpUntil([&] { return session().takeGroups().isEmpty(); }));
    EXPECT_FALSE(QFile::exists(recorded("S012_C003_T05_A.mov")));
    EXPECT_FALSE(QFile::exists(recorded("S012_C003_T05_B.mov")));
    EXPECT_TRUE(QFile::exists(trash("S012_C003_T05_A.mov")));
    EXPECT_TRUE(QFile::exists(trash("S012_C003_T05_B.mov")));
    EXPECT_TRUE(QFile::exists(dir.filePath("data/Trash/info/S012_C003_T05_A.mov.trashinfo")));
    EXPECT_EQ(session().message(), "S12 · C3 · T05 휴지통으로 이동 — 다음 녹화가 이 번호를 다시 씁니다");
    EXPECT_TRUE(session().takeGroups().isEmpty());
    EXPECT_FALSE(session().takePanelGroupID());
    EXPECT_TRUE(view().card()->isHidden());
}

} // namespace
