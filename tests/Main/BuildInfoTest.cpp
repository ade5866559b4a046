// The diagnostics report names the version and the build the application was made from.
#include "Main/BuildInfo.h"

#include "App/DeviceDiagnostics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(BuildInfo, TheReportHeadingCarriesTheVersionAndTheCommitCountOfTheCheckout)
{
    BuildInfo::identify(*QCoreApplication::instance());
    const QString heading = DeviceDiagnostics{}.report().section(u'\n', 0, 0);
    EXPECT_TRUE(heading.startsWith(QStringLiteral("Takekeeper %1 (%2)").arg(BuildInfo::version(), BuildInfo::buildNumber())))
        << heading.toStdString();
    // Built from a checkout (a worktree's .git is a file), its commits are counted; "?" there would mean
    // nothing set the number. Outside a checkout the number is "?".
    const QString source = QDir(QStringLiteral(TK_TEST_DATA "/../..")).absolutePath();
    if (QFileInfo::exists(source + QStringLiteral("/.git"))) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\\A[1-9][0-9]*\\z")).match(BuildInfo::buildNumber()).hasMatch())
            << BuildInfo::buildNumber().toStdString();
    } else {
        EXPECT_EQ(BuildInfo::buildNumber(), QStringLiteral("?"));
    }
}
