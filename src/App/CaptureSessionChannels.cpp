// The session's channels: starting discovery, a device's arrival, removal and rejection, the switches
// that act on every channel, recording all, and the naming calls a channel makes when it records.
#include "App/CaptureSession.h"

#include "Bridge/DLDeviceMonitor.h"
#include "Bridge/DLDriverInfo.h"
#include "Bridge/DLInputDevice.h"
#include "Capture/CaptureChannel.h"
#include "Media/MovieWriter.h"
#include "Trigger/TriggerKind.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

QPointer<CaptureSession>& currentSession()
{
    static QPointer<CaptureSession> session; // main thread
    return session;
}

} // namespace

CaptureSession* CaptureSession::current() { return currentSession().data(); }

void CaptureSession::startDevices()
{
    if (!m_channels.isEmpty()) {
        return;
    }
    currentSession() = this;
    startDiskMonitoring();
    setIsAutoTrigger(m_settings.autoRecordOnLaunch());
    if (const auto format = m_settings.namingFormat()) {
        setNamingFormat(*format);
    } // a value that does not read stays in the store until the next change

    DeviceDiagnostics fresh;
    fresh.frameworkInstalled = DLDriverInfo::frameworkInstalled();
    fresh.installedVersion = DLDriverInfo::installedVersion();
    fresh.requiredVersion = DLDriverInfo::requiredVersion();
    fresh.driverLoadable = DLDriverInfo::driverLoadable();
    setDiagnostics(fresh);

    m_deviceMonitor = std::make_unique<DLDeviceMonitor>();
    QPointer<CaptureSession> self(this);
    m_deviceMonitor->setOnDeviceRejected([self](const QString& name, const QString& reason) {
        if (self) {
            self->deviceRejected(name, reason);
        }
    });
    m_deviceMonitor->setOnDeviceArrived([self](const std::shared_ptr<DLInputDevice>& device) {
        if (self) {
            self->deviceArrived(device);
        }
    });
    m_deviceMonitor->setOnDeviceRemoved([self](const std::shared_ptr<DLInputDevice>& device) {
        if (self) {
            self->deviceRemoved(device);
        }
    });
    const bool started = m_deviceMonitor->start();
    DeviceDiagnostics withDiscovery = m_diagnostics;
    withDiscovery.discoveryStarted = started;
    setDiagnostics(withDiscovery);

    QTimer::singleShot(kStartCheckDelayMs, this, [this] {
        DeviceDiagnostics checked = m_diagnostics;
        checked.checked = true;
        setDiagnostics(checked);
        if (m_channels.isEmpty()) {
            setMessage(QStringLiteral("캡처 장치가 없습니다."));
        }
    });
}

std::shared_ptr<CaptureChannel> CaptureSession::channel(const QUuid& id) const
{
    for (const auto& channel : m_channels) {
        if (channel->id == id) {
            return channel;
        }
    }
    return nullptr;
}

int64_t CaptureSession::inputDroppedFrames(const QUuid& channelID) const
{
    const auto device = m_devices.value(channelID);
    return device ? device->droppedFrames() : 0;
}

void CaptureSession::deviceArrived(const std::shared_ptr<DLInputDevice>& device)
{
    if (!device || m_channels.size() >= kMaxChannels) {
        return; // a fifth input is ignored, without a message
    }
    int index = 0;
    while (std::any_of(m_channels.begin(), m_channels.end(), [&](const auto& c) { return c->index == index; })) {
        ++index;
    }
    auto channel = CaptureChannel::create(device, index, this, m_environment.channelServices);

    DeviceDiagnostics diagnostics = m_diagnostics;
    diagnostics.acceptedNames.append(device->displayName());
    setDiagnostics(diagnostics);

    m_channels.append(channel);
    m_devices.insert(channel->id, device);
    m_publishedTakeNumbers.insert(channel->id, nextTakeNumber(*channel));
    // The naming chooses the take counter: a change of it may change the next take number.
    for (auto signal : {&CaptureChannel::cameraNameChanged, &CaptureChannel::sceneChanged, &CaptureChannel::cutChanged,
                        &CaptureChannel::seasonChanged, &CaptureChannel::episodeChanged, &CaptureChannel::fpsChanged,
                        &CaptureChannel::includeFpsInNameChanged, &CaptureChannel::includeTestInNameChanged,
                        &CaptureChannel::testTakeCounterChanged}) {
        connect(channel.get(), signal, this, &CaptureSession::publishTakeNumbers);
    }
    emit channelsChanged();
    m_displayOrder.append(channel->id);
    emit displayOrderChanged();
    m_visibleChannelIDs.insert(channel->id);
    emit visibleChannelIDsChanged();

    channel->startDevice();
    if (m_isAutoTrigger) {
        channel->setTriggerKind(TriggerKind::CameraFlag);
    }
    setMessage(idleMessage());
}

void CaptureSession::deviceRemoved(const std::shared_ptr<DLInputDevice>& device)
{
    if (!device) {
        return;
    }
    DeviceDiagnostics diagnostics = m_diagnostics;
    if (diagnostics.acceptedNames.removeOne(device->displayName())) {
        setDiagnostics(diagnostics);
    }
    const auto found = std::find_if(m_channels.begin(), m_channels.end(),
                                    [&](const auto& c) { return m_devices.value(c->id) == device; });
    if (found != m_channels.end()) {
        const std::shared_ptr<CaptureChannel> channel = *found;
        // The device is stopped first, so no frame follows; then the channel finishes a take still
        // recording on its work queue (the movie is closed and takeFinished lowers the count, as for any
        // take), even while a view still holds the channel.
        device->stop();
        channel->inputRemoved();
        m_channels.erase(found);
        m_devices.remove(channel->id);
        m_publishedTakeNumbers.remove(channel->id);
        channel->disconnect(this);
        m_naming.forgetChannel(channel->id);
        emit channelsChanged();
        m_displayOrder.removeAll(channel->id);
        emit displayOrderChanged();
        if (m_visibleChannelIDs.remove(channel->id)) {
            emit visibleChannelIDsChanged();
        }
        if (m_focusedChannelID == channel->id) {
            setFocusedChannelID(std::nullopt);
        }
    }
    if (m_channels.isEmpty()) {
        setMessage(idleMessage());
    }
}

void CaptureSession::stopInputs()
{
    for (const auto& device : std::as_const(m_devices)) {
        device->stop();
    }
}

bool CaptureSession::allMoviesClosed() const
{
    return m_recordingCount == 0 && MovieWriter::writersAtWork() == 0;
}

bool CaptureSession::closeAllMovies(int deadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    // No frame follows; every channel finishes what it records, after the work already queued (a start
    // on its way to the main thread included: the events keep running here).
    stopInputs();
    auto pending = std::make_shared<int>(int(m_channels.size()));
    for (const auto& channel : m_channels) {
        channel->inputRemoved();
        channel->afterPendingWork([pending] { --*pending; });
    }
    const auto left = [&] { return std::max<qint64>(0, deadlineMs - clock.elapsed()); };
    while ((*pending > 0 || !allMoviesClosed()) && left() > 0) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        if (MovieWriter::writersAtWork() > 0) {
            MovieWriter::waitForWriters(int(std::min<qint64>(left(), 20)));
        }
    }
    // The takes' last reports (length, closing) arrive on the main thread.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return MovieWriter::waitForWriters(0) && *pending == 0 && allMoviesClosed();
}

void CaptureSession::deviceRejected(const QString& name, const QString& reason)
{
    const bool known = std::any_of(m_diagnostics.rejected.begin(), m_diagnostics.rejected.end(),
                                   [&](const auto& r) { return r.name == name && r.reason == reason; });
    if (known) {
        return;
    }
    DeviceDiagnostics diagnostics = m_diagnostics;
    diagnostics.rejected.append({QUuid::createUuid(), name, reason});
    setDiagnostics(diagnostics);
}

void CaptureSession::setAllTrigger(TriggerKind kind)
{
    for (const auto& channel : m_channels) {
        channel->setTriggerKind(kind); // also when unchanged: the channel applies and stores it
    }
}

void CaptureSession::setIsAutoTrigger(bool on)
{
    m_isAutoTrigger = on;
    emit isAutoTriggerChanged();
    setAllTrigger(on ? TriggerKind::CameraFlag : TriggerKind::Manual);
}

void CaptureSession::setIsGlobalTest(bool on)
{
    m_isGlobalTest = on;
    emit isGlobalTestChanged();
    for (const auto& channel : m_channels) {
        channel->setIncludeTestInName(on);
        channel->setTestTakeCounter(1);
        channel->saveNaming();
    }
}

void CaptureSession::setIsGlobalFps(bool on)
{
    m_isGlobalFps = on;
    emit isGlobalFpsChanged();
    for (const auto& channel : m_channels) {
        channel->setIncludeFpsInName(on);
        channel->saveNaming();
    }
}

void CaptureSession::toggleAllRecording()
{
    // Acts on the shown cameras only: a hidden camera that records by its own flag keeps its take, and
    // the shown ones start although it records.
    QList<std::shared_ptr<CaptureChannel>> visible;
    for (const auto& channel : m_channels) {
        if (m_visibleChannelIDs.contains(channel->id)) {
            visible.append(channel);
        }
    }
    const bool anyRecording =
        std::any_of(visible.begin(), visible.end(), [](const auto& c) { return c->isRecording(); });
    for (const auto& channel : visible) {
        if (anyRecording) {
            // Every shown channel is told, as in stopping all: a shown take whose start is still on its
            // way to the main thread stops with the others.
            channel->stopRecording();
        } else if (channel->hasSignal()) {
            channel->toggleRecording();
        }
    }
}

void CaptureSession::stopAllRecording()
{
    // Every channel is told, not only those that report a recording: a take whose start is still on its
    // way to the main thread would otherwise go on after the operator stopped them all.
    for (const auto& channel : m_channels) {
        channel->stopRecording();
    }
}

bool CaptureSession::anySignal() const
{
    return std::any_of(m_channels.begin(), m_channels.end(), [](const auto& c) { return c->hasSignal(); });
}

QString CaptureSession::counterKey(CaptureChannel& channel) const { return ClipNaming::counterKey(channel.naming()); }

qint64 CaptureSession::nextTakeNumber(CaptureChannel& channel) const
{
    return m_naming.nextTakeNumber(channel.naming());
}

void CaptureSession::setNextTakeNumber(qint64 number, CaptureChannel& channel)
{
    if (m_naming.setNextTakeNumber(number, channel.naming())) {
        emit changed();
        publishTakeNumbers();
    }
}

void CaptureSession::publishTakeNumbers()
{
    for (const auto& channel : m_channels) {
        const qint64 next = nextTakeNumber(*channel);
        auto published = m_publishedTakeNumbers.find(channel->id);
        if (published == m_publishedTakeNumbers.end() || *published != next) {
            m_publishedTakeNumbers.insert(channel->id, next);
            emit nextTakeNumberChanged(channel->id);
        }
    }
}

bool CaptureSession::mayRecord(CaptureChannel& channel)
{
    if (isOutputFolderReachable()) {
        return true;
    }
    // Said at every attempt: on the channel's line and in the status message.
    const QString text = notRecordingText(channel.cameraName());
    channel.setStatusText(text);
    setMessage(text);
    return false;
}

QString CaptureSession::generateClipName(CaptureChannel& channel, const Timecode& timecode,
                                         const std::optional<QString>& fpsOverride)
{
    if (!mayRecord(channel)) {
        return {}; // no name, no number used: the channel records nothing
    }
    NamingFields naming = channel.naming();
    const QString name =
        m_naming.generateClipName(channel.id, naming, timecode, fpsOverride, recordingFolder(), m_namingFormat);
    if (naming.testTakeCounter != channel.testTakeCounter()) {
        channel.setTestTakeCounter(naming.testTakeCounter); // TEST names advance and save the count
        channel.saveNaming();
    }
    publishTakeNumbers();
    return name;
}

QString CaptureSession::generatePlaybackClipName(CaptureChannel& channel, const Timecode& timecode,
                                                 const std::optional<QString>& fpsOverride)
{
    if (!mayRecord(channel)) {
        return {};
    }
    const QString name = m_naming.generatePlaybackClipName(channel.id, channel.naming(), timecode, fpsOverride,
                                                           recordingFolder(), m_namingFormat);
    publishTakeNumbers();
    return name;
}

std::optional<TakeIssue> CaptureSession::takeIssued(CaptureChannel& channel) { return m_naming.takeIssued(channel.id); }

void CaptureSession::applySlate(const SlateInfo& slate, const TakeRef& take, CaptureChannel& channel)
{
    if (!take) {
        return;
    }
    NamingFields naming = channel.naming();
    if (m_naming.applySlate(slate, *take, naming, m_namingFormat)) {
        channel.setScene(naming.scene);
        channel.saveNaming();
    }
    publishTakeNumbers();
}
