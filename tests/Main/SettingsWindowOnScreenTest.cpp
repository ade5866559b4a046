// The settings window on the real takekeeper binary, on an X server of the test's own with a window manager
// (openbox): the size and place the operator gives it stay while the operator types into it.
#include "DesktopApp.h"

#include <QImage>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

namespace {

constexpr int kSettleMs = 1'500; // for a window that must not move: time enough for it to have moved
constexpr const char* kScenario = R"json({
  "devices": [{"name": "Settings Camera 1", "camera": "A", "mode": "1080p23.98"}],
  "timeline": []
})json";

class SettingsWindowOnScreenTest : public ::testing::Test, protected DesktopApp {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Dated folders on: the recording tab shows the day-label field.
        QSettings(dir.filePath("settings.ini"), QSettings::IniFormat).setValue("takekeeper.dateFolder", true);
        startApp({1366, 768}, kScenario);
    }
    void TearDown() override { stopApp(); }

    QVariant setting(const QString& key) const
    {
        return QSettings(dir.filePath("settings.ini"), QSettings::IniFormat).value(key);
    }
    static std::string text(const QRect& r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    }
};

} // namespace

TEST_F(SettingsWindowOnScreenTest, ShortenedAndPlacedLowTheWindowKeepsItsGeometryWhileTheOperatorTypes)
{
    xdotool({"windowactivate", "--sync", mainWindow});
    ASSERT_TRUE(waitFor([&] { return activeWindowName() == "Takekeeper"; })) << activeWindowName().toStdString();
    QString settings;
    ASSERT_NO_FATAL_FAILURE(openRecordingSettings(settings));
    QThread::msleep(500);
    const QRect full = geometry(settings);

    // The operator makes it 240 px shorter and drags it low, its foot 20 px above the screen's.
    const int height = full.height() - 240;
    xdotool({"windowsize", settings, QString::number(full.width()), QString::number(height)});
    xdotool({"windowmove", settings, "200", QString::number(768 - 20 - height)});
    ASSERT_TRUE(waitFor([&] { return geometry(settings).height() == height && geometry(settings).y() > 300; }, 10'000))
        << text(geometry(settings));
    QThread::msleep(kSettleMs);
    const QRect operators = geometry(settings);
    ASSERT_EQ(operators.height(), height) << text(operators);

    // A click into the day-label field ("회차 글자", the fourth row of the page, at the top of the
    // window's content: the page is scrolled to its head), then a word typed.
    xdotool({"mousemove", QString::number(operators.x() + 300), QString::number(operators.y() + 199), "click", "1"});
    QThread::msleep(300);
    xdotool({"type", "--delay", "150", "Day"});
    ASSERT_TRUE(waitFor([&] { return setting("takekeeper.dateFolderPrefix").toString() == "Day"; }, 10'000))
        << "the click missed the day-label field: " << setting("takekeeper.dateFolderPrefix").toString().toStdString();
    QThread::msleep(kSettleMs);
    EXPECT_EQ(text(geometry(settings)), text(operators));
    std::printf("shortened to %s, after typing at %s\n", text(operators).c_str(), text(geometry(settings)).c_str());
}
