// The waiting screen: which blocks show, and the copied report.
#include "UI/WaitingView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Checks the rule that picks the waiting screen's blocks as a table, then a live view with its
// copy button. Both start from these diagnostics: everything is in place and checked, but no
// device name was accepted, which counts as a problem. The table's variants change one field of it
// or use default diagnostics.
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
    DeviceDiagnostics unchecked = withProblem();
    unchecked.checked = false;
    // One accepted name is enough to clear the problem.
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
    // The expected flags are message, problem and driver hint. The problem needs a message,
    // finished checks and no accepted name; the hint depends on the missing driver alone.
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
    // The lambda holds driver by reference, so a later change to the variable is seen the next
    // time the view asks.
    WaitingView view(nullptr, [&] { return driver; });
    view.resize(900, 560);
    view.setState("캡처 장치가 없습니다.", withProblem());
    // The view is never shown, so isVisible() would be false; isVisibleTo asks whether the button
    // would appear along with it.
    EXPECT_TRUE(view.copyButton()->isVisibleTo(&view));
    EXPECT_EQ(view.copyButton()->text(), "진단 정보 복사");

    // Known earlier contents make sure that the report can only have come from the click.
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
