// File names that stay inside their folder, and renames that never replace.
#include "Platform/SafeFileName.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Runs each name through safeFileName and compares the whole result, so a character that is
// replaced wrongly and one that is dropped both show up.
TEST(SafeFileNameTest, MapsWhatWouldLeaveOrHide)
{
    struct Row {
        QString name;
        QString expected;
    };
    // Leading dots become underscores one for one and a slash becomes a dash, so "../x" gives
    // "__-x". Dots further in stay, which keeps "a.b.mov" whole. NUL, tab, newline and DEL each
    // turn into one underscore, and an empty name still yields "_".
    const Row rows[] = {
        {"S012_C003_T01_A", "S012_C003_T01_A"},
        {"a/b", "a-b"},
        {"../x", "__-x"},
        {"..", "__"},
        {".hidden", "_hidden"},
        {QString("a") + QChar(0) + "b", "a_b"},
        {"a\tb\nc\x7f", "a_b_c_"},
        {"", "_"},
        {"a.b.mov", "a.b.mov"},
        {"장면 12", "장면 12"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(safeFileName(row.name), row.expected) << row.name.toStdString();
    }
}

TEST(SafeFileNameTest, CutsOnCharacterBoundariesWithinTheByteLimit)
{
    const QString hangul(200, QChar(0xAC00)); // 3 bytes each
    // 100 / 3 leaves 33 whole characters, 99 bytes; a 34th would need bytes 100 to 102.
    const QString cut = safeFileName(hangul, 100);
    EXPECT_EQ(cut.toUtf8().size(), 99);
    EXPECT_EQ(cut, QString(33, QChar(0xAC00)));

    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(100); // a surrogate pair, 4 bytes
    // Two emoji take 8 bytes and a third would need 12. QString stores each as two units, so a cut
    // between them would leave a high surrogate at the end.
    const QString cutEmoji = safeFileName(emoji, 10);
    EXPECT_EQ(cutEmoji.toUtf8().size(), 8);
    EXPECT_FALSE(cutEmoji.back().isHighSurrogate());
    EXPECT_LE(safeFileName(QString(400, 'x')).toUtf8().size(), kMaxFileNameBytes);
}

TEST(SafeFileNameTest, RenameNeverReplaces)
{
    QTemporaryDir dir;
    // A failed assertion in here returns from the lambda only. The file closes as the lambda ends,
    // so the content is written out before the renames.
    auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write("a.mov", "first");
    write("b.mov", "second");
    EXPECT_EQ(renameNoReplace(dir.filePath("a.mov"), dir.filePath("b.mov")), RenameResult::TargetExists);
    QFile b(dir.filePath("b.mov"));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), "second");
    EXPECT_TRUE(QFile::exists(dir.filePath("a.mov")));

    EXPECT_EQ(renameNoReplace(dir.filePath("a.mov"), dir.filePath("c.mov")), RenameResult::Renamed);
    EXPECT_FALSE(QFile::exists(dir.filePath("a.mov")));
    EXPECT_TRUE(QFile::exists(dir.filePath("c.mov")));
    EXPECT_EQ(renameNoReplace(dir.filePath("missing.mov"), dir.filePath("d.mov")), RenameResult::Failed);
}

} // namespace
