// The session's bookkeeping of recorded takes: counting, grouping, the take panel offer, deleting and
// renumbering groups, and a group's title, cameras and length.
#include "App/CaptureSession.h"

#include "Platform/SafeFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

void CaptureSession::takeStarted(const TakeRef& take)
{
    if (!take) {
        return;
    }
    m_naming.takeStarted(*take);
    setRecordingCount(m_recordingCount + 1);
    addToGroup(take);
    setTakePanelGroupID(std::nullopt);
}

void CaptureSession::addToGroup(const TakeRef& take)
{
    if (!m_takeGroups.isEmpty()) {
        const TakeGroupRef& newest = m_takeGroups.first();
        // Measured from the group's creation, not from its latest take; an earlier start also counts.
        const double after = double(newest->startedAt.msecsTo(take->startedAt)) / 1000.0;
        const bool sameCamera = std::any_of(newest->takes().begin(), newest->takes().end(),
                                            [&](const TakeRef& t) { return t->cameraName == take->cameraName; });
        if (after < kGroupWindowSeconds && !sameCamera) {
            newest->append(take);
            return;
        }
    }
    auto group = std::make_shared<TakeGroup>(now());
    group->append(take);
    m_takeGroups.prepend(group);
    while (m_takeGroups.size() > kMaxTakeGroups) {
        m_takeGroups.removeLast(); // its files stay on disk
    }
    emit takeGroupsChanged();
}

void CaptureSession::takeFinished(const TakeRef& take)
{
    if (!take) {
        return;
    }
    m_naming.takeFinished(*take);
    setRecordingCount(qMax(m_recordingCount - 1, 0));
    take->setIsClosed(true);


    const auto found = std::find_if(m_takeGroups.begin(), m_takeGroups.end(), [&](const TakeGroupRef& group) {
        return group->takes().contains(take);
    });
    if (found == m_takeGroups.end()) {
        return;
    }
    const TakeGroupRef group = *found;
    group->setTakes(group->takes()); // announce the change to views showing the group
    const bool allClosed = std::all_of(group->takes().begin(), group->takes().end(),
                                       [](const TakeRef& t) { return t->isClosed(); });
    if (safety().showTakePanel() && allClosed && m_recordingCount == 0 && group->id == m_takeGroups.first()->id) {
        setTakePanelGroupID(group->id);
    }
}

void CaptureSession::setTakePanelGroupID(const std::optional<QUuid>& id)
{
    m_takePanelGroupID = id;
    emit takePanelGroupIDChanged();
}

void CaptureSession::showTakePanel()
{
    setTakePanelGroupID(m_takeGroups.isEmpty() ? std::nullopt : std::optional<QUuid>(m_takeGroups.first()->id));
}

void CaptureSession::deleteTakeGroup(const TakeGroupRef& group)
{
    if (!group) {
        return;
    }
    const QList<TakeRef> takes = group->takes();
    if (std::any_of(takes.begin(), takes.end(), [](const TakeRef& t) { return !t->isClosed(); })) {
        setMessage(QStringLiteral("녹화 중인 테이크는 지울 수 없습니다"));
        return;
    }
    int failures = 0;
    for (const TakeRef& take : takes) {
        if (take->isDeleted()) {
            continue;
        }
        const QString file = take->currentFileURL();
        if (QFileInfo::exists(file) && !m_environment.moveToTrash(file)) {
            ++failures; // the file stays, and so does the take with its counter
            continue;
        }
        take->setIsDeleted(true);
        if (take->counterKey && take->takeNumber) {
            auto& counters = m_naming.takeCounters();
            const auto counter = counters.find(*take->counterKey);
            // Hand the number back only while no later take of the key was recorded.
            if (counter != counters.end() && *counter == *take->takeNumber) {
                *counter = *take->takeNumber - 1;
            }
        }
    }
    const QString groupTitle = title(*group);
    QList<TakeRef> kept;
    for (const TakeRef& take : takes) {
        if (!take->isDeleted()) {
            kept.append(take);
        }
    }
    group->setTakes(kept);
    if (kept.isEmpty()) {
        const QUuid id = group->id;
        m_takeGroups.removeIf([&](const TakeGroupRef& g) { return g->id == id; });
        emit takeGroupsChanged();
        if (m_takePanelGroupID == id) {
            setTakePanelGroupID(std::nullopt);
        }
    }
    emit changed();
    if (failures > 0) {
        setMessage(QStringLiteral("파일 ") + QString::number(failures) + QStringLiteral("개를 휴지통으로 옮기지 못했습니다"));
    } else {
        setMessage(groupTitle + QStringLiteral(" 휴지통으로 이동 — 다음 녹화가 이 번호를 다시 씁니다"));
    }
}

bool CaptureSession::renumberTakeGroup(const TakeGroupRef& group, qint64 number)
{
    if (!group) {
        return false;
    }
    const QList<TakeRef> takes = group->takes();
    if (number < 1) {
        setMessage(QStringLiteral("테이크 번호는 1 이상이어야 합니다"));
        return false;
    }
    if (std::any_of(takes.begin(), takes.end(), [](const TakeRef& t) { return !t->isClosed(); })) {
        setMessage(QStringLiteral("녹화 중인 테이크는 바꿀 수 없습니다"));
        return false;
    }
    if (takes.isEmpty() || std::any_of(takes.begin(), takes.end(), [](const TakeRef& t) {
            return !t->namingParts || !t->takeNumber;
        })) {
        setMessage(QStringLiteral("이 테이크는 번호를 바꿀 수 없습니다 (TEST·fps·타임코드 이름)"));
        return false;
    }

    struct Move {
        TakeRef take;
        QString name;   // without extension
        QString target; // in the folder of the take's current file
    };
    QList<Move> plan;
    QSet<QString> planned; // targets of the takes before, case-folded
    for (const TakeRef& take : takes) {
        const QString name = ClipNaming::composeName(*take->namingParts, number, {}, m_namingFormat);
        const QString current = take->currentFileURL();
        const QString folder = QFileInfo(current).absolutePath();
        const QString fileName = name + QLatin1String(ClipNaming::kMovieExtension);
        const QString target = QDir(folder).filePath(fileName);
        const QString targetKey = QDir::cleanPath(target).toCaseFolded();
        // A name reserved for a take about to start counts as taken too: its recorder would open (and
        // truncate) the file moved there. Names differing only in case are one file on exFAT and FAT.
        const bool moves = targetKey != QDir::cleanPath(current).toCaseFolded();
        if (planned.contains(targetKey) || (moves && m_naming.isTaken(folder, fileName))) {
            setMessage(name + QStringLiteral(".mov 파일이 이미 있습니다"));
            return false;
        }
        planned.insert(targetKey);
        plan.append({take, name, target});
    }

    for (const Move& move : plan) {
        const QString current = move.take->currentFileURL();
        if (QDir::cleanPath(move.target).toCaseFolded() != QDir::cleanPath(current).toCaseFolded()) {
            // Never over a file that appeared since the plan: the rename refuses to replace.
            if (renameNoReplace(current, move.target) != RenameResult::Renamed) {
                setMessage(QStringLiteral("파일 이름을 바꾸지 못했습니다: ") + move.name);
                return false;
            }
            move.take->setRenamedFileURL(move.target);
            move.take->setDetectedSlateName(move.name);
        }
        if (move.take->counterKey && move.take->takeNumber) {
            auto& counters = m_naming.takeCounters();
            const auto counter = counters.find(*move.take->counterKey);
            if (counter != counters.end() && *counter == *move.take->takeNumber) {
                *counter = number;
            }
        }
        move.take->takeNumber = number;
    }
    group->setTakes(group->takes());
    emit changed();
    setMessage(title(*group) + QStringLiteral(" 로 변경했습니다"));
    return true;
}

QString CaptureSession::title(const TakeGroup& group) const
{
    if (group.takes().isEmpty()) {
        return {};
    }
    const TakeRef& first = group.takes().first();
    if (!first->namingParts || !first->takeNumber) {
        return first->displayName();
    }
    const TakeNamingParts& parts = *first->namingParts;
    QStringList pieces;
    if (!parts.season.isEmpty()) {
        pieces.append(QStringLiteral("SE") + parts.season);
    }
    if (!parts.episode.isEmpty()) {
        pieces.append(QStringLiteral("EP") + parts.episode);
    }
    pieces.append(QStringLiteral("S") + parts.scene);
    pieces.append(QStringLiteral("C") + parts.cut);
    pieces.append(QStringLiteral("T") + QString::asprintf("%02lld", static_cast<long long>(*first->takeNumber)));
    return pieces.join(QStringLiteral(" · "));
}

QString CaptureSession::cameras(const TakeGroup& group) const
{
    QStringList names;
    for (const TakeRef& take : group.takes()) {
        names.append(take->cameraName);
    }
    return QStringLiteral("CAM ") + names.join(QStringLiteral(", "));
}

double CaptureSession::seconds(const TakeGroup& group) const
{
    double longest = 0;
    for (const TakeRef& take : group.takes()) {
        // A rate below 1 frame per second, or one without a frame duration, counts as 1: never a
        // division by zero.
        double rate = take->rate.frameDuration > 0 ? double(take->rate.timeScale) / double(take->rate.frameDuration) : 1.0;
        if (rate < 1.0) {
            rate = 1.0;
        }
        longest = qMax(longest, double(take->durationFrames()) / rate);
    }
    return longest;
}

bool CaptureSession::isShort(const TakeGroup& group) const
{
    const QList<TakeRef>& takes = group.takes();
    if (std::any_of(takes.begin(), takes.end(), [](const TakeRef& t) { return !t->isClosed(); })) {
        return false;
    }
    return seconds(group) < safety().shortTakeSeconds();
}
