// The About panel: the application's name and version without a build number, and the maker's host as a
// centred small link.
#pragma once

#include <QString>

class QWidget;

namespace AboutPanel {

inline constexpr auto kTitle = "About Takekeeper";
// The maker's web host, shown bare and linked over https.
inline constexpr auto kMakerHost = "takekeeper.app";

// The credits as rich text: the host, linked, small, centred.
QString credits();
// Opens the panel (modal to parent) and brings it to the front.
void show(QWidget* parent);

} // namespace AboutPanel
