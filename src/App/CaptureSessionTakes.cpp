// The session's bookkeeping of recorded takes: counting, grouping, the take panel offer, deleting and
// renumbering groups, and a group's title, cameras and length.
#include "App/CaptureSession.h"

#include "Platform/MainThread.h"
#include "Platform/SafeFileName.h"
#include "Platform/SerialQueue.h"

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
    if (m_settings.showTakePanel() && allClosed && m_recordingCount == 0 && group->id == m_takeGroups.first()->id) {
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
    if (!group || m_deletions.contains(group->id)) {
        return; // its files are on their way already
    }
    const QList<TakeRef> takes = group->takes();
    if (std::any_of(takes.begin(), takes.end(), [](const TakeRef& t) { return !t->isClosed(); })) {
        setMessage(QStringLiteral("녹화 중인 테이크는 지울 수 없습니다"));
        return;
    }
    Deletion deletion{group, {}};
    QStringList files;
    for (const TakeRef& take : takes) {
        if (!take->isDeleted()) {
            deletion.moving.append(take);
            files.append(take->currentFileURL());
        }
    }
    m_deletions.insert(group->id, deletion);
    // The Trash may take its time (a slow or full disk): the main thread never waits for it. The worker
    // sees file paths only; the takes stay here.
    if (!m_trash) {
        m_trash = std::make_shared<SerialQueue>(QStringLiteral("session.trash"), QStringLiteral("trash"));
    }
    m_trash->async([files, move = m_environment.moveToTrash, restore = m_environment.restoreFromTrash,
                    session = QPointer<CaptureSession>(this), id = group->id] {
        const TrashOutcome outcome = moveAllOrNone(files, move, restore);
        // The pointer is read on the main thread alone; a session gone by then hears nothing.
        onMain([session, id, outcome] {
            if (session) {
                session->deletionFinished(id, outcome);
            }
        });
    });
}

// All or nothing: when one file cannot go to the Trash, the files moved before it come back, so that the
// cameras of a group never end up with different next take numbers.
CaptureSession::TrashOutcome CaptureSession::moveAllOrNone(
    const QStringList& files, const std::function<std::optional<QString>(const QString&)>& moveToTrash,
    const std::function<bool(const QString&, const QString&)>& restoreFromTrash)
{
    CaptureSession::TrashOutcome outcome;
    QList<std::pair<int, QString>> moved; // index in files, path in the Trash
    for (int i = 0; i < files.size(); ++i) {
        if (!QFileInfo::exists(files[i])) {
            continue;
        }
        const std::optional<QString> trashed = moveToTrash(files[i]);
        if (!trashed) {
            outcome.failed = i;
            break;
        }
        moved.append({i, *trashed});
    }
    if (outcome.failed) {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            if (!restoreFromTrash(it->second, files[it->first])) {
                outcome.stuck.append(it->first);
            }
        }
    }
    return outcome;
}

void CaptureSession::deletionFinished(const QUuid& groupID, const TrashOutcome& outcome)
{
    const auto found = m_deletions.constFind(groupID);
    if (found == m_deletions.constEnd()) {
        return;
    }
    const Deletion deletion = *found;
    m_deletions.erase(found);
    const TakeGroupRef& group = deletion.group;

    QList<TakeRef> gone; // takes whose files are in the Trash now, or were gone already
    if (outcome.failed) {
        for (const int stuck : outcome.stuck) {
            gone.append(deletion.moving.at(stuck)); // its file stays in the Trash, and the take goes with it
        }
    } else {
        gone = deletion.moving;
    }
    for (const TakeRef& take : gone) {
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
    for (const TakeRef& take : group->takes()) {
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
    publishTakeNumbers();
    if (outcome.failed) {
        const QString failedFile = deletion.moving.at(*outcome.failed)->currentFileURL();
        const QString rest = outcome.stuck.isEmpty()
                                 ? QStringLiteral("아무 파일도 지우지 않았습니다")
                                 : QStringLiteral("파일 ") + QString::number(outcome.stuck.size()) +
                                       QStringLiteral("개는 휴지통에 남았습니다");
        setMessage(QStringLiteral("파일 1개를 휴지통으로 옮기지 못했습니다 (") + QFileInfo(failedFile).fileName() +
                   QStringLiteral(") — ") + rest);
    } else {
        setMessage(groupTitle + QStringLiteral(" 휴지통으로 이동 — 다음 녹화가 이 번호를 다시 씁니다"));
    }
}

bool CaptureSession::renumberTakeGroup(const TakeGroupRef& group, qint64 number)
{
    if (!group) {
        return false;
    }
    if (m_deletions.contains(group->id)) {
        return false; // its files are on their way to the Trash; the deletion says how it went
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

    // Every file first; the numbers only once every file has its new name.
    struct Renamed {
        TakeRef take;
        QString from;
        std::optional<QString> renamedFile; // the take's before the rename
        std::optional<QString> slateName;
    };
    QList<Renamed> renamed;
    QList<TakeRef> handled = takes; // the takes that get the new number
    bool failed = false;
    for (const Move& move : plan) {
        const QString current = move.take->currentFileURL();
        if (QDir::cleanPath(move.target).toCaseFolded() == QDir::cleanPath(current).toCaseFolded()) {
            continue;
        }
        // Never over a file that appeared since the plan: the rename refuses to replace.
        const RenameResult result = renameNoReplace(current, move.target);
        if (result != RenameResult::Renamed) {
            // A renumbering that fails changes no file: those renamed before it get their names back.
            failed = true;
            handled.clear();
            for (auto it = renamed.rbegin(); it != renamed.rend(); ++it) {
                if (renameNoReplace(it->take->currentFileURL(), it->from) == RenameResult::Renamed) {
                    it->take->setRenamedFileURL(it->renamedFile);
                    it->take->setDetectedSlateName(it->slateName);
                } else {
                    handled.append(it->take); // keeps its new name, so it takes the new number too
                }
            }
            QString text = result == RenameResult::TargetExists
                               ? move.name + QStringLiteral(".mov 파일이 이미 있습니다")
                               : QStringLiteral("파일 이름을 바꾸지 못했습니다: ") + move.name;
            if (!handled.isEmpty()) {
                text += QStringLiteral(" — 파일 ") + QString::number(handled.size()) +
                        QStringLiteral("개는 새 이름으로 남았습니다");
            }
            setMessage(text);
            break;
        }
        renamed.append({move.take, current, move.take->renamedFileURL(), move.take->detectedSlateName()});
        move.take->setRenamedFileURL(move.target);
        move.take->setDetectedSlateName(move.name);
    }
    for (const TakeRef& take : handled) {
        if (take->counterKey && take->takeNumber) {
            auto& counters = m_naming.takeCounters();
            const auto counter = counters.find(*take->counterKey);
            if (counter != counters.end() && *counter == *take->takeNumber) {
                *counter = number;
            }
        }
        take->takeNumber = number;
    }
    group->setTakes(group->takes());
    emit changed();
    publishTakeNumbers();
    if (failed) {
        return false;
    }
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
    const NamingFields& parts = *first->namingParts;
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
        if (take->file() != TakeFile::Written) {
            continue; // no movie to measure: the panel says what became of it
        }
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
    // A take whose movie is missing or unreadable is not a short take: the panel says what became of it.
    if (std::any_of(takes.begin(), takes.end(), [](const TakeRef& t) { return t->file() != TakeFile::Written; })) {
        return false;
    }
    return seconds(group) < m_settings.shortTakeSeconds();
}
