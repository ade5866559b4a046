// The take panel's colours and fonts.
#include "UI/TakePanel/TakePanelStyle.h"

#include <QFontDatabase>

namespace TakePanelStyle {

namespace {
// The platform's standard orange and red, light and dark.
const QColor kOrangeLight(255, 149, 0);
const QColor kOrangeDark(255, 159, 10);
const QColor kRedLight(255, 59, 48);
const QColor kRedDark(255, 69, 58);
} // namespace

QColor secondary(ColorScheme scheme)
{
    return Theme::ink(kSecondaryOpacity, scheme);
}

QColor orange(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? kOrangeDark : kOrangeLight;
}

QColor red(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? kRedDark : kRedLight;
}

QFont font(int pixelSize, QFont::Weight weight, bool monospaced)
{
    QFont f; // nothing resolved yet: what is not set below comes from the widget's parent
    if (monospaced) {
        f.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
        f.setStyleHint(QFont::Monospace);
    }
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

} // namespace TakePanelStyle
