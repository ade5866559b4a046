// The About panel: the application's name and version without a build number, and the maker's host as a
// centred small link.
#pragma once

#include <QString>

#include <memory>

class QMessageBox;
class QWidget;

namespace AboutPanel {

inline constexpr auto kTitle = "About Takekeeper";
// The maker's web host, shown bare and linked over https.
inline constexpr auto kMakerHost = "takekeeper.app";
// Wide enough for its title in the window manager's title bar.
inline constexpr int kMinimumWidth = 320;

// The credits as rich text: the host, linked, small, centred.
QString credits();
// The panel, not yet shown (show opens it; tests look at it).
std::unique_ptr<QMessageBox> make(QWidget* parent);
// Opens the panel, not modal, and brings it to the front; asked again while it is open, raises the same
// panel. It closes with its button or its window's close.
QMessageBox* show(QWidget* parent);

} // namespace AboutPanel
