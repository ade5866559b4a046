// Clip-name generation, take counters, name reservations and the slate rename.
#include "App/ClipNaming.h"

#include "Platform/SafeFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <limits>

namespace {

constexpr qint64 kLargestTake = std::numeric_limits<qint64>::max();

// How a name is compared: its folder as given (cleaned), its file name case-folded. exFAT and FAT keep
// "A.mov" and "a.mov" as one file; on a case-sensitive disk the stricter test only skips a name.
QString folderKey(const QString& folder) { return QDir::cleanPath(folder); }
QString nameKey(const QString& folder, const QString& fileName)
{
    return folderKey(folder) + u'/' + fileName.toCaseFolded();
}
QString nameKey(const QString& path)
{
    const QFileInfo info(QDir::cleanPath(path));
    return nameKey(info.path(), info.fileName());
}

QString movieFile(const QString& name) { return name + QLatin1String(ClipNaming::kMovieExtension); }

QString moviePath(const QString& folder, const QString& name) { return QDir::cleanPath(folder + u'/' + movieFile(name)); }

// A slate's take: a whole number of 1 or more. A slate that shows "0" shows no take number.
std::optional<qint64> slateTakeNumber(const std::optional<QString>& take)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("\\+?0*([0-9]{1,18})")));
    const QRegularExpressionMatch match = take ? pattern.match(*take) : QRegularExpressionMatch();
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const qint64 number = match.captured(1).toLongLong();
    return number >= 1 ? std::optional<qint64>(number) : std::nullopt;
}

// A slate rename tries this many suffixes before it gives up; a folder never holds that many copies.
constexpr int kMaxRenameAttempts = 1000;

// What a name holds besides the operator's fields, at its widest: the take number (a 64-bit number,
// sign included), the TEST label with its 64-bit count, "fps", and the prefix letters SE, E, S, C, T.
constexpr int kTakeNumberBytes = 20;
constexpr int kExtraBytes = 4 + 20;
constexpr int kFpsWordBytes = 3;
constexpr int kPrefixBytes = 6;
constexpr int kSeparatorsInName = 7; // after season, episode, scene, cut, take; before fps and extra
constexpr int kNameBytes = kMaxFileNameBytes - 4 /* ".mov" */ - ClipNaming::kSuffixReserveBytes;

int utf8Size(const QString& text) { return int(text.toUtf8().size()); }

} // namespace

// The names in use in one folder, read once per name made: the folder's entries (every kind, dangling
// links too) and the names reserved there, all case-folded.
class ClipNaming::UsedNames {
public:
    UsedNames(const QString& folder, QSet<QString> keys) : m_folder(folderKey(folder)), m_keys(std::move(keys))
    {
        std::error_code error;
        for (std::filesystem::directory_iterator it(std::filesystem::path(QFile::encodeName(m_folder).toStdString()),
                                                    error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            m_keys.insert(nameKey(m_folder, QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()))));
        } // a folder that cannot be read (or does not exist yet) holds nothing to collide with
    }

    bool contains(const QString& name) const { return m_keys.contains(nameKey(m_folder, movieFile(name))); }
    bool containsFile(const QString& fileName) const { return m_keys.contains(nameKey(m_folder, fileName)); }

    // name, else name_2, name_3 … : the first that is free. The suffix is never cut, so every candidate
    // differs and the search ends.
    QString withSuffix(const QString& name) const
    {
        QString candidate = name;
        for (qint64 suffix = 2; contains(candidate); ++suffix) {
            candidate = name + u'_' + QString::number(suffix);
        }
        return candidate;
    }

private:
    QString m_folder;
    QSet<QString> m_keys;
};

ClipNaming::UsedNames ClipNaming::usedNames(const QString& folder) const
{
    QSet<QString> keys;
    const QString prefix = folderKey(folder) + u'/';
    auto add = [&](const QString& key) {
        if (key.startsWith(prefix) && key.indexOf(u'/', prefix.size()) < 0) {
            keys.insert(key);
        }
    };
    for (const QString& key : m_pendingNames) {
        add(key);
    }
    for (const QString& key : m_recordingNames) {
        add(key);
    }
    return UsedNames(folder, std::move(keys));
}

bool ClipNaming::hasStructuredName(const NamingFields& naming)
{
    return !naming.scene.isEmpty() && !naming.cut.isEmpty();
}

QString ClipNaming::counterKey(const NamingFields& naming)
{
    QString key;
    if (!naming.season.isEmpty()) {
        key += naming.season + u'_';
    }
    if (!naming.episode.isEmpty()) {
        key += naming.episode + u'_';
    }
    return key + naming.scene + u'_' + naming.cut + u'_' + naming.cameraName;
}

QString ClipNaming::fileSafe(const QString& name)
{
    return safeFileName(name, kNameBytes);
}

NamingFields ClipNaming::boundedParts(const NamingFields& parts, const NamingFormat& format)
{
    // Zero padding can lengthen a numeric field to its width: that room is kept too.
    auto width = [](int digits) { return qBound(0, digits, kNameBytes); };
    const int overhead = (format.includePrefix ? kPrefixBytes : 0) +
                         kSeparatorsInName * utf8Size(format.separator) + kFpsWordBytes +
                         qMax(kTakeNumberBytes, width(format.takeDigits)) + kExtraBytes + width(format.seasonDigits) +
                         width(format.episodeDigits) + width(format.sceneDigits) + width(format.cutDigits);
    const int room = qMax(0, kNameBytes - overhead);

    NamingFields bounded = parts;
    QString* fields[] = {&bounded.season, &bounded.episode,    &bounded.scene,
                         &bounded.cut,    &bounded.cameraName, &bounded.fps};
    QList<int> sizes;
    int total = 0;
    for (QString* field : fields) {
        sizes.append(utf8Size(*field));
        total += sizes.last();
    }
    if (total <= room) {
        return bounded;
    }
    // The largest share such that the fields, each cut to it, fit: short fields keep every byte and
    // leave what they do not use to the long ones.
    QList<int> ascending = sizes;
    std::sort(ascending.begin(), ascending.end());
    int left = room;
    int share = 0;
    for (qsizetype i = 0; i < ascending.size(); ++i) {
        const int fair = left / int(ascending.size() - i);
        if (ascending[i] > fair) {
            share = fair;
            break;
        }
        left -= ascending[i];
    }
    for (QString* field : fields) {
        if (utf8Size(*field) > share) {
            *field = cutToUtf8Bytes(*field, share);
        }
    }
    return bounded;
}

QString ClipNaming::composeName(const NamingFields& parts, std::optional<qint64> take, const QString& extra,
                                const NamingFormat& format)
{
    return fileSafe(format.compose(boundedParts(parts, format), take, extra));
}

qint64 ClipNaming::nextTakeNumber(const NamingFields& naming) const
{
    if (!hasStructuredName(naming)) {
        return 1;
    }
    const qint64 last = counter(counterKey(naming));
    return last < kLargestTake ? last + 1 : kLargestTake;
}

bool ClipNaming::setNextTakeNumber(qint64 number, const NamingFields& naming)
{
    if (!hasStructuredName(naming)) {
        return false;
    }
    m_takeCounters[counterKey(naming)] = number > 1 ? number - 1 : 0;
    return true;
}

bool ClipNaming::isTaken(const QString& folder, const QString& fileName) const
{
    return usedNames(folder).containsFile(fileName);
}

QString ClipNaming::timecodeName(const NamingFields& naming, const Timecode& timecode, const NamingFormat& format,
                                 const UsedNames& used) const
{
    NamingFields parts;
    parts.cameraName = naming.cameraName;
    const QString base = fileSafe(boundedParts(parts, format).cameraName + u'_' +
                                  QString::asprintf("%02d%02d%02d%02d", timecode.hours, timecode.minutes,
                                                    timecode.seconds, timecode.frames));
    return used.withSuffix(base);
}

QString ClipNaming::frameRateText(const NamingFields& naming, const std::optional<QString>& fpsOverride) const
{
    if (fpsOverride) {
        return *fpsOverride;
    }
    return naming.includeFpsInName ? naming.fps : QString();
}

void ClipNaming::reserve(const QUuid& channelId, const QString& folder, const QString& name)
{
    // A name issued earlier to this channel whose take never started belonged to a failed start.
    m_pendingNames[channelId] = nameKey(folder, movieFile(name));
}

QString ClipNaming::generateClipName(const QUuid& channelId, NamingFields& naming, const Timecode& timecode,
                                     const std::optional<QString>& fpsOverride, const QString& folder,
                                     const NamingFormat& format)
{
    return makeClipName(Recording::Live, channelId, naming, timecode, fpsOverride, folder, format);
}

QString ClipNaming::generatePlaybackClipName(const QUuid& channelId, const NamingFields& naming,
                                             const Timecode& timecode, const std::optional<QString>& fpsOverride,
                                             const QString& folder, const NamingFormat& format)
{
    NamingFields unchanged = naming;
    return makeClipName(Recording::Playback, channelId, unchanged, timecode, fpsOverride, folder, format);
}

QString ClipNaming::makeClipName(Recording recording, const QUuid& channelId, NamingFields& naming,
                                 const Timecode& timecode, const std::optional<QString>& fpsOverride,
                                 const QString& folder, const NamingFormat& format)
{
    if (recording == Recording::Live) {
        m_issuedTakes.remove(channelId);
    }
    m_pendingNames.remove(channelId);
    const UsedNames used = usedNames(folder);
    auto testLabel = [](qint64 count) { return QStringLiteral("TEST") + QString::number(count); };

    QString name;
    if (!hasStructuredName(naming)) {
        name = timecodeName(naming, timecode, format, used);
    } else {
        const QString key = counterKey(naming);
        const NamingFields parts = naming.withFrameRatePart(frameRateText(naming, fpsOverride));
        if (naming.includeTestInName && recording == Recording::Playback) {
            // A playback names the current TEST count and leaves it for the next live take.
            m_takeCounters[key] = qMax<qint64>(counter(key), 1);
            name = used.withSuffix(composeName(parts, std::nullopt, testLabel(naming.testTakeCounter), format));
        } else if (naming.includeTestInName) {
            // Every round names a new count; should the count stop changing the name (at the end of its
            // range), suffixes take over, so the search always ends.
            QString previous;
            for (;;) {
                const qint64 count = naming.testTakeCounter;
                if (naming.testTakeCounter < kLargestTake) {
                    naming.testTakeCounter += 1;
                }
                name = composeName(parts, std::nullopt, testLabel(count), format);
                if (!used.contains(name)) {
                    break;
                }
                if (name == previous) {
                    name = used.withSuffix(name);
                    break;
                }
                previous = name;
            }
        } else if (naming.includeFpsInName || recording == Recording::Playback) {
            // The scene's current take, never a new number: a frame-rate name is one take at several
            // rates, a playback shows a take already recorded.
            const qint64 take = qMax<qint64>(counter(key), 1);
            m_takeCounters[key] = take;
            name = used.withSuffix(composeName(parts, take, {}, format));
        } else {
            qint64 take = counter(key) < kLargestTake ? counter(key) + 1 : kLargestTake;
            name = composeName(parts, take, {}, format);
            while (used.contains(name)) {
                const QString next = take < kLargestTake ? composeName(parts, take + 1, {}, format) : name;
                if (next == name) {
                    name = used.withSuffix(name); // the number cannot change the name any more
                    break;
                }
                take += 1;
                name = next;
            }
            m_takeCounters[key] = take;
            m_issuedTakes[channelId] = TakeIssue{key, take, parts};
        }
    }
    reserve(channelId, folder, name);
    return name;
}

std::optional<TakeIssue> ClipNaming::takeIssued(const QUuid& channelId)
{
    const auto found = m_issuedTakes.constFind(channelId);
    if (found == m_issuedTakes.constEnd()) {
        return std::nullopt;
    }
    TakeIssue issue = *found;
    m_issuedTakes.erase(found);
    return issue;
}

void ClipNaming::takeStarted(const Take& take)
{
    const QString key = nameKey(take.fileURL);
    for (auto it = m_pendingNames.begin(); it != m_pendingNames.end(); ++it) {
        if (it.value() == key) {
            m_pendingNames.erase(it);
            break;
        }
    }
    m_recordingNames.insert(key);
}

void ClipNaming::forgetChannel(const QUuid& channelId)
{
    m_pendingNames.remove(channelId);
    m_issuedTakes.remove(channelId);
}

void ClipNaming::takeFinished(const Take& take) { m_recordingNames.remove(nameKey(take.fileURL)); }

bool ClipNaming::applySlate(const SlateInfo& slate, Take& take, NamingFields& naming, const NamingFormat& format)
{
    if (!slate.scene || slate.scene->isEmpty()) {
        return false;
    }
    const QString& scene = *slate.scene;
    const QString camera = slate.camera.value_or(take.cameraName);
    const QString cut = naming.cut.isEmpty() ? QStringLiteral("001") : naming.cut;
    NamingFields slateNaming = naming.withFrameRatePart({});
    slateNaming.scene = scene;
    slateNaming.cut = cut;
    slateNaming.cameraName = camera;
    const QString key = counterKey(slateNaming);

    qint64 number = 1;
    if (const auto shown = slateTakeNumber(slate.take)) {
        number = *shown;
        m_takeCounters[key] = number;
    } else if (naming.scene != scene) {
        m_takeCounters[key] = 1;
    } else {
        // Take numbers start at 1: a counter set back to 0 (next take 1) names take 1 too.
        number = qMax<qint64>(m_takeCounters.value(key, 1), 1);
    }
    naming.scene = scene;

    const QString name = composeName(slateNaming, number, {}, format);
    const QString current = take.currentFileURL();
    const QFileInfo currentInfo(current);
    if (currentInfo.completeBaseName().toCaseFolded() == name.toCaseFolded()) {
        return true;
    }
    // The file stays in its own folder: the recording folder may have moved on (a new day) since the
    // take started, and a rename across folders could cross disks.
    const QString folder = currentInfo.absolutePath();
    const UsedNames used = usedNames(folder);
    for (int attempt = 0, suffix = 1; attempt < kMaxRenameAttempts; ++attempt, ++suffix) {
        const QString candidate = suffix == 1 ? name : name + u'_' + QString::number(suffix);
        if (used.contains(candidate)) {
            continue;
        }
        const QString target = moviePath(folder, candidate);
        switch (renameNoReplace(current, target)) {
        case RenameResult::Renamed:
            take.setRenamedFileURL(target);
            take.setDetectedSlateName(name);
            return true;
        case RenameResult::TargetExists:
            continue; // appeared since the test: the next suffix
        case RenameResult::Failed:
            return true; // the take keeps its file and names
        }
    }
    return true;
}
