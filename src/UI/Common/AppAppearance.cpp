// Appearance choice, the desktop's colour-scheme preference and the application palettes.
#include "UI/Common/AppAppearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointer>
#include <QStyleFactory>

#include <optional>

namespace Appearance {
namespace {

// Turns an appearance choice into an application palette and keeps it in step with the desktop.
// apply resolves the choice to a scheme, asking the portal only when the choice is system, and
// sets the palette built from it. One shared follower listens for the portal's change signal and
// sets a new palette while its following flag, written by apply, is on. The blocking read and the
// signal share the same bus and the same decoding of the portal's value.
constexpr auto kPortalService = "org.freedesktop.portal.Desktop";
constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";
constexpr auto kPortalInterface = "org.freedesktop.portal.Settings";
constexpr auto kAppearanceNamespace = "org.freedesktop.appearance";
constexpr auto kColorSchemeKey = "color-scheme";
constexpr int kPortalPrefersDark = 1;
constexpr int kPortalTimeoutMs = 500;

// A portal value arrives wrapped once or twice in variants, depending on the portal's version.
QVariant unwrap(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// Dark needs a successful conversion and exactly 1; 0, 2 or a value that is not a number gives
// light.
ColorScheme schemeOfPortalValue(const QVariant& value)
{
    bool ok = false;
    const uint scheme = unwrap(value).toUInt(&ok);
    return ok && scheme == kPortalPrefersDark ? ColorScheme::dark : ColorScheme::light;
}

// The bus the portal is asked on: the session bus unless another was given.
std::optional<QDBusConnection>& givenBus()
{
    // Handed out by reference so that setDesktopBus can fill it; empty means no bus was given.
    static std::optional<QDBusConnection> bus;
    return bus;
}

QDBusConnection desktopBus()
{
    return givenBus().value_or(QDBusConnection::sessionBus());
}

// Follows the portal's changes while the choice is system. The slot takes the whole message: QtDBus does
// not deliver the signal's variant argument to a slot declared with QDBusVariant.
class DesktopFollower : public QObject {
    Q_OBJECT
public:
    static DesktopFollower& shared()
    {
        // Created on first use as a child of qApp, so QApplication must exist by then; its
        // constructor subscribes at once.
        static auto* follower = new DesktopFollower(qApp);
        return *follower;
    }
    bool following = false;

    void listen(QDBusConnection bus)
    {
        // The old subscription goes before m_bus is replaced, or signals from both buses would
        // reach the slot. m_bus is empty only on the constructor's call.
        if (m_bus)
            m_bus->disconnect(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("SettingChanged"), this,
                              SLOT(settingChanged(QDBusMessage)));
        m_bus = bus;
        m_bus->connect(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("SettingChanged"), this,
                       SLOT(settingChanged(QDBusMessage)));
    }

public slots:
    void settingChanged(const QDBusMessage& message)
    {
        const QList<QVariant> arguments = message.arguments();
        // The size test protects the indexing of namespace, key and value. While following is off
        // the signal still arrives and is dropped here, so a fixed light or dark choice stays as
        // it is.
        if (!following || arguments.size() < 3 || arguments[0].toString() != QLatin1String(kAppearanceNamespace) ||
            arguments[1].toString() != QLatin1String(kColorSchemeKey))
            return;
        QApplication::setPalette(palette(schemeOfPortalValue(arguments[2])));
    }

private:
    explicit DesktopFollower(QObject* parent) : QObject(parent) { listen(desktopBus()); }

    std::optional<QDBusConnection> m_bus;
};

} // namespace

const QList<AppAppearance>& allCases()
{
    static const QList<AppAppearance> cases = {AppAppearance::system, AppAppearance::light, AppAppearance::dark};
    return cases;
}

QString rawValue(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::light:
        return QStringLiteral("light");
    case AppAppearance::dark:
        return QStringLiteral("dark");
    case AppAppearance::system:
        break;
    }
    return QStringLiteral("system");
}

QString label(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::light:
        return QStringLiteral("라이트");
    case AppAppearance::dark:
        return QStringLiteral("다크");
    case AppAppearance::system:
        break;
    }
    return QStringLiteral("시스템");
}

std::optional<AppAppearance> fromRawValue(const QString& raw)
{
    // Searching through rawValue keeps the spellings in one place and the two functions inverse to
    // each other.
    for (AppAppearance appearance : allCases()) {
        if (rawValue(appearance) == raw)
            return appearance;
    }
    return std::nullopt;
}

AppAppearance saved(const AppSettings& settings)
{
    return fromRawValue(settings.appearance()).value_or(AppAppearance::system);
}

void setDesktopBus(const QDBusConnection& bus)
{
    // Stored before shared() is called: a follower created on the next line already subscribes on
    // this bus, and listen then renews that subscription.
    givenBus() = bus;
    DesktopFollower::shared().listen(bus);
}

ColorScheme desktopScheme()
{
    QDBusConnection bus = desktopBus();
    if (!bus.isConnected())
        return ColorScheme::light;
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface,
                                                       QStringLiteral("Read"));
    call << QString::fromLatin1(kAppearanceNamespace) << QString::fromLatin1(kColorSchemeKey);
    // QDBus::Block runs no event loop, so the interface stands still until the reply or the
    // timeout. An error or a timeout is not a ReplyMessage and ends as light.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return ColorScheme::light;
    return schemeOfPortalValue(reply.arguments().constFirst());
}

ColorScheme resolve(AppAppearance appearance, const std::function<ColorScheme()>& desktop)
{
    switch (appearance) {
    case AppAppearance::light:
        return ColorScheme::light;
    case AppAppearance::dark:
        return ColorScheme::dark;
    case AppAppearance::system:
        break;
    }
    // Light and dark have returned above without any D-Bus call; an empty function counts as
    // light.
    return desktop ? desktop() : ColorScheme::light;
}

QPalette palette(ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    const QColor window = Theme::bar(scheme);
    const QColor base = dark ? QColor(24, 24, 24) : QColor(Qt::white);
    const QColor text = Theme::ink(0.88, scheme);
    // Each channel is ink * a + window * (1 - a): an ink channel of 0 at alpha 0.25 over a window
    // channel of 0.8 gives 0.6.
    auto opaque = [&](double opacity) {
        // The ink over the window colour, as an opaque colour (palettes blend badly with alpha).
        const QColor ink = Theme::ink(opacity, scheme);
        const double a = ink.alphaF();
        return QColor::fromRgbF(float(ink.redF() * a + window.redF() * (1 - a)),
                                float(ink.greenF() * a + window.greenF() * (1 - a)),
                                float(ink.blueF() * a + window.blueF() * (1 - a)));
    };

    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, opaque(0.88));
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, dark ? QColor(36, 36, 36) : QColor(245, 245, 245));
    p.setColor(QPalette::Text, opaque(0.88));
    p.setColor(QPalette::PlaceholderText, opaque(0.4));
    p.setColor(QPalette::Button, dark ? QColor(52, 52, 52) : QColor(250, 250, 250));
    p.setColor(QPalette::ButtonText, opaque(0.88));
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, Theme::blue());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, Theme::blue());
    p.setColor(QPalette::LinkVisited, Theme::blue());
    p.setColor(QPalette::Light, dark ? QColor(70, 70, 70) : QColor(Qt::white));
    p.setColor(QPalette::Midlight, dark ? QColor(58, 58, 58) : QColor(228, 228, 228));
    p.setColor(QPalette::Mid, opaque(0.25));
    p.setColor(QPalette::Dark, opaque(0.45));
    p.setColor(QPalette::Shadow, dark ? QColor(0, 0, 0) : QColor(120, 120, 120));
    // setColor without a group writes all the colour groups, so the disabled colours must come
    // after the calls above or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, opaque(0.3));
    return p;
}

void apply(AppAppearance appearance)
{
    static bool styled = false;
    if (!styled) {
        styled = true;
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    // The first use of the follower subscribes before resolve reads the current scheme, so a
    // switch of the desktop between the two steps still arrives as a signal.
    DesktopFollower::shared().following = appearance == AppAppearance::system;
    QApplication::setPalette(palette(resolve(appearance)));
}

} // namespace Appearance

#include "AppAppearance.moc"
