// The session's creation, its output folder and codec, and the visibility, focus and order of the tiles.
#include "App/CaptureSession.h"

#include "Bridge/DLDeviceMonitor.h"
#include "Capture/CaptureChannel.h"
#include "Platform/FolderBookmark.h"
#include "Platform/Settings.h"
#include "Platform/SleepActivity.h"
#include "Platform/Trash.h"
#include "Platform/VolumeSpace.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

namespace {

// While the output folder's disk is not mounted: at start, and ("[camera] " first) at a record attempt.
const QString kUnreachableFolderText =
    QStringLiteral("녹화 폴더의 디스크가 연결되어 있지 않습니다: %1 — 디스크를 연결하거나 다른 폴더를 선택하세요");
const QString kNotRecordingText =
    QStringLiteral("녹화 폴더의 디스크가 연결되어 있지 않아 녹화하지 않습니다: %1 — 디스크를 연결하거나 다른 폴더를 선택하세요");

// The real machine behind every member a caller left empty.
CaptureSession::Environment completed(CaptureSession::Environment environment)
{
    if (!environment.clock) {
        environment.clock = [] { return QDateTime::currentDateTime(); };
    }
    if (environment.moviesFolder.isEmpty()) {
        environment.moviesFolder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    }
    if (!environment.moveToTrash) {
        environment.moveToTrash = moveFileToTrash;
    }
    if (!environment.restoreFromTrash) {
        environment.restoreFromTrash = restoreFileFromTrash;
    }
    if (!environment.beginSleepActivity) {
        environment.beginSleepActivity = [](const QString& reason) -> std::shared_ptr<void> {
            return std::make_shared<SleepActivity>(reason);
        };
    }
    if (!environment.playSound) {
        environment.playSound = playRecordSound;
    }
    if (!environment.availableBytes) {
        environment.availableBytes = ::availableBytes;
    }
    return environment;
}

} // namespace

CaptureSession::CaptureSession(QObject* parent) : CaptureSession(Environment{}, parent) {}

CaptureSession::CaptureSession(Environment environment, QObject* parent)
    : QObject(parent), m_environment(completed(std::move(environment))),
      m_settings(m_environment.settings ? *m_environment.settings : Settings::shared())
{
    restoreOutputFolder();
    if (const auto codec = m_settings.recordingCodec()) {
        setRecordingCodec(*codec);
    }
}

CaptureSession::~CaptureSession() = default;

QString CaptureSession::defaultOutputFolder() const
{
    // Named by today's date in the user's own calendar and locale.
    const QString today = QLocale::system().toString(now().date(), QStringLiteral("yyyyMMdd"));
    return QDir(m_environment.moviesFolder).filePath(QStringLiteral("Stagedeck/") + today);
}

void CaptureSession::restoreOutputFolder()
{
    const QByteArray record = m_settings.outputFolderBookmark();
    if (!record.isEmpty()) {
        if (const auto resolved = FolderBookmark::resolve(record)) {
            m_outputFolder = resolved->path;
            m_outputFolderRecord = record;
            if (resolved->stale) {
                renewOutputFolderRecord();
            }
            QDir().mkpath(m_outputFolder);
            return;
        }
        if (const auto unmounted = FolderBookmark::unmountedFolder(record)) {
            // Its path would now name a folder on the system disk (an empty mount point): nothing is
            // created there and nothing recorded until the disk is back or another folder is chosen.
            m_outputFolder = *unmounted;
            m_outputFolderRecord = record;
            m_outputVolumeMissing = true;
            m_message = unreachableFolderText();
            return;
        }
    }
    const QString stored = m_settings.outputFolder();
    if (stored.isEmpty()) {
        m_outputFolder = defaultOutputFolder();
    } else {
        // A relative path is taken inside the Movies folder, never the working directory.
        m_outputFolder = QDir::cleanPath(QDir(m_environment.moviesFolder).absoluteFilePath(stored));
    }
    if (outputFolderDiskAway()) {
        // Only its path is known, and it lies under a mount point whose disk is not mounted: nothing is
        // made on the system disk, nothing recorded, until the disk comes or another folder is chosen.
        m_outputVolumeMissing = true;
        m_message = unreachableFolderText();
        return;
    }
    QDir().mkpath(m_outputFolder); // a failure shows when a recording cannot be written
    // Its disk from now on: should it go away, the folder is not made again elsewhere.
    m_outputFolderRecord = FolderBookmark::create(m_outputFolder).value_or(QByteArray());
}

bool CaptureSession::outputFolderDiskAway() const
{
    return FolderBookmark::absentMountPoint(m_outputFolder, m_environment.fstabFile.isEmpty()
                                                                ? QStringLiteral("/etc/fstab")
                                                                : m_environment.fstabFile)
        .has_value();
}

QByteArray CaptureSession::outputFolderRecord() const
{
    const QByteArray stored = m_settings.outputFolderBookmark();
    if (!stored.isEmpty() && FolderBookmark::recordedPath(stored) == QDir::cleanPath(m_outputFolder)) {
        return stored;
    }
    return m_outputFolderRecord;
}

void CaptureSession::renewOutputFolderRecord()
{
    const auto renewed = FolderBookmark::create(m_outputFolder);
    if (!renewed) {
        return;
    }
    const QByteArray stored = m_settings.outputFolderBookmark();
    if (!stored.isEmpty() && FolderBookmark::recordedPath(stored) == QDir::cleanPath(m_outputFolder)) {
        m_settings.setOutputFolderBookmark(*renewed);
    }
    m_outputFolderRecord = *renewed;
}

bool CaptureSession::isOutputFolderReachable()
{
    const QByteArray record = outputFolderRecord();
    if (record.isEmpty()) {
        if (!m_outputVolumeMissing) {
            return true; // nothing is known of its disk
        }
        if (outputFolderDiskAway()) {
            return false;
        }
        // The disk it lies under has come: the folder is made there, and that disk is its own from now on.
        m_outputVolumeMissing = false;
        QDir().mkpath(m_outputFolder);
        m_outputFolderRecord = FolderBookmark::create(m_outputFolder).value_or(QByteArray());
        checkDiskSpace();
        return true;
    }
    if (const auto resolved = FolderBookmark::resolve(record)) {
        const bool wasMissing = m_outputVolumeMissing;
        m_outputVolumeMissing = false;
        if (resolved->path != m_outputFolder) {
            setOutputFolder(resolved->path);
        }
        if (resolved->stale) {
            renewOutputFolderRecord(); // the same folder, its disk mounted anew
        }
        if (wasMissing) {
            checkDiskSpace();
        }
        return true;
    }
    if (FolderBookmark::unmountedFolder(record)) {
        m_outputVolumeMissing = true;
        return false;
    }
    // Gone from its own disk (deleted, or moved away): made again where it was chosen, on that very disk.
    m_outputVolumeMissing = false;
    QDir().mkpath(m_outputFolder);
    renewOutputFolderRecord();
    return true;
}

void CaptureSession::watchOutputVolume()
{
    const QByteArray record = outputFolderRecord();
    if (record.isEmpty()) {
        // Only the path is known: the wait for its disk ends when that disk comes.
        const QString waitedText = unreachableFolderText();
        if (m_outputVolumeMissing && isOutputFolderReachable() && m_message == waitedText) {
            setMessage(QString());
        }
        return;
    }
    const bool away = !FolderBookmark::resolve(record) && FolderBookmark::unmountedFolder(record);
    if (away == m_outputVolumeMissing) {
        return;
    }
    if (away) {
        m_outputVolumeMissing = true;
        setMessage(unreachableFolderText());
        return;
    }
    const QString waitedText = unreachableFolderText();
    if (isOutputFolderReachable() && m_message == waitedText) {
        setMessage(QString()); // the disk is back
    }
}

std::optional<qint64> CaptureSession::availableBytes(const QString& folder)
{
    // A dated folder still to be made: its nearest existing folder lies on the same disk (the output
    // folder, found reachable just before).
    QFileInfo info(folder);
    while (!info.exists() && !info.isRoot() && info.absolutePath() != info.absoluteFilePath()) {
        info = QFileInfo(info.absolutePath());
    }
    const std::optional<qint64> free = m_environment.availableBytes(info.absoluteFilePath());
    checkDiskSpace();
    return free;
}

QString CaptureSession::unreachableFolderText() const { return kUnreachableFolderText.arg(m_outputFolder); }

QString CaptureSession::notRecordingText(const QString& camera) const
{
    return QStringLiteral("[") + camera + QStringLiteral("] ") + kNotRecordingText.arg(m_outputFolder);
}

QString CaptureSession::idleMessage() { return isOutputFolderReachable() ? QString() : unreachableFolderText(); }

void CaptureSession::setOutputFolder(const QString& folder)
{
    m_outputFolder = folder;
    emit outputFolderChanged();
}

void CaptureSession::setFolderChooser(std::function<std::optional<QString>(const QString&)> chooser)
{
    m_environment.chooseFolder = std::move(chooser);
}

void CaptureSession::changeOutputFolder()
{
    if (!m_environment.chooseFolder) {
        return;
    }
    const std::optional<QString> chosen = m_environment.chooseFolder(m_outputFolder);
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    const QString folder = QDir::cleanPath(QDir(*chosen).absolutePath());
    // A folder that cannot be made or written would fail every take: keep the one in force. A folder
    // still to be made is judged by the nearest folder above it that exists.
    QFileInfo info(folder);
    while (!info.exists() && !info.isRoot() && info.absolutePath() != info.absoluteFilePath()) {
        info = QFileInfo(info.absolutePath());
    }
    if (!info.isDir() || !info.isWritable()) {
        setMessage(QStringLiteral("이 폴더에는 녹화 파일을 저장할 수 없습니다: ") + folder);
        return;
    }
    const std::optional<QString> waitedText =
        m_outputVolumeMissing ? std::optional<QString>(unreachableFolderText()) : std::nullopt;
    m_outputVolumeMissing = false;
    setOutputFolder(folder);
    m_settings.setOutputFolder(folder);
    if (const auto record = FolderBookmark::create(folder)) {
        m_settings.setOutputFolderBookmark(*record);
    } // without a record the older one stays
    QDir().mkpath(folder);
    // Its disk from now on, also for a folder made just now (whose record is kept, not stored).
    m_outputFolderRecord = FolderBookmark::create(folder).value_or(QByteArray());
    checkDiskSpace();
    if (waitedText && m_message == *waitedText) {
        setMessage(QString()); // the missing disk no longer matters
    }
}

void CaptureSession::setRecordingCodec(RecordingCodec codec)
{
    m_recordingCodec = codec;
    m_settings.setRecordingCodec(codec);
    emit recordingCodecChanged();
}

void CaptureSession::setMessage(const QString& message)
{
    m_message = message;
    emit messageChanged();
}

void CaptureSession::setDiagnostics(const DeviceDiagnostics& diagnostics)
{
    m_diagnostics = diagnostics;
    emit diagnosticsChanged();
}

void CaptureSession::setFocusedChannelID(const std::optional<QUuid>& id)
{
    m_focusedChannelID = id;
    emit focusedChannelIDChanged();
}

void CaptureSession::setShowQuickNaming(bool show)
{
    m_showQuickNaming = show;
    emit showQuickNamingChanged();
}

void CaptureSession::setNamingRevision(int revision)
{
    m_namingRevision = revision;
    emit namingRevisionChanged();
}

void CaptureSession::setIsGlobalNaming(bool on)
{
    m_isGlobalNaming = on;
    emit isGlobalNamingChanged();
}

void CaptureSession::setVisibility(bool visible, const QUuid& id)
{
    if (visible) {
        if (!m_visibleChannelIDs.contains(id)) {
            m_visibleChannelIDs.insert(id);
            emit visibleChannelIDsChanged();
        }
        return;
    }
    if (m_visibleChannelIDs.size() >= 2 && m_visibleChannelIDs.remove(id)) {
        emit visibleChannelIDsChanged();
    }
}

void CaptureSession::swapFocusedWith(const QUuid& id)
{
    if (m_focusedChannelID) {
        const qsizetype a = m_displayOrder.indexOf(id);
        const qsizetype b = m_displayOrder.indexOf(*m_focusedChannelID);
        if (a >= 0 && b >= 0 && a != b) {
            m_displayOrder.swapItemsAt(a, b);
            emit displayOrderChanged();
        }
    }
    setFocusedChannelID(id);
}

void CaptureSession::swapDisplayOrder(const QUuid& from, const QUuid& to)
{
    const qsizetype a = m_displayOrder.indexOf(from);
    const qsizetype b = m_displayOrder.indexOf(to);
    if (from == to || a < 0 || b < 0) {
        return;
    }
    m_displayOrder.swapItemsAt(a, b);
    emit displayOrderChanged();
}

void CaptureSession::setNamingFormat(const NamingFormat& format)
{
    m_namingFormat = format;
    m_settings.setNamingFormat(format);
    emit namingFormatChanged();
}
