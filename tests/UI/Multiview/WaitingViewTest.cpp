// The waiting screen: which blocks show, and the copied report.
#include "UI/Multiview/WaitingView.h"

#include "UI/Common/TileFont.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// All the flags are good and the check is done, so the empty acceptedNames is the single thing
// left to report. The cases below lean on this: adding one name or clearing checked must be enough
// to take the problem block away.
DeviceDiagnostics withProblem()
{
    DeviceDiagnostics d;
    d.frameworkInstalled = true;
    d.driverLoadable = true;
    d.discoveryStarted = true;
    d.requiredVersion = "16.0";
    d.checked = true;
    return d; // no device found
}

} // namespace

TEST(WaitingView, BlocksShowByMessageProblemAndDriver)
{
    // Still has no accepted device, so its row differs from the first one only in checked: a
    // result that isn't in yet must not be shown as a problem.
    DeviceDiagnostics unchecked = withProblem();
    unchecked.checked = false;
    const DeviceDiagnostics fine = [] {
        DeviceDiagnostics d = withProblem();
        d.acceptedNames = {"Cam"};
        return d;
    }();
    struct Row {
        const char* name;
        QString message;
        DeviceDiagnostics diagnostics;
        bool driverInstalled;
        WaitingView::Blocks expected;
    };
    // The expected blocks are in the order message, problem, driver hint. The problem needs a
    // message beside it, while the hint depends on the driver alone.
    const Row rows[] = {
        {"message and problem", "캡처 장치가 없습니다.", withProblem(), true, {true, true, false}},
        {"no message hides the problem too", "", withProblem(), true, {false, false, false}},
        {"no message, no driver: only the hint", "", withProblem(), false, {false, false, true}},
        {"not yet checked: no problem block", "캡처 장치가 없습니다.", unchecked, true, {true, false, false}},
        {"message without a problem", "x", fine, true, {true, false, false}},
        {"everything", "x", withProblem(), false, {true, true, true}},
        {"driver missing while nothing else", "", DeviceDiagnostics(), false, {false, false, true}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WaitingView::blocksFor(row.message, row.diagnostics, row.driverInstalled), row.expected) << row.name;
    }
}

TEST(WaitingView, CopyPutsExactlyTheReportOnTheClipboardAndStaysCopied)
{
    bool driver = true;
    // The driver is captured by reference, so changing the variable later changes the answer the
    // view gets the next time it asks.
    WaitingView view(nullptr, [&] { return driver; });
    view.resize(900, 560);
    view.setState("캡처 장치가 없습니다.", withProblem());
    // The view is never shown, so isVisible() would be false here; isVisibleTo() leaves out the
    // hidden window and tells whether the button itself is hidden.
    EXPECT_TRUE(view.copyButton()->isVisibleTo(&view));
    EXPECT_EQ(view.copyButton()->text(), "진단 정보 복사");

    // Other text goes in first, so the comparison after the click can't pass on contents left from
    // before.
    QGuiApplication::clipboard()->setText("earlier contents");
    view.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), withProblem().report());
    EXPECT_EQ(view.copyButton()->text(), "복사했습니다 ✓");

    // A rebuild with new values keeps the copied state; the driver is asked again.
    driver = false;
    view.setState("캡처 장치가 없습니다.", withProblem());
    EXPECT_TRUE(view.copied());
    EXPECT_EQ(view.copyButton()->text(), "복사했습니다 ✓");
    EXPECT_TRUE(view.blocks().driverHint);
}

// The diagnosis never reaches past 520 pixels: a device name without spaces wider than that breaks inside.
TEST(WaitingView, TheDiagnosisWrapsAt520PixelsInsideAWordTooWideForALine)
{
    const QFont font = TileFont::make(12);
    const QFontMetrics metrics(font);
    const QString device = QStringLiteral("DeckLink_Quad_HDMI_Recorder_").repeated(6) + QStringLiteral("장치");
    // The premise of the long-word rows: with a font narrow enough for the name to fit, they would
    // prove nothing.
    ASSERT_GT(metrics.horizontalAdvance(device), 520);
    struct Row {
        const char* name;
        QString text;
        int lines; // at least
    };
    const Row rows[] = {
        {"short", QStringLiteral("캡처 장치가 없습니다"), 1},
        {"words", QStringLiteral("드라이버 ").repeated(40).trimmed(), 2},
        {"one long word", device, 2},
        {"a long word among words", QStringLiteral("장치 ") + device + QStringLiteral(" 를 찾지 못했습니다"), 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QStringList lines = WaitingView::wrappedLines(row.text, font, 520);
        EXPECT_GE(lines.size(), row.lines);
        for (const QString& line : lines) {
            EXPECT_LE(metrics.horizontalAdvance(line), 520) << line.toStdString();
        }
        // A break may drop the space it falls on, so both sides are compared without spaces. Every
        // other character must still be there, in its order.
        QString joined = lines.join(QString());
        QString expected = row.text;
        EXPECT_EQ(joined.remove(QLatin1Char(' ')), expected.remove(QLatin1Char(' '))); // nothing left out
    }
    // Empty text gives no line at all, not one empty line.
    EXPECT_TRUE(WaitingView::wrappedLines(QString(), font, 520).isEmpty());
}
