// The session's creation, its output folder and codec, and the visibility, focus and order of the tiles.
#include "App/CaptureSession.h"

#include "Bridge/DLDeviceMonitor.h"
#include "Capture/CaptureChannel.h"
#include "Platform/FolderBookmark.h"
#include "Platform/SleepActivity.h"
#include "Platform/Trash.h"
#include "Platform/VolumeSpace.h"

#include <QDir>
#include <QLocale>
#include <QStandardPaths>

namespace {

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
      m_settings(m_environment.settings ? m_environment.settings : &Settings::shared())
{
    restoreOutputFolder();
    if (const auto codec = recordingCodecFromLabel(m_settings->text(SettingsKey::recordingCodec))) {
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
    const QByteArray record = m_settings->data(SettingsKey::outputFolderBookmark);
    if (!record.isEmpty()) {
        if (const auto resolved = FolderBookmark::resolve(record)) {
            m_outputFolder = resolved->path;
            if (resolved->stale) {
                if (const auto renewed = FolderBookmark::create(resolved->path)) {
                    m_settings->setValue(SettingsKey::outputFolderBookmark, *renewed);
                }
            }
            QDir().mkpath(m_outputFolder);
            return;
        }
    }
    const QString stored = m_settings->text(SettingsKey::outputFolder);
    m_outputFolder = stored.isEmpty() ? defaultOutputFolder() : QDir::cleanPath(stored);
    QDir().mkpath(m_outputFolder); // a failure shows when a recording cannot be written
}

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
    setOutputFolder(folder);
    m_settings->setValue(SettingsKey::outputFolder, folder);
    if (const auto record = FolderBookmark::create(folder)) {
        m_settings->setValue(SettingsKey::outputFolderBookmark, *record);
    } // without a record the older one stays
    QDir().mkpath(folder);
    checkDiskSpace();
}

void CaptureSession::setRecordingCodec(RecordingCodec codec)
{
    m_recordingCodec = codec;
    m_settings->setValue(SettingsKey::recordingCodec, label(codec));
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
    m_settings->setValue(SettingsKey::namingFormat, format.toJson());
    emit namingFormatChanged();
}
