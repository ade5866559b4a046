// The capture channel's frame pipeline on its work queue: trigger evaluation, starting and stopping
// recordings, appending frames and audio, slate and camera-letter windows, levels and monitoring.
#include "Capture/CaptureChannel.h"
#include "Capture/CaptureChannelWork.h"

#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"

#include <QFile>

#include <QtEndian>

#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

const QString kSourceHancText = QStringLiteral("REC 플래그: ARRI/Sony (HANC)");
const QString kSourceTimecodeText = QStringLiteral("REC 플래그: 타임코드 (RED 등)");
const QString kSourceOsdWithoutHancText = QStringLiteral("OSD 인식 (HANC 미지원 장치)");
const QString kSourceOsdText = QStringLiteral("OSD 인식 (REC 플래그 없음)");
const QString kSignalLostRecordingText = QStringLiteral("신호 끊김 (캡쳐 유지 중)");
const QString kSignalLostText = QStringLiteral("입력 신호 끊김");
const QString kCannotRecordText = QStringLiteral("입력 신호 없음 → 녹화할 수 없음");
const QString kFolderFailedText = QStringLiteral("저장 폴더 생성 실패: ");
const QString kRecorderFailedText = QStringLiteral("녹화 실패: ");
const QString kSaveFailedText = QStringLiteral("저장 실패: ");
const QString kUnknownErrorText = QStringLiteral("알 수 없음");
const QString kDroppedFramesText = QStringLiteral("프레임 누락");
const QString kMovieExtension = QStringLiteral(".mov");

constexpr float kLevelDecay = 0.78f;         // a 32-bit float, as the meters keep it
constexpr float kSampleScale = 1.0f / 32768; // signed 16-bit sample to −1 … 1

// "[" camera "] " before a failure text.
QString cameraPrefix(const QString& camera) { return QStringLiteral("[") + camera + QStringLiteral("] "); }

} // namespace

ChannelWork::ChannelWork(std::weak_ptr<CaptureChannel> channel, std::shared_ptr<SerialQueue> queue,
                         ChannelSession* session, QPointer<QObject> sessionObject, CaptureServices services,
                         bool supportsHANCInput, int index)
    : channel(std::move(channel)), queue(std::move(queue)), session(session),
      sessionObject(std::move(sessionObject)), services(std::move(services)),
      supportsHANCInput(supportsHANCInput), index(index)
{
}

// MARK: posting to the main thread

void ChannelWork::postToChannel(std::function<void(CaptureChannel&)> fn) const
{
    onMain([weak = channel, fn = std::move(fn)] {
        if (auto strong = weak.lock()) {
            fn(*strong);
        }
    });
}

void ChannelWork::postToSession(std::function<void(ChannelSession&)> fn) const
{
    onMain([guard = sessionObject, target = session, fn = std::move(fn)] {
        if (guard && target) {
            fn(*target);
        }
    });
}

void ChannelWork::postFailure(const QString& text) const
{
    postToChannel([text](CaptureChannel& c) { c.setStatusText(text); });
    postToSession([text](ChannelSession& s) { s.setMessage(text); });
}

// MARK: frames

void ChannelWork::handleFrame(const PixelBufferRef& frame, MediaTime streamTime,
                              const std::optional<Timecode>& timecode, std::optional<uint32_t> userBits,
                              std::optional<bool> tcRecFlag, const DLAncPackets& ancillary)
{
    if (auto* flagAware = dynamic_cast<TimecodeFlagAware*>(trigger.get())) {
        flagAware->didReceiveTimecodeFlag(tcRecFlag);
    }

    if (!workHasSignal) {
        workHasSignal = true;
        cameraIDScanRemaining = CaptureChannel::kCameraLetterWindowFrames;
        if (!recorder) {
            triggerCooldown = CaptureChannel::kSignalCooldownFrames;
        }
    }

    if (cameraIDScanRemaining > 0 && !cameraIDDetecting) {
        const int before = cameraIDScanRemaining--;
        if (before % CaptureChannel::kCameraLetterScanEvery == 0) {
            cameraIDDetecting = true;
            startCameraLetterScan(frame);
        }
    }

    // A start by hand begins with this frame, so its movie starts with this frame's timecode (or, without
    // one, the time of day), never with a timecode seen before.
    if (startByHandPending) {
        startByHandPending = false;
        if (!recorder) {
            isManualRecording = true;
            startRecording(timecode, false);
        }
    }

    if (triggerCooldown <= 0 && trigger) {
        const TriggerState state = trigger->evaluate(timecode, userBits, ancillary);
        reportFlagSource();
        if (state == TriggerState::Stopped) {
            if (recorder && !isManualRecording) {
                stopRecording(); // a recording started by hand ignores the trigger
            }
        } else if (state == TriggerState::Recording && !recorder) {
            bool isPlayback = false;
            if (auto* cameraFlag = dynamic_cast<CameraRecFlagTrigger*>(trigger.get())) {
                isPlayback = cameraFlag->lastTriggerWasPlay();
            }
            isManualRecording = false;
            startRecording(timecode, isPlayback);
        }
    } else {
        --triggerCooldown;
    }

    if (auto* frameAware = dynamic_cast<FrameAwareTrigger*>(trigger.get())) {
        frameAware->didReceiveFrame(frame);
    }

    // A recording started above begins with this very frame; one stopped above does not get it.
    if (recorder) {
        recorder->appendVideo(frame, streamTime);
        stopOnWriteFailure();
    }

    if (slateCountdown > 0 && recorder) {
        --slateCountdown;
        if (slateCountdown % CaptureChannel::kSlateScanEvery == 0 && !slateRunning && hasSlateReader) {
            slateRunning = true;
            startSlateScan(frame);
        }
    }

    ++uiCounter;
    if (uiCounter % CaptureChannel::kInterfaceUpdateEvery == 0) {
        postToChannel([](CaptureChannel& c) {
            if (!c.m_hasSignal) {
                c.setHasSignal(true);
            }
            if (c.m_statusText == kSignalLostText || c.m_statusText == kCannotRecordText) {
                c.setStatusText({});
            }
        });
    }
}

void ChannelWork::reportFlagSource()
{
    auto* cameraFlag = dynamic_cast<CameraRecFlagTrigger*>(trigger.get());
    if (!cameraFlag) {
        lastFlagSource.reset();
        return;
    }
    const CameraRecFlagTrigger::Source source = cameraFlag->source();
    if (lastFlagSource && *lastFlagSource == source) {
        return;
    }
    lastFlagSource = source;
    QString text;
    switch (source) {
    case CameraRecFlagTrigger::Source::Hanc: text = kSourceHancText; break;
    case CameraRecFlagTrigger::Source::Rp188: text = kSourceTimecodeText; break;
    case CameraRecFlagTrigger::Source::Osd: text = supportsHANCInput ? kSourceOsdText : kSourceOsdWithoutHancText; break;
    }
    postToChannel([text](CaptureChannel& c) { c.setStatusText(text); });
}

// MARK: recording

bool ChannelWork::formatRecordable() const
{
    return format && format->frameDuration > 0 && format->timeScale > 0 &&
           format->timeScale <= std::numeric_limits<int32_t>::max();
}

void ChannelWork::startRecording(const std::optional<Timecode>& timecode, bool isPlayback)
{
    if (recorder || !formatRecordable()) {
        return;
    }
    const FrameRate rate{format->frameDuration, int32_t(format->timeScale)};
    const int nominal = rate.nominalRate();
    const Timecode startTimecode = timecode.value_or(Timecode::wallClock(nominal));

    // The one synchronous hop: the session names the take on the main thread while this queue waits.
    struct Issued {
        bool ok = false;
        QString camera;
        QString clipName;
        QString folder;
        RecordingCodec codec = RecordingCodec::proRes422Proxy;
        std::optional<TakeIssue> issue;
        QDateTime startedAt;
    } issued;
    onMainSync([&] {
        auto strong = channel.lock();
        if (!strong || !sessionObject || !session) {
            return;
        }
        CaptureChannel& c = *strong;
        issued.camera = c.cameraName();
        QString fpsText;
        if (c.includeFpsInName()) {
            fpsText = c.fps().isEmpty() ? QString::number(nominal) : c.fps();
        }
        issued.clipName = (isPlayback && c.includeFpsInName())
                              ? session->generatePlaybackClipName(c, startTimecode, fpsText)
                              : session->generateClipName(c, startTimecode, fpsText);
        issued.folder = session->recordingFolder();
        issued.codec = session->recordingCodec();
        issued.issue = session->takeIssued(c);
        issued.startedAt = session->now();
        issued.ok = true;
    });
    if (!issued.ok) {
        return; // no session (or no channel) any more: nothing starts and nothing is shown
    }
    if (issued.clipName.isEmpty() || issued.folder.isEmpty()) {
        triggerCooldown = kFailedStartCooldownFrames; // the session said why (its folder cannot be reached)
        return;
    }

    std::error_code folderError;
    std::filesystem::create_directories(std::filesystem::path(issued.folder.toStdString()), folderError);
    if (folderError) {
        postFailure(cameraPrefix(issued.camera) + kFolderFailedText + QString::fromStdString(folderError.message()));
        triggerCooldown = kFailedStartCooldownFrames;
        return;
    }

    RecorderRequest request;
    request.filePath = issued.folder + QLatin1Char('/') + issued.clipName + kMovieExtension;
    request.width = format->width;
    request.height = format->height;
    request.rate = rate;
    request.startTimecode = startTimecode;
    request.codec = issued.codec;
    QString recorderError;
    std::unique_ptr<ChannelRecorder> opened = services.makeRecorder ? services.makeRecorder(request, &recorderError)
                                                                    : nullptr;
    if (!opened) {
        postFailure(cameraPrefix(issued.camera) + kRecorderFailedText +
                    (recorderError.isEmpty() ? kUnknownErrorText : recorderError));
        triggerCooldown = kFailedStartCooldownFrames;
        return;
    }

    const QDateTime now = issued.startedAt;
    auto newTake = std::make_shared<Take>(issued.clipName, issued.camera, request.filePath, rate, now);
    if (issued.issue) {
        newTake->counterKey = issued.issue->key;
        newTake->takeNumber = issued.issue->take;
        newTake->namingParts = issued.issue->parts;
    }

    recorder = std::move(opened);
    take = newTake;
    ++takeSerial;
    slateCountdown = int(std::ceil(double(rate.timeScale) / double(rate.frameDuration) *
                                   CaptureChannel::kSlateWindowSeconds));
    hasSlateReader = true;
    slateRunning = false;

    const QString clipName = issued.clipName;
    postToChannel([now, clipName](CaptureChannel& c) {
        c.setIsRecording(true);
        c.setRecordingStartedAt(now);
        c.setCurrentClipName(clipName);
        c.setStatusText({});
    });
    postToSession([](ChannelSession& s) { s.setMessage({}); });
    postToChannel([](CaptureChannel& c) { c.setLatestSlate(std::nullopt); });
    postToSession([newTake](ChannelSession& s) { s.takeStarted(newTake); });
}

void ChannelWork::stopRecording()
{
    if (!recorder || !take) {
        return;
    }
    // Detached first: later frames and audio reach no recorder.
    std::shared_ptr<ChannelRecorder> finishing(std::move(recorder));
    const TakeRef finished = std::move(take);
    recorder.reset();
    take.reset();
    const int64_t written = finishing->framesWritten(); // the take's length unless the recorder knows the file's
    const int64_t dropped = finishing->droppedFrames();
    slateCountdown = 0;
    hasSlateReader = false;
    slateRunning = false;

    postToChannel([](CaptureChannel& c) {
        c.setIsRecording(false);
        c.setRecordingStartedAt(std::nullopt);
        c.setCurrentClipName(std::nullopt);
    });

    // The completion runs on the writer's thread (or at once, here). Everything it does happens on the
    // main thread, where the take may have been renamed from its slate: a failed movie is deleted where
    // it lies now. The recorder is released back on this queue once it is done.
    auto weakChannel = channel;
    auto guard = sessionObject;
    auto target = session;
    auto releaseQueue = queue;
    ChannelRecorder* raw = finishing.get();
    raw->finish([finishing, finished, written, dropped, weakChannel, guard, target,
                 releaseQueue](bool success, std::optional<QString> error) mutable {
        const bool keepFile = !success && finishing->fileHoldsFrames();
        const int64_t length = finishing->lengthInFile().value_or(written);
        onMain([finished, length, dropped, weakChannel, guard, target, success, error, keepFile] {
            finished->setDurationFrames(length);
            const QString camera = cameraPrefix(finished->cameraName);
            const auto strong = weakChannel.lock();
            const bool hasSession = guard && target;
            if (!success) {
                // What reached the disk before a failure (a full disk) stays: its fragments play.
                if (!keepFile) {
                    QFile::remove(finished->currentFileURL());
                }
                const QString text = camera + kSaveFailedText + error.value_or(kUnknownErrorText);
                if (strong) {
                    strong->setStatusText(text);
                }
                if (hasSession) {
                    target->setMessage(text);
                }
            } else if (dropped > 0 && hasSession) {
                target->setMessage(camera + QString::number(dropped) + kDroppedFramesText);
            }
            if (hasSession) {
                target->takeFinished(finished);
            }
        });
        // Never destroyed inside its own completion: the last reference goes on the work queue.
        releaseQueue->async([finishing = std::move(finishing)] {});
    });
}

void ChannelWork::stopOnWriteFailure()
{
    const std::optional<QString> failure = recorder && take ? recorder->writeFailure() : std::nullopt;
    if (!failure) {
        return;
    }
    // A full disk: said at once, and the take is finished with what reached the disk. A camera that
    // keeps rolling starts a new take after the same pause as after a failed start.
    postFailure(cameraPrefix(take->cameraName) + kSaveFailedText + (failure->isEmpty() ? kUnknownErrorText : *failure));
    isManualRecording = false;
    stopRecording();
    triggerCooldown = kFailedStartCooldownFrames;
}

void ChannelWork::toggleStop()
{
    startByHandPending = false;
    if (!recorder) {
        return;
    }
    isManualRecording = false;
    stopRecording();
    triggerCooldown = CaptureChannel::kManualStopCooldownFrames;
}

void ChannelWork::toggleStart()
{
    if (recorder) {
        return;
    }
    if (!formatRecordable() || !workHasSignal) {
        // Without a signal (or a format to record) there is no frame to begin a take with: the operator
        // is told, and no start waits to surprise them when a picture comes back.
        startByHandPending = false;
        postToChannel([](CaptureChannel& c) { c.setStatusText(kCannotRecordText); });
        return;
    }
    triggerCooldown = 0;
    startByHandPending = true; // a second start before that frame finds it waiting and does nothing more
}

void ChannelWork::finishForRelease()
{
    startByHandPending = false;
    workHasSignal = false; // no frame comes any more: a later start by hand is refused
    stopRecording();
    setMonitoring(false);
}

// MARK: picture readers (their recognition runs on the recognition pool, never here)

void ChannelWork::startCameraLetterScan(const PixelBufferRef& frame)
{
    if (!services.scanCameraLetter) {
        cameraIDDetecting = false;
        return;
    }
    services.scanCameraLetter(frame, [weak = weak_from_this(), q = std::weak_ptr<SerialQueue>(queue)](
                                         std::optional<QString> letter) {
        if (auto strongQueue = q.lock()) {
            strongQueue->async([weak, letter] {
                if (auto work = weak.lock()) {
                    work->cameraLetterResult(letter);
                }
            });
        }
    });
}

void ChannelWork::cameraLetterResult(const std::optional<QString>& letter)
{
    cameraIDDetecting = false;
    if (!letter) {
        return; // the window goes on
    }
    cameraIDScanRemaining = 0;
    // Taken whatever the camera name was, also while recording; the running take keeps its name.
    postToChannel([name = *letter](CaptureChannel& c) { c.setCameraName(name); });
}

void ChannelWork::startSlateScan(const PixelBufferRef& frame)
{
    if (!services.scanSlate) {
        slateRunning = false;
        return;
    }
    // The scan belongs to this take: a result that comes back after the take ended is dropped, even
    // when another take has started by then.
    services.scanSlate(frame, [weak = weak_from_this(), q = std::weak_ptr<SerialQueue>(queue),
                               serial = takeSerial](std::optional<SlateInfo> slate) {
        if (auto strongQueue = q.lock()) {
            strongQueue->async([weak, serial, slate] {
                if (auto work = weak.lock()) {
                    work->slateResult(serial, slate);
                }
            });
        }
    });
}

void ChannelWork::slateResult(uint64_t scanTake, const std::optional<SlateInfo>& slate)
{
    if (scanTake != takeSerial) {
        return; // its take has ended; the scan flag belongs to the take running now
    }
    slateRunning = false;
    if (!slate || !recorder || !take) {
        return;
    }
    slateCountdown = 0;
    hasSlateReader = false; // one slate per take
    const TakeRef current = take;
    const SlateInfo reading = *slate;
    onMain([weak = channel, guard = sessionObject, target = session, current, reading] {
        auto strong = weak.lock();
        if (!strong) {
            return;
        }
        strong->setLatestSlate(reading);
        if (guard && target) {
            target->applySlate(reading, current, *strong);
        }
    });
}

// MARK: audio, format, signal

void ChannelWork::handleAudio(const QByteArray& samples, int64_t frameCount, MediaTime streamTime)
{
    if (recorder) {
        recorder->appendAudio(samples, frameCount, streamTime);
        stopOnWriteFailure();
    }
    updateAudioLevels(samples, frameCount);
    if (audioMonitor) {
        audioMonitor->schedule(samples, frameCount);
    }
}

void ChannelWork::updateAudioLevels(const QByteArray& samples, int64_t frameCount)
{
    if (frameCount < 1) {
        return;
    }
    const int64_t whole = std::min<int64_t>(frameCount, samples.size() / 4);
    const char* bytes = samples.constData();
    float sumL = 0.0f;
    float sumR = 0.0f;
    for (int64_t i = 0; i < whole; ++i) {
        const float left = float(qFromLittleEndian<int16_t>(bytes + i * 4)) * kSampleScale;
        const float right = float(qFromLittleEndian<int16_t>(bytes + i * 4 + 2)) * kSampleScale;
        sumL += left * left;
        sumR += right * right;
    }
    // Divided by the frame count, not by the frames present: a short packet reads quieter.
    workLevelL = std::max(std::sqrt(sumL / float(frameCount)), workLevelL * kLevelDecay);
    workLevelR = std::max(std::sqrt(sumR / float(frameCount)), workLevelR * kLevelDecay);
    postToChannel([left = workLevelL, right = workLevelR](CaptureChannel& c) { c.setAudioLevels(left, right); });
}

void ChannelWork::setMonitoring(bool on)
{
    // A monitor that is replaced or switched off is stopped, so it never keeps the device playing.
    if (audioMonitor) {
        audioMonitor->stop();
        audioMonitor.reset();
    }
    if (on) {
        AudioOutputFactory makeOutput = services.makeAudioOutput;
        if (!makeOutput) {
            makeOutput = [name = QStringLiteral("aud/ch%1").arg(index)] { return makeDefaultAudioOutput(name); };
        }
        audioMonitor = std::make_unique<AudioMonitor>(CaptureChannel::kMonitorSampleRate, makeOutput);
    }
}

void ChannelWork::handleFormatChange(const DLVideoFormat& newFormat)
{
    if (recorder) {
        stopRecording(); // a take never spans two formats
    }
    format = newFormat;
}

void ChannelWork::handleSignalLoss()
{
    workLevelL = 0.0f;
    workLevelR = 0.0f;
    workHasSignal = false; // the next frame re-arms the cool-down and the camera-letter window
    startByHandPending = false; // a start by hand needs a frame with signal to begin
    const bool wasRecording = recorder != nullptr;
    postToChannel([wasRecording](CaptureChannel& c) {
        c.setHasSignal(false);
        c.setStatusText(wasRecording ? kSignalLostRecordingText : kSignalLostText);
        c.setAudioLevels(0.0f, 0.0f);
    });
}

void ChannelWork::replaceTrigger(std::shared_ptr<TriggerDetector> newTrigger)
{
    trigger = std::move(newTrigger);
    lastFlagSource.reset(); // a fresh camera-flag trigger shows its source on its first evaluation
}
