// Capture channel state: creation with its per-device settings, the published fields and their side
// effects, opening and switching the input, trigger choice, monitoring and the manual record toggle.
#include "Capture/CaptureChannel.h"

#include "Bridge/DLInputDevice.h"
#include "Capture/CaptureServices.h"
#include "Capture/ChannelWork.h"
#include "Platform/MainThread.h"
#include "Platform/Settings.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QVariantMap>

#include <limits>

namespace {

const QString kNoFormatDetectionText = QStringLiteral("이 장치는 포맷 자동 감지 미지원 → 1080p23.98 고정");

// The naming dictionary's entries.
constexpr auto kSceneEntry = "scene";
constexpr auto kCutEntry = "cut";
constexpr auto kSeasonEntry = "season";
constexpr auto kEpisodeEntry = "episode";
constexpr auto kFpsEntry = "fps";
constexpr auto kIncludeFpsEntry = "includeFps";
constexpr auto kIncludeTestEntry = "includeTest";
constexpr auto kTestCounterEntry = "testCounter";
const QString kSwitchOn = QStringLiteral("1");
const QString kSwitchOff = QStringLiteral("0");
const QString kDefaultCut = QStringLiteral("001");

// A decimal whole number with an optional sign; none for anything else, or beyond 64 bits.
std::optional<qint64> wholeNumber(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern("[+-]?[0-9]+"));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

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
    std::shared_ptr<CaptureChannel> channel(new CaptureChannel(*device, index), deleteOnMain<CaptureChannel>);
    channel->m_work = std::make_shared<ChannelWork>(channel, std::move(device), channel->m_preview, session,
                                                    withDefaultServices(std::move(services), index), index);
    channel->m_work->attach();
    channel->restoreTriggerKind();
    return channel;
}

CaptureChannel::CaptureChannel(const DLInputDevice& device, int index)
    : id(QUuid::createUuid()), index(index), m_deviceName(device.displayName()),
      m_supportsSDI(device.supportsSDI()), m_supportsHDMI(device.supportsHDMI()),
      m_supportsFormatDetection(device.supportsFormatDetection()),
      m_preview(new PreviewSink, deleteOnMain<PreviewSink>)
{
    m_cameraName = defaultCameraName(index);
    restoreSettings();
}

CaptureChannel::~CaptureChannel()
{
    // A recording still open is finished on the work queue; the work state then goes with the last block.
    if (m_work) {
        m_work->queue([](ChannelWork& work) { work.finishForRelease(); });
    }
}

QString CaptureChannel::deviceKey(const char* prefix) const
{
    return Settings::deviceKey(prefix, m_deviceName);
}

void CaptureChannel::restoreSettings()
{
    // Restored through the members: the observers do not run and nothing is written back.
    Settings& settings = Settings::shared();
    const QVariant storedName = settings.value(deviceKey(SettingsKey::cameraNamePrefix));
    if (storedName.isValid() && storedName.typeId() == QMetaType::QString) {
        m_cameraName = storedName.toString();
    }

    const QVariant stored = settings.value(deviceKey(SettingsKey::namingPrefix));
    if (!stored.isValid() || stored.typeId() != QMetaType::QVariantMap) {
        return;
    }
    const QVariantMap naming = stored.toMap();
    for (const QVariant& value : naming) {
        if (value.typeId() != QMetaType::QString) {
            return; // a value of another type: the whole dictionary counts as absent
        }
    }
    m_scene = naming.value(kSceneEntry).toString();
    m_cut = naming.contains(kCutEntry) ? naming.value(kCutEntry).toString() : kDefaultCut;
    m_season = naming.value(kSeasonEntry).toString();
    m_episode = naming.value(kEpisodeEntry).toString();
    m_fps = naming.value(kFpsEntry).toString();
    m_includeFpsInName = naming.value(kIncludeFpsEntry).toString() == kSwitchOn;
    m_includeTestInName = naming.value(kIncludeTestEntry).toString() == kSwitchOn;
    m_testTakeCounter = wholeNumber(naming.value(kTestCounterEntry).toString()).value_or(1);
}

void CaptureChannel::restoreTriggerKind()
{
    const QVariant stored = Settings::shared().value(deviceKey(SettingsKey::triggerPrefix));
    std::optional<TriggerKind> kind;
    if (stored.isValid() && stored.typeId() == QMetaType::QString) {
        kind = triggerKindFromLabel(stored.toString());
    }
    if (kind) {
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
    } else {
        const qint64 stored = Settings::shared().integer(deviceKey(SettingsKey::connectionPrefix), -1);
        if (stored == qint64(DLInputConnection::SDI) || stored == qint64(DLInputConnection::HDMI)) {
            chosen = DLInputConnection(stored);
        } else if (!m_supportsSDI && m_supportsHDMI) {
            chosen = DLInputConnection::HDMI;
        }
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
    Settings::shared().setValue(deviceKey(SettingsKey::connectionPrefix), int(connection));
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

void CaptureChannel::saveNaming()
{
    QVariantMap naming;
    naming.insert(kSceneEntry, m_scene);
    naming.insert(kCutEntry, m_cut);
    naming.insert(kSeasonEntry, m_season);
    naming.insert(kEpisodeEntry, m_episode);
    naming.insert(kFpsEntry, m_fps);
    naming.insert(kIncludeFpsEntry, m_includeFpsInName ? kSwitchOn : kSwitchOff);
    naming.insert(kIncludeTestEntry, m_includeTestInName ? kSwitchOn : kSwitchOff);
    naming.insert(kTestCounterEntry, QString::number(m_testTakeCounter));
    Settings::shared().setValue(deviceKey(SettingsKey::namingPrefix), naming);
}

// Setters with side effects run them on every assignment, equal values included (other parts of the
// application rely on an assignment saving and announcing itself).
void CaptureChannel::setCameraName(const QString& name)
{
    m_cameraName = name;
    emit cameraNameChanged();
    Settings::shared().setValue(deviceKey(SettingsKey::cameraNamePrefix), name);
}

void CaptureChannel::setScene(const QString& scene)
{
    m_scene = scene;
    emit sceneChanged();
    saveNaming();
}

void CaptureChannel::setCut(const QString& cut)
{
    m_cut = cut;
    emit cutChanged();
    saveNaming();
}

void CaptureChannel::setSeason(const QString& season)
{
    m_season = season;
    emit seasonChanged();
    saveNaming();
}

void CaptureChannel::setEpisode(const QString& episode)
{
    m_episode = episode;
    emit episodeChanged();
    saveNaming();
}

void CaptureChannel::setFps(const QString& fps)
{
    m_fps = fps;
    emit fpsChanged();
    saveNaming();
}

void CaptureChannel::setIncludeFpsInName(bool on)
{
    m_includeFpsInName = on;
    emit includeFpsInNameChanged();
    saveNaming();
}

void CaptureChannel::setIncludeTestInName(bool on)
{
    m_includeTestInName = on;
    emit includeTestInNameChanged();
    setTestTakeCounter(1); // switching TEST on or off always restarts its count
    saveNaming();
}

void CaptureChannel::setTestTakeCounter(qint64 counter)
{
    m_testTakeCounter = counter;
    emit testTakeCounterChanged();
    saveNaming();
}

void CaptureChannel::setTriggerKind(TriggerKind kind)
{
    m_triggerKind = kind;
    emit triggerKindChanged();
    applyTrigger();
    Settings::shared().setValue(deviceKey(SettingsKey::triggerPrefix), triggerKindLabel(kind));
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
    m_audioLevelR = right;
    emit audioLevelsChanged();
}

void CaptureChannel::setCurrentClipName(const std::optional<QString>& name)
{
    m_currentClipName = name;
    emit currentClipNameChanged();
}

// MARK: what the work side publishes

void CaptureChannel::recordingStarted(ChannelWorkKey, const QDateTime& startedAt, const QString& clipName)
{
    setIsRecording(true);
    setRecordingStartedAt(startedAt);
    setCurrentClipName(clipName);
    setStatusText({});
    setLatestSlate(std::nullopt);
}

void CaptureChannel::recordingStopped(ChannelWorkKey)
{
    setIsRecording(false);
    setRecordingStartedAt(std::nullopt);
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
        m_work->queue([](ChannelWork& work) { work.toggleStop(); });
    } else {
        m_work->queue([](ChannelWork& work) { work.toggleStart(); });
    }
}

void CaptureChannel::inputRemoved()
{
    m_work->queue([](ChannelWork& work) { work.finishForRelease(); });
}

void CaptureChannel::afterPendingWork(std::function<void()> done) { m_work->afterPendingWork(std::move(done)); }
