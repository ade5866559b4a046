// The user's appearance choice for the whole application (follow the system, always light, always dark),
// stored in the settings, and the light and dark palettes it applies.
#pragma once

#include "App/AppSettings.h"
#include "UI/Common/Theme.h"

#include <QDBusConnection>
#include <QList>
#include <QPalette>
#include <QString>

#include <functional>
#include <optional>

enum class AppAppearance { system, light, dark };

namespace Appearance {

// Every case in the settings window's order, with its raw value and its label there.
const QList<AppAppearance>& allCases();
QString rawValue(AppAppearance appearance);
QString label(AppAppearance appearance); // "시스템", "라이트", "다크"
// Exactly "system", "light" or "dark" (case-sensitive); nothing for any other text.
std::optional<AppAppearance> fromRawValue(const QString& raw);

// The stored choice: "light" and "dark" as they say, any other text or none is system. Never rewrites it.
AppAppearance saved(const AppSettings& settings);

// The bus on which the desktop's settings portal is asked and followed; the session bus until one is
// given (tests give a private bus with a portal of their own). Main thread, QApplication.
void setDesktopBus(const QDBusConnection& bus);

// The scheme the desktop prefers: the freedesktop settings portal's colour scheme over D-Bus (1 prefers
// dark), light when there is no portal or it has no preference. Main thread; asks the bus at most 0.5 s.
ColorScheme desktopScheme();
// While the choice is system, the application's palette follows the portal's changes of the colour
// scheme as the desktop switches (see apply).
// The scheme an appearance draws in; system asks desktopScheme.
ColorScheme resolve(AppAppearance appearance, const std::function<ColorScheme()>& desktop = desktopScheme);

// The application's palettes (Fusion style): window and bar grey from the theme, text in ink.
QPalette palette(ColorScheme scheme);

// Sets the application's style (Fusion, once) and palette for the appearance. Main thread, QApplication.
void apply(AppAppearance appearance);

} // namespace Appearance
