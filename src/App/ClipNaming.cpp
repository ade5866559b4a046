// Clip-name generation, take counters, name reservations and the slate rename.
#include "App/ClipNaming.h"

#include "Platform/SafeFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <limits>

namespace {

QString moviePath(const QString& folder, const QString& name)
{
    return QDir::cleanPath(folder + u'/' + name + QLatin1String(ClipNaming::kMovieExtension));
}

// A slate's take: a whole number of 1 or more. A slate that shows "0" shows no take number.
std::optional<int> slateTakeNumber(const std::optional<QString>& take)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("\\+?[0-9]{1,9}")));
    if (!take || !pattern.match(*take).hasMatch()) {
        return std::nullopt;
    }
    const int number = take->toInt();
    return number >= 1 ? std::optional<int>(number) : std::nullopt;
}

// A slate rename tries this many suffixes before it gives up; a folder never holds that many copies.
constexpr int kMaxRenameAttempts = 1000;

} // namespace

bool ClipNaming::hasStructuredName(const ChannelNaming& naming)
{
    return !naming.scene.isEmpty() && !naming.cut.isEmpty();
}

QString ClipNaming::counterKey(const ChannelNaming& naming)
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
    const int room = kMaxFileNameBytes - int(qstrlen(kMovieExtension)) - kSuffixReserveBytes;
    return safeFileName(name, room);
}

int ClipNaming::nextTakeNumber(const ChannelNaming& naming) const
{
    if (!hasStructuredName(naming)) {
        return 1;
    }
    return counter(counterKey(naming)) + 1;
}

bool ClipNaming::setNextTakeNumber(int number, const ChannelNaming& naming)
{
    if (!hasStructuredName(naming)) {
        return false;
    }
    m_takeCounters[counterKey(naming)] = qMax(number - 1, 0);
    return true;
}

bool ClipNaming::isTaken(const QString& folder, const QString& fileName) const
{
    const QString path = QDir::cleanPath(folder + u'/' + fileName);
    if (m_recordingNames.contains(path)) {
        return true;
    }
    for (const QString& pending : m_pendingNames) {
        if (pending == path) {
            return true;
        }
    }
    // exists() follows symbolic links; a dangling link is a name in use all the same.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString ClipNaming::withSuffix(const QString& name, const QString& folder) const
{
    QString candidate = name;
    for (int suffix = 2; isTaken(folder, candidate + QLatin1String(kMovieExtension)); ++suffix) {
        candidate = name + u'_' + QString::number(suffix);
    }
    return candidate;
}

QString ClipNaming::timecodeName(const ChannelNaming& naming, const Timecode& timecode, const QString& folder) const
{
    const QString base = fileSafe(naming.cameraName + u'_'
                                  + QString::asprintf("%02d%02d%02d%02d", timecode.hours, timecode.minutes,
                                                      timecode.seconds, timecode.frames));
    return withSuffix(base, folder);
}

QString ClipNaming::frameRateText(const ChannelNaming& naming, const std::optional<QString>& fpsOverride) const
{
    if (fpsOverride) {
        return *fpsOverride;
    }
    return naming.includeFpsInName ? naming.fps : QString();
}

void ClipNaming::reserve(const QUuid& channelId, const QString& folder, const QString& name)
{
    // A name issued earlier to this channel whose take never started belonged to a failed start.
    m_pendingNames[channelId] = moviePath(folder, name);
}

QString ClipNaming::generateClipName(ChannelNaming& naming, const Timecode& timecode,
                                     const std::optional<QString>& fpsOverride, const QString& folder,
                                     const NamingFormat& format)
{
    m_issuedTakes.remove(naming.channelId);
    m_pendingNames.remove(naming.channelId);
    const QString& camera = naming.cameraName;

    QString name;
    if (!hasStructuredName(naming)) {
        name = timecodeName(naming, timecode, folder);
    } else {
        const QString key = counterKey(naming);
        const QString fps = frameRateText(naming, fpsOverride);
        if (naming.includeTestInName) {
            do {
                const QString label = QStringLiteral("TEST") + QString::number(naming.testTakeCounter);
                naming.testTakeCounter += 1;
                name = fileSafe(format.compose(naming.season, naming.episode, naming.scene, naming.cut, std::nullopt,
                                               camera, fps, label));
            } while (isTaken(folder, name + QLatin1String(kMovieExtension)));
        } else if (naming.includeFpsInName) {
            const int take = qMax(counter(key), 1);
            m_takeCounters[key] = take;
            name = withSuffix(fileSafe(format.compose(naming.season, naming.episode, naming.scene, naming.cut, take,
                                                      camera, fps, {})),
                              folder);
        } else {
            int take = counter(key) + 1;
            auto compose = [&] {
                return fileSafe(format.compose(naming.season, naming.episode, naming.scene, naming.cut, take, camera,
                                               fps, {}));
            };
            name = compose();
            while (isTaken(folder, name + QLatin1String(kMovieExtension))) {
                take += 1;
                name = compose();
            }
            m_takeCounters[key] = take;
            m_issuedTakes[naming.channelId] =
                TakeIssue{key, take, TakeNamingParts{naming.scene, naming.cut, camera, naming.season, naming.episode, fps}};
        }
    }
    reserve(naming.channelId, folder, name);
    return name;
}

QString ClipNaming::generatePlaybackClipName(ChannelNaming& naming, const Timecode& timecode,
                                             const std::optional<QString>& fpsOverride, const QString& folder,
                                             const NamingFormat& format)
{
    m_pendingNames.remove(naming.channelId);
    QString name;
    if (!hasStructuredName(naming)) {
        name = timecodeName(naming, timecode, folder);
    } else {
        const QString key = counterKey(naming);
        const QString fps = frameRateText(naming, fpsOverride);
        const int take = qMax(counter(key), 1);
        m_takeCounters[key] = take;
        const QString composed =
            naming.includeTestInName
                ? format.compose(naming.season, naming.episode, naming.scene, naming.cut, std::nullopt,
                                 naming.cameraName, fps, QStringLiteral("TEST") + QString::number(naming.testTakeCounter))
                : format.compose(naming.season, naming.episode, naming.scene, naming.cut, take, naming.cameraName, fps,
                                 {});
        name = withSuffix(fileSafe(composed), folder);
    }
    reserve(naming.channelId, folder, name);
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
    const QString path = QDir::cleanPath(take.fileURL);
    for (auto it = m_pendingNames.begin(); it != m_pendingNames.end(); ++it) {
        if (it.value() == path) {
            m_pendingNames.erase(it);
            break;
        }
    }
    m_recordingNames.insert(path);
}

void ClipNaming::forgetChannel(const QUuid& channelId)
{
    m_pendingNames.remove(channelId);
    m_issuedTakes.remove(channelId);
}

void ClipNaming::takeFinished(const Take& take) { m_recordingNames.remove(QDir::cleanPath(take.fileURL)); }

bool ClipNaming::applySlate(const SlateInfo& slate, Take& take, ChannelNaming& naming, const NamingFormat& format)
{
    if (!slate.scene || slate.scene->isEmpty()) {
        return false;
    }
    const QString& scene = *slate.scene;
    const QString camera = slate.camera.value_or(take.cameraName);
    const QString cut = naming.cut.isEmpty() ? QStringLiteral("001") : naming.cut;
    ChannelNaming keyNaming = naming;
    keyNaming.scene = scene;
    keyNaming.cut = cut;
    keyNaming.cameraName = camera;
    const QString key = counterKey(keyNaming);

    int number = 1;
    if (const auto shown = slateTakeNumber(slate.take)) {
        number = *shown;
        m_takeCounters[key] = number;
    } else if (naming.scene != scene) {
        m_takeCounters[key] = 1;
    } else {
        number = m_takeCounters.value(key, 1);
    }
    naming.scene = scene;

    const QString name = fileSafe(format.compose(naming.season, naming.episode, scene, cut, number, camera, {}, {}));
    const QString current = take.currentFileURL();
    const QFileInfo currentInfo(current);
    if (currentInfo.completeBaseName() == name) {
        return true;
    }
    // The file stays in its own folder: the recording folder may have moved on (a new day) since the
    // take started, and a rename across folders could cross disks.
    const QString folder = currentInfo.absolutePath();
    for (int attempt = 0, suffix = 1; attempt < kMaxRenameAttempts; ++attempt, ++suffix) {
        const QString candidate = suffix == 1 ? name : name + u'_' + QString::number(suffix);
        if (isTaken(folder, candidate + QLatin1String(kMovieExtension))) {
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
