// Capture channel state: creation with its per-device settings, the published fields and their side
// effects, opening and switching the input, trigger choice, monitoring and the manual record toggle.
#include "Capture/CaptureChannel.h"

#include "Capture/CaptureChannelWork.h"
#include "Capture/CaptureServices.h"
#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"
#include "Platform/Settings.h"

#include <QCoreApplication>

namespace {

const QString kNoFormatDetectionText = QStringLiteral("이 장치는 포맷 자동 감지 미지원 → 1080p23.98 고정");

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
    // The last reference may be let go on a capture or worker thread; the object itself is a main-thread
    // QObject, so its deletion always happens on the main thread.
    std::shared_ptr<CaptureChannel> channel(
        new CaptureChannel(std::move(device), index, session, std::move(services)), [](CaptureChannel* c) {
            auto* app = QCoreApplication::instance();
            if (!app || isMainThread()) {
                delete c;
            } else {
                QMetaObject::invokeMethod(app, [c] { delete c; }, Qt::QueuedConnection);
            }
        });
    channel->m_work = std::make_shared<ChannelWork>(
        channel, channel->m_queue, session, channel->m_sessionObject, channel->m_services,
        channel->m_device->supportsHANCInput(), index);
    channel->m_device->setDelegate(std::weak_ptr<DLInputDeviceDelegate>(channel));
    channel->restoreTriggerKind();
    return channel;
}

CaptureChannel::CaptureChannel(std::shared_ptr<DLInputDevice> device, int index, ChannelSession* session,
                               CaptureServices services)
    : id(QUuid::createUuid()), index(index), m_device(std::move(device)), m_session(session),
      m_sessionObject(session ? session->sessionObject() : nullptr),
      m_services(withDefaultServices(std::move(services), index)),
      m_settings(session ? session->deviceSettings(m_device->displayName())
                         : DeviceSettings(Settings::shared(), m_device->displayName())),
      m_queue(std::make_shared<SerialQueue>(QStringLiteral("capture.channel.%1").arg(index),
                                            QStringLiteral("cap/ch%1").arg(index)))
{
    // Restored through the member: the observers do not run and nothing is written back.
    m_naming = m_settings.naming(defaultCameraName(index));
}

CaptureChannel::~CaptureChannel()
{
    // A recording still open is finished on the work queue; the work state then goes with the last block.
    if (m_work) {
        m_queue->async([work = std::move(m_work)] { work->finishForRelease(); });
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
    } else if (!m_device->supportsSDI() && m_device->supportsHDMI()) {
        chosen = DLInputConnection::HDMI;
    }

    DLError error;
    if (!m_device->startWithConnection(chosen, &error)) {
        setStatusText(m_device->displayName() + QStringLiteral(": ") + error.message);
        return;
    }
    setConnection(m_device->connection());
    // Over HDMI the camera's flags do not arrive; running timecode is what tells recording there.
    if (chosen == DLInputConnection::HDMI && m_triggerKind != TriggerKind::Manual &&
        m_triggerKind != TriggerKind::RecRun) {
        setTriggerKind(TriggerKind::RecRun);
    }
    if (!m_device->supportsFormatDetection()) {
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
    // main thread, which never waits for that.
    m_queue->async([work = m_work, connection] {
        work->startByHandPending = false; // a start by hand belongs to the input it was asked on
        if (work->recorder) {
            work->stopRecording();
        }
        work->postToChannel([connection](CaptureChannel& channel) {
            channel.m_device->stop();
            channel.setHasSignal(false);
            channel.startDevice(connection);
        });
    });
}

// MARK: naming

void CaptureChannel::saveNaming() { m_settings.setNaming(m_naming); }

// Setters with side effects run them on every assignment, equal values included (other parts of the
// application rely on an assignment saving and announcing itself).
void CaptureChannel::setCameraName(const QString& name)
{
    m_naming.cameraName = name;
    emit cameraNameChanged();
    m_settings.setCameraName(name);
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

void CaptureChannel::setRecordingStartedAt(const std::optional<QDateTime>& at)
{
    m_recordingStartedAt = at;
    emit recordingStartedAtChanged();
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
    emit audioLevelLChanged();
    m_audioLevelR = right;
    emit audioLevelRChanged();
}

void CaptureChannel::setCurrentClipName(const std::optional<QString>& name)
{
    m_currentClipName = name;
    emit currentClipNameChanged();
}

// MARK: trigger, monitoring, manual toggle

void CaptureChannel::applyTrigger()
{
    BuiltTrigger built = makeTrigger(m_triggerKind, m_queue);
    setStatusText(built.statusText);
    // Frames already queued are evaluated by the old trigger, every later one by the new.
    m_queue->async([work = m_work, trigger = std::move(built.trigger)]() mutable {
        work->replaceTrigger(std::move(trigger));
    });
}

void CaptureChannel::applyMonitoring()
{
    m_queue->async([work = m_work, on = m_isMonitoring] { work->setMonitoring(on); });
}

void CaptureChannel::toggleRecording()
{
    // The queued step checks the recorder again: a toggle that arrives while a start or stop is still on
    // its way to the main thread does nothing.
    if (m_isRecording) {
        m_queue->async([work = m_work] { work->toggleStop(); });
    } else {
        m_queue->async([work = m_work] { work->toggleStart(); });
    }
}

void CaptureChannel::inputRemoved()
{
    m_queue->async([work = m_work] { work->finishForRelease(); });
}

// MARK: bridge notifications (capture thread)

void CaptureChannel::didReceiveFrame(DLInputDevice&, const PixelBufferRef& frame, MediaTime streamTime,
                                     const std::optional<DLTimecode>& timecode, const DLAncPackets& ancillary)
{
    m_preview.enqueue(frame);
    std::optional<Timecode> tc;
    std::optional<uint32_t> userBits;
    std::optional<bool> recFlag;
    if (timecode) {
        tc = Timecode{timecode->hours, timecode->minutes, timecode->seconds, timecode->frames, timecode->dropFrame};
        userBits = timecode->userBits;
        recFlag = timecode->recordingTriggered;
    }
    // One block per frame; it holds the work state weakly and the frame and packets strongly.
    m_queue->async([weak = std::weak_ptr<ChannelWork>(m_work), frame, streamTime, tc, userBits, recFlag,
                    ancillary] {
        if (auto work = weak.lock()) {
            work->handleFrame(frame, streamTime, tc, userBits, recFlag, ancillary);
        }
    });
}

void CaptureChannel::didReceiveAudio(DLInputDevice&, const QByteArray& samples, int64_t frameCount,
                                     MediaTime streamTime)
{
    m_queue->async([weak = std::weak_ptr<ChannelWork>(m_work), samples, frameCount, streamTime] {
        if (auto work = weak.lock()) {
            work->handleAudio(samples, frameCount, streamTime);
        }
    });
}

void CaptureChannel::didChangeFormat(DLInputDevice&, const DLVideoFormat& format)
{
    m_queue->async([work = m_work, format] { work->handleFormatChange(format); });
}

void CaptureChannel::didLoseSignal(DLInputDevice&)
{
    m_queue->async([work = m_work] { work->handleSignalLoss(); });
}
