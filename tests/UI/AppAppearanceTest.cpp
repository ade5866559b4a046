// The stored appearance choice and the schemes and palettes it gives.
#include "UI/AppAppearance.h"

#include "Platform/Settings.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Follows the appearance choice from its stored text to the colours on screen. Raw values map to
// the three choices, with system as the fallback when reading settings; resolve turns a choice and
// a desktop query into light or dark; apply sets the application palette, from which Theme reads
// the scheme back. The last test changes that palette for the whole process and ends on light.
TEST(AppAppearance, SavedReadsExactlyTheThreeRawValuesAndElseSystem)
{
    QTemporaryDir dir;
    // A settings file in a temporary folder keeps the user's own settings out of the test and
    // starts with the key absent.
    Settings store(dir.filePath("settings.ini"));
    EXPECT_EQ(Appearance::saved(AppSettings(store)), AppAppearance::system) << "absent";

    struct Row {
        QVariant stored;
        AppAppearance expected;
    };
    const Row rows[] = {
        {"system", AppAppearance::system}, {"light", AppAppearance::light}, {"dark", AppAppearance::dark},
        {"Dark", AppAppearance::system},   {"auto", AppAppearance::system}, {"", AppAppearance::system},
        {" dark", AppAppearance::system},  {1, AppAppearance::system},
    };
    for (const Row& row : rows) {
        store.setValue(SettingsKey::appearance, row.stored);
        EXPECT_EQ(Appearance::saved(AppSettings(store)), row.expected) << row.stored.toString().toStdString();
        // Checked after the read, so an unknown value such as "auto" is treated as system yet
        // stays stored as it was.
        EXPECT_EQ(store.value(SettingsKey::appearance), row.stored) << "reading never rewrites the key";
    }
}

TEST(AppAppearance, CasesRawValuesAndLabelsInPickerOrder)
{
    const QList<AppAppearance> expected = {AppAppearance::system, AppAppearance::light, AppAppearance::dark};
    EXPECT_EQ(Appearance::allCases(), expected);
    QStringList raw, labels;
    for (AppAppearance a : Appearance::allCases()) {
        raw << Appearance::rawValue(a);
        labels << Appearance::label(a);
        EXPECT_EQ(Appearance::fromRawValue(Appearance::rawValue(a)), a);
    }
    EXPECT_EQ(raw, QStringList({"system", "light", "dark"}));
    EXPECT_EQ(labels, QStringList({"시스템", "라이트", "다크"}));
    // Here an unknown text gives no value; falling back to system is left to saved.
    EXPECT_EQ(Appearance::fromRawValue("LIGHT"), std::nullopt);
}

TEST(AppAppearance, SystemFollowsTheDesktopAndTheOthersIgnoreIt)
{
    // The desktop's answer is passed in as a function, so the results do not depend on the machine
    // running the test.
    const auto darkDesktop = [] { return ColorScheme::dark; };
    const auto lightDesktop = [] { return ColorScheme::light; };
    EXPECT_EQ(Appearance::resolve(AppAppearance::system, darkDesktop), ColorScheme::dark);
    EXPECT_EQ(Appearance::resolve(AppAppearance::system, lightDesktop), ColorScheme::light);
    EXPECT_EQ(Appearance::resolve(AppAppearance::light, darkDesktop), ColorScheme::light);
    EXPECT_EQ(Appearance::resolve(AppAppearance::dark, lightDesktop), ColorScheme::dark);
    EXPECT_EQ(Appearance::resolve(AppAppearance::system, nullptr), ColorScheme::light) << "no desktop preference";
}

TEST(AppAppearance, ApplyingSetsThePaletteThatTheThemeReadsItsSchemeFrom)
{
    Appearance::apply(AppAppearance::dark);
    EXPECT_EQ(Theme::scheme(), ColorScheme::dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::bar(ColorScheme::dark));
    // Lightness runs from 0 to 255, so these bounds ask for clearly light text on dark, and below
    // for dark text on light, without fixing exact colours.
    EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 200);

    Appearance::apply(AppAppearance::light);
    EXPECT_EQ(Theme::scheme(), ColorScheme::light);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), Theme::bar(ColorScheme::light));
    EXPECT_LT(QApplication::palette().color(QPalette::WindowText).lightness(), 60);
}
