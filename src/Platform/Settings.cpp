// QSettings-backed user defaults.
#include "Platform/Settings.h"

#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// References handed out by shared() stay valid only until useFile drops this object.
std::unique_ptr<Settings> g_shared;
QString g_sharedPath;

QString defaultPath()
{
    // A variable that is set but empty counts as unset, so the path falls through to the
    // configuration folder.
    const QString fromEnvironment = qEnvironmentVariable("TAKEKEEPER_SETTINGS");
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Takekeeper/takekeeper.ini";
}

} // namespace

Settings::Settings(const QString& iniPath, QObject* parent)
    : QObject(parent), m_store(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

Settings::~Settings() = default;

Settings& Settings::shared()
{
    if (!g_shared) {
        g_shared = std::make_unique<Settings>(g_sharedPath.isEmpty() ? defaultPath() : g_sharedPath);
    }
    return *g_shared;
}

void Settings::useFile(const QString& iniPath)
{
    // An empty path brings back the default one. The new store is built by the next shared(), and
    // connections made to the old object's changed signal end with it.
    g_sharedPath = iniPath;
    g_shared.reset();
}

QString Settings::deviceKey(const char* prefix, const QString& displayName)
{
    QString escaped = displayName;
    // The percent sign goes first, or those added by the later replacements would be escaped
    // again: "A/B%" becomes "A%2FB%25".
    escaped.replace('%', "%25").replace('/', "%2F").replace('\\', "%5C");
    return QString::fromLatin1(prefix) + escaped;
}

bool Settings::contains(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_store->contains(key);
}

QVariant Settings::value(const QString& key, const QVariant& fallback) const
{
    std::lock_guard lock(m_mutex);
    return m_store->value(key, fallback);
}

bool Settings::flag(const QString& key, bool fallback) const
{
    // value() takes the mutex itself and std::mutex is not recursive, so the typed readers call it
    // without holding the lock. An invalid QVariant marks an absent key.
    const QVariant stored = value(key);
    if (!stored.isValid()) {
        return fallback;
    }
    if (stored.typeId() == QMetaType::Bool) {
        return stored.toBool();
    }
    // Case and outer spaces don't matter: " TRUE " gives true, while "yes" gives fallback.
    const QString text = stored.toString().trimmed().toLower();
    if (text == "true" || text == "1") {
        return true;
    }
    if (text == "false" || text == "0") {
        return false;
    }
    return fallback;
}

qint64 Settings::integer(const QString& key, qint64 fallback) const
{
    const QVariant stored = value(key);
    if (!stored.isValid()) {
        return fallback;
    }
    if (stored.typeId() == QMetaType::Int || stored.typeId() == QMetaType::LongLong) {
        return stored.toLongLong();
    }
    // Eighteen digits always fit a qint64, so the conversion below cannot overflow. The whole text
    // must match: "12.5" and " 7" give fallback.
    static const QRegularExpression wholeNumber(QRegularExpression::anchoredPattern("-?[0-9]{1,18}"));
    const QString text = stored.toString();
    if (!wholeNumber.match(text).hasMatch()) {
        return fallback;
    }
    return text.toLongLong();
}

QString Settings::text(const QString& key, const QString& fallback) const
{
    const QVariant stored = value(key);
    return stored.isValid() ? stored.toString() : fallback;
}

QByteArray Settings::data(const QString& key) const { return value(key).toByteArray(); }

QVariantMap Settings::map(const QString& key) const { return value(key).toMap(); }

void Settings::setValue(const QString& key, const QVariant& value)
{
    {
        std::lock_guard lock(m_mutex);
        m_store->setValue(key, value);
    }
    // Emitted after the lock is released, because a directly connected slot that reads a setting
    // takes the same mutex. An unchanged value is announced too.
    emit changed(key);
}

void Settings::remove(const QString& key)
{
    {
        std::lock_guard lock(m_mutex);
        m_store->remove(key);
    }
    // Unlocked for the same reason as in setValue, and emitted even when the key was absent.
    emit changed(key);
}

void Settings::sync()
{
    std::lock_guard lock(m_mutex);
    m_store->sync();
}

QString Settings::fileName() const
{
    std::lock_guard lock(m_mutex);
    return m_store->fileName();
}
