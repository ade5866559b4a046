// The machine model from the DMI product name, with its fallback.
#include "Platform/MachineModel.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(MachineModelTest, ReadsTheProductNameElsePC)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("product_name");
    {
        // The inner block ends the file's life, which flushes and closes it before machineModel
        // reads the path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ThinkStation P360\n");
    }
    EXPECT_EQ(machineModel(path), "ThinkStation P360");
    EXPECT_EQ(machineModel(dir.filePath("absent")), "PC");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A file holding only white space counts as having no name, so the fallback applies as for
        // an absent file.
        file.write(" \n");
    }
    EXPECT_EQ(machineModel(path), "PC");
}

} // namespace
