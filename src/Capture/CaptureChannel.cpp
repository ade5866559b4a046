// Capture channel state: creation with its per-device settings, the published fields and their side
// effects, opening and switching the input, trigger choice, monitoring and the manual record toggle.
#include "Capture/CaptureChannel.h"

#include "Bridge/DLInputDevice.h"
#include "Capture/CaptureServices.h"
#include "Capture/ChannelWork.h"
#include "Platform/MainThread.h"
#include "Platform/Settings.h"

#include <QCoreApplication>

#include <chrono>

namespace {

const QString kNoFormatDetectionText = QStringLiteral("이 장치는 포맷 자동 감지 미지원 → 1080p23.98 고정");

// The last reference may be let go on a capture or worker thread; a main-thread QObject is always deleted
// on the main thread.
template <typename T>
void deleteOnMain(T* object)
{
    auto* app = QCoreApplication::instance();
    if (!app || isMainThread()) {
        delete object;
    } else {
        QMetaObject::invokeMethod(app, [object] { delete object; }, Qt::QueuedConnection);
    }
}

} // namespace

QString CaptureChannel::defaultCameraName(int index)
{
    static const char* const kLetters[] = {"A", "F", "B", "C"};
    if (index >= 0 && index < 4) {
        return QString::fromLatin1(kLetters[index]);
    }
    return QString(QChar(65 + index));
}

std::shared_ptr<CaptureChannel> CaptureChannel::create(std::shared_ptr<DLInputDevice> device, int index,
                                                       ChannelSession* session, CaptureServices services)
{
    // The device's settings live in the session's store (the application's when there is no session).
    DeviceSettings settings = session ? session->deviceSettings(device->displayName())
                                      : DeviceSettings(Settings::shared(), device->displayName());
    std::shared_ptr<CaptureChannel> channel(new CaptureChannel(*device, index, std::move(settings)),
                                            deleteOnMain<CaptureChannel>);
    channel->m_work = std::make_shared<ChannelWork>(channel, std::move(device), channel->m_preview, session,
                                                    withDefaultServices(std::move(services), index), index);
    channel->m_work->attach();
    channel->restoreTriggerKind();
    return channel;
}

CaptureChannel::CaptureChannel(const DLInputDevice& device, int index, DeviceSettings settings)
    : id(QUuid::createUuid()), index(index), m_deviceName(device.displayName()),
      m_supportsSDI(device.supportsSDI()), m_supportsHDMI(device.supportsHDMI()),
      m_supportsFormatDetection(device.supportsFormatDetection()),
      m_preview(new PreviewSink, deleteOnMain<PreviewSink>), m_settings(std::move(settings))
{
    // Restored through the member: the observers do not run and nothing is written back.
    m_naming = m_settings.naming(defaultCameraName(index));
}

CaptureChannel::~CaptureChannel()
{
    // A recording still open is finished on the work queue; the work state then goes with the last block.
    if (m_work) {
        m_work->queue([](ChannelWork& work) { work.finishForRelease(); });
    }
}

void CaptureChannel::restoreTriggerKind()
{
    if (const std::optional<TriggerKind> kind = m_settings.triggerKind()) {
        // The on-screen-display kind is no longer offered: it loads as the camera-flag trigger, whose
        // label the observer stores in its place.
        setTriggerKind(*kind == TriggerKind::OsdRec ? TriggerKind::CameraFlag : *kind);
    } else {
        applyTrigger();
    }
}

// MARK: opening the input

void CaptureChannel::startDevice(std::optional<DLInputConnection> connection)
{
    DLInputConnection chosen = DLInputConnection::SDI;
    if (connection) {
        chosen = *connection;
    } else if (const auto stored = m_settings.connection()) {
        chosen = *stored;
    } else if (!m_supportsSDI && m_supportsHDMI) {
        chosen = DLInputConnection::HDMI;
    }

    DLError error;
    if (!m_work->startInput(chosen, &error)) {
        setStatusText(m_deviceName + QStringLiteral(": ") + error.message);
        return;
    }
    setConnection(m_work->device().connection());
    // Over HDMI the camera's flags do not arrive; running timecode is what tells recording there.
    if (chosen == DLInputConnection::HDMI && m_triggerKind != TriggerKind::Manual &&
        m_triggerKind != TriggerKind::RecRun) {
        setTriggerKind(TriggerKind::RecRun);
    }
    if (!m_supportsFormatDetection) {
        setStatusText(kNoFormatDetectionText);
    }
}

void CaptureChannel::switchConnection(DLInputConnection connection)
{
    if (connection == m_connection) {
        return;
    }
    m_settings.setConnection(connection);
    if (connection == DLInputConnection::HDMI && m_triggerKind != TriggerKind::Manual &&
        m_triggerKind != TriggerKind::RecRun) {
        setTriggerKind(TriggerKind::RecRun);
    }
    // The running recording is finished first, on the work queue; the input is reopened afterwards on the
    // main thread (reopenInput), which never waits for that.
    m_work->switchInput(connection);
}

void CaptureChannel::reopenInput(ChannelWorkKey, DLInputConnection connection)
{
    m_work->stopInput();
    setHasSignal(false);
    startDevice(connection);
}

// MARK: naming

void CaptureChannel::saveNaming() { m_settings.setNaming(m_naming); }

// Setters with side effects run them on every assignment, equal values included (other parts of the
// application rely on an assignment saving and announcing itself).
void CaptureChannel::setCameraName(const QString& name)
{
    // Stored before it is announced: an observer that replaces the name (the tile keeps four characters)
    // stores its own value last, so the stored name is always the name shown.
    m_naming.cameraName = name;
    m_settings.setCameraName(name);
    emit cameraNameChanged();
}

void CaptureChannel::setScene(const QString& scene)
{
    m_naming.scene = scene;
    emit sceneChanged();
    saveNaming();
}

void CaptureChannel::setCut(const QString& cut)
{
    m_naming.cut = cut;
    emit cutChanged();
    saveNaming();
}

void CaptureChannel::setSeason(const QString& season)
{
    m_naming.season = season;
    emit seasonChanged();
    saveNaming();
}

void CaptureChannel::setEpisode(const QString& episode)
{
    m_naming.episode = episode;
    emit episodeChanged();
    saveNaming();
}

void CaptureChannel::setFps(const QString& fps)
{
    m_naming.fps = fps;
    emit fpsChanged();
    saveNaming();
}

void CaptureChannel::setIncludeFpsInName(bool on)
{
    m_naming.includeFpsInName = on;
    emit includeFpsInNameChanged();
    saveNaming();
}

void CaptureChannel::setIncludeTestInName(bool on)
{
    m_naming.includeTestInName = on;
    emit includeTestInNameChanged();
    setTestTakeCounter(1); // switching TEST on or off always restarts its count
    saveNaming();
}

void CaptureChannel::setTestTakeCounter(qint64 counter)
{
    m_naming.testTakeCounter = counter;
    emit testTakeCounterChanged();
    saveNaming();
}

void CaptureChannel::setTriggerKind(TriggerKind kind)
{
    m_triggerKind = kind;
    emit triggerKindChanged();
    applyTrigger();
    m_settings.setTriggerKind(kind);
}

void CaptureChannel::setIsMonitoring(bool on)
{
    m_isMonitoring = on;
    emit isMonitoringChanged();
    applyMonitoring();
}

// MARK: published state

void CaptureChannel::setStatusText(const QString& text)
{
    m_statusText = text;
    emit statusTextChanged();
}

void CaptureChannel::setIsRecording(bool on)
{
    m_isRecording = on;
    emit isRecordingChanged();
}

void CaptureChannel::setRecordingStartedAt(const std::optional<QDateTime>& at, std::optional<qint64> steadyMs)
{
    m_recordingStartedAt = at;
    m_recordingStartedSteadyMs = steadyMs;
    emit recordingStartedAtChanged();
}

qint64 CaptureChannel::steadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CaptureChannel::setHasSignal(bool on)
{
    m_hasSignal = on;
    emit hasSignalChanged();
}

void CaptureChannel::setConnection(DLInputConnection connection)
{
    m_connection = connection;
    emit connectionChanged();
}

void CaptureChannel::setLatestSlate(const std::optional<SlateInfo>& slate)
{
    m_latestSlate = slate;
    emit latestSlateChanged();
}

void CaptureChannel::setAudioLevels(float left, float right)
{
    m_audioLevelL = left;
    m_audioLevelR = right;
    emit audioLevelsChanged();
}

void CaptureChannel::setCurrentClipName(const std::optional<QString>& name)
{
    m_currentClipName = name;
    emit currentClipNameChanged();
}

// MARK: what the work side publishes

void CaptureChannel::recordingStarted(ChannelWorkKey, const QDateTime& startedAt, qint64 steadyStartMs,
                                      const QString& clipName)
{
    setIsRecording(true);
    setRecordingStartedAt(startedAt, steadyStartMs);
    setCurrentClipName(clipName);
    setStatusText({});
    setLatestSlate(std::nullopt);
}

void CaptureChannel::recordingStopped(ChannelWorkKey)
{
    setIsRecording(false);
    setRecordingStartedAt(std::nullopt, std::nullopt);
    setCurrentClipName(std::nullopt);
}

void CaptureChannel::signalSeen(ChannelWorkKey)
{
    if (!m_hasSignal) {
        setHasSignal(true);
    }
    if (m_statusText == ChannelWork::kSignalLostText || m_statusText == ChannelWork::kCannotRecordText) {
        setStatusText({});
    }
}

void CaptureChannel::signalLost(ChannelWorkKey, bool whileRecording)
{
    setHasSignal(false);
    setStatusText(whileRecording ? ChannelWork::kSignalLostRecordingText : ChannelWork::kSignalLostText);
    setAudioLevels(0.0f, 0.0f);
}

void CaptureChannel::levelsMeasured(ChannelWorkKey, float left, float right) { setAudioLevels(left, right); }

void CaptureChannel::slateRead(ChannelWorkKey, const SlateInfo& slate) { setLatestSlate(slate); }

// MARK: trigger, monitoring, manual toggle

void CaptureChannel::applyTrigger()
{
    BuiltTrigger built = makeTrigger(m_triggerKind, m_work->workQueue());
    setStatusText(built.statusText);
    // Frames already queued are evaluated by the old trigger, every later one by the new.
    m_work->queue([trigger = std::move(built.trigger)](ChannelWork& work) mutable {
        work.replaceTrigger(std::move(trigger));
    });
}

void CaptureChannel::applyMonitoring()
{
    m_work->queue([on = m_isMonitoring](ChannelWork& work) { work.setMonitoring(on); });
}

void CaptureChannel::toggleRecording()
{
    // The queued step checks the recorder again: a toggle that arrives while a start or stop is still on
    // its way to the main thread does nothing.
    if (m_isRecording) {
        stopRecording();
    } else {
        m_work->queue([](ChannelWork& work) { work.toggleStart(); });
    }
}

void CaptureChannel::stopRecording()
{
    m_work->queue([](ChannelWork& work) { work.toggleStop(); });
}

void CaptureChannel::inputRemoved()
{
    m_work->queue([](ChannelWork& work) { work.finishForRelease(); });
}

void CaptureChannel::afterPendingWork(std::function<void()> done) { m_work->afterPendingWork(std::move(done)); }
