// The per-device keys and the stored form of a device's naming.
#include "Capture/DeviceSettings.h"

#include "Platform/Settings.h"

#include <QRegularExpression>
#include <QVariantMap>

namespace {

// The naming dictionary's entries: texts only, switches as "1" or "0", the TEST count in decimal.
constexpr auto kSceneEntry = "scene";
// These strings are part of the stored form: after renaming one, naming() no longer finds what was
// saved under the old text and falls back to that field's default.
constexpr auto kCutEntry = "cut";
constexpr auto kSeasonEntry = "season";
constexpr auto kEpisodeEntry = "episode";
constexpr auto kFpsEntry = "fps";
constexpr auto kIncludeFpsEntry = "includeFps";
constexpr auto kIncludeTestEntry = "includeTest";
constexpr auto kTestCounterEntry = "testCounter";
const QString kSwitchOn = QStringLiteral("1");
const QString kSwitchOff = QStringLiteral("0");

// A decimal whole number with an optional sign; none for anything else, or beyond 64 bits.
std::optional<qint64> wholeNumber(const QString& text)
{
    // Anchored because toLongLong alone would also accept surrounding white space; here " 5" and
    // "12a" both give none.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern("[+-]?[0-9]+"));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    // The pattern sets no limit on length, so ok catches overflow: 9223372036854775808, one past
    // the largest qint64, matches but gives none.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

DeviceSettings::DeviceSettings(Settings& store, const QString& displayName)
    : m_store(&store), m_displayName(displayName)
{
}

QString DeviceSettings::key(const char* prefix) const { return Settings::deviceKey(prefix, m_displayName); }

std::optional<DLInputConnection> DeviceSettings::connection() const
{
    // The fallback -1 is neither connection's value, so an absent key ends in nullopt just as a
    // stored 7 does.
    const qint64 stored = m_store->integer(key(SettingsKey::connectionPrefix), -1);
    if (stored == qint64(DLInputConnection::SDI) || stored == qint64(DLInputConnection::HDMI)) {
        return DLInputConnection(stored);
    }
    return std::nullopt;
}

void DeviceSettings::setConnection(DLInputConnection connection)
{
    m_store->setValue(key(SettingsKey::connectionPrefix), int(connection));
}

NamingFields DeviceSettings::naming(const QString& cameraName) const
{
    NamingFields fields;
    fields.cameraName = cameraName;
    // Read before the dictionary, so the early returns below still carry the stored camera name. A
    // name stored as empty text counts as stored and replaces the fallback.
    const QVariant storedName = m_store->value(key(SettingsKey::cameraNamePrefix));
    if (storedName.isValid() && storedName.typeId() == QMetaType::QString) {
        fields.cameraName = storedName.toString();
    }

    const QVariant stored = m_store->value(key(SettingsKey::namingPrefix));
    if (!stored.isValid() || stored.typeId() != QMetaType::QVariantMap) {
        return fields;
    }
    const QVariantMap naming = stored.toMap();
    // Every value is checked before the first field is assigned, so a refused dictionary never
    // leaves fields half filled. Entries under keys not read below count too.
    for (const QVariant& value : naming) {
        if (value.typeId() != QMetaType::QString) {
            return fields; // a value of another type: the whole dictionary counts as absent
        }
    }
    fields.scene = naming.value(kSceneEntry).toString();
    // Tells a missing cut, which keeps the default, from one stored empty, which stays empty.
    if (naming.contains(kCutEntry)) {
        fields.cut = naming.value(kCutEntry).toString();
    }
    fields.season = naming.value(kSeasonEntry).toString();
    fields.episode = naming.value(kEpisodeEntry).toString();
    fields.fps = naming.value(kFpsEntry).toString();
    fields.includeFpsInName = naming.value(kIncludeFpsEntry).toString() == kSwitchOn;
    fields.includeTestInName = naming.value(kIncludeTestEntry).toString() == kSwitchOn;
    // "12" gives 12, while "1.5" or a missing entry gives 1. Zero and negative counts pass through
    // as stored.
    fields.testTakeCounter = wholeNumber(naming.value(kTestCounterEntry).toString()).value_or(1);
    return fields;
}

void DeviceSettings::setNaming(const NamingFields& fields)
{
    // Starts empty rather than from the stored map, so a new naming field has to be inserted here
    // as well as read in naming().
    QVariantMap naming;
    naming.insert(kSceneEntry, fields.scene);
    naming.insert(kCutEntry, fields.cut);
    naming.insert(kSeasonEntry, fields.season);
    naming.insert(kEpisodeEntry, fields.episode);
    naming.insert(kFpsEntry, fields.fps);
    // Switches and the count go in as text: a bool or a number here would make naming() refuse the
    // whole dictionary.
    naming.insert(kIncludeFpsEntry, fields.includeFpsInName ? kSwitchOn : kSwitchOff);
    naming.insert(kIncludeTestEntry, fields.includeTestInName ? kSwitchOn : kSwitchOff);
    naming.insert(kTestCounterEntry, QString::number(fields.testTakeCounter));
    m_store->setValue(key(SettingsKey::namingPrefix), naming);
}

void DeviceSettings::setCameraName(const QString& name) { m_store->setValue(key(SettingsKey::cameraNamePrefix), name); }

std::optional<TriggerKind> DeviceSettings::triggerKind() const
{
    const QVariant stored = m_store->value(key(SettingsKey::triggerPrefix));
    if (!stored.isValid() || stored.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return triggerKindFromLabel(stored.toString());
}

void DeviceSettings::setTriggerKind(TriggerKind kind)
{
    // The label itself is stored, so rewording a label makes triggerKind() return none for
    // settings saved with the old one.
    m_store->setValue(key(SettingsKey::triggerPrefix), triggerKindLabel(kind));
}
