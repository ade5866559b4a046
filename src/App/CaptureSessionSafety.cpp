// The session's recording folder, low-disk warning, sleep prevention and record sounds.
#include "App/CaptureSession.h"

#include "App/SafetySettings.h"

#include <QDir>

namespace {

constexpr double kBytesPerGB = 1'000'000'000.0;
const QString kSleepReason = QStringLiteral("Takekeeper 녹화 중");

} // namespace

QString CaptureSession::recordingFolder()
{
    if (!isOutputFolderReachable()) {
        return {};
    }
    if (!m_settings.dateFolder()) {
        return m_outputFolder;
    }
    const QDateTime moment = now();
    // First, so that the first recording of a new day already carries the new day number.
    m_settings.advanceDayIfNeeded(moment);
    const QString name =
        SafetySettings::dateFolderName(m_settings.dateFormat(), m_settings.defaultDayLabel(), m_settings.dayLabelAfter(), moment);
    return QDir(m_outputFolder).filePath(name);
}

void CaptureSession::checkDiskSpace()
{
    if (!m_settings.diskWarning()) {
        if (m_lowDiskWarning) {
            m_lowDiskWarning.reset();
            emit lowDiskWarningChanged();
        }
        return;
    }
    // The output folder's volume, not the dated folder's (which may not exist yet).
    const std::optional<qint64> free = m_environment.availableBytes(m_outputFolder);
    if (!free) {
        return;
    }
    const double freeGB = double(*free) / kBytesPerGB;
    const int threshold = m_settings.diskWarningGB();
    std::optional<QString> warning;
    if (freeGB < threshold) {
        // "%.0f" rounds the way printf does: 49.6 GB shows as 50GB.
        warning = QString::asprintf("저장 공간 부족 — 남은 공간 %.0fGB (기준 %dGB)", freeGB, threshold);
    }
    if (warning != m_lowDiskWarning) {
        m_lowDiskWarning = warning;
        emit lowDiskWarningChanged();
    }
}

void CaptureSession::startDiskMonitoring()
{
    delete m_diskTimer;
    m_diskTimer = new QTimer(this); // the session's child: it stops with the session
    m_diskTimer->setInterval(kDiskCheckIntervalMs);
    connect(m_diskTimer, &QTimer::timeout, this, [this] {
        watchOutputVolume();
        checkDiskSpace();
    });
    m_diskTimer->start();
    watchOutputVolume();
    checkDiskSpace();
}

void CaptureSession::setRecordingCount(int count)
{
    const int old = m_recordingCount;
    m_recordingCount = count;
    emit recordingCountChanged();
    updateSleepPrevention();
    playRecordingSound(old, count);
}

void CaptureSession::updateSleepPrevention()
{
    if (m_recordingCount > 0 && m_settings.preventSleep()) {
        if (!m_sleepActivity) {
            m_sleepActivity = m_environment.beginSleepActivity(kSleepReason);
        }
        return;
    }
    m_sleepActivity.reset(); // ends the activity
}

void CaptureSession::playRecordingSound(int from, int to)
{
    if (!m_settings.recordSound()) {
        return;
    }
    if (from == 0 && to >= 1) {
        m_environment.playSound(RecordSound::Start);
    } else if (to == 0 && from >= 1) {
        m_environment.playSound(RecordSound::Stop);
    }
}
