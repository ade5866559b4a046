// The working half of a capture channel: the device's notifications, and the frame pipeline on the work
// queue: trigger evaluation, starting and stopping recordings, appending frames and audio, slate and
// camera-letter windows, levels and monitoring.
#include "Capture/ChannelWork.h"

#include "Capture/CaptureChannel.h"
#include "Capture/PreviewSink.h"
#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"

#include <QFile>
#include <QtEndian>

#include <cmath>
#include <utility>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

const QString kSourceHancText = QStringLiteral("REC 플래그: ARRI/Sony (HANC)");
const QString kSourceTimecodeText = QStringLiteral("REC 플래그: 타임코드 (RED 등)");
const QString kSourceOsdWithoutHancText = QStringLiteral("OSD 인식 (HANC 미지원 장치)");
const QString kSourceOsdText = QStringLiteral("OSD 인식 (REC 플래그 없음)");
const QString kFolderFailedText = QStringLiteral("저장 폴더 생성 실패: ");
const QString kRecorderFailedText = QStringLiteral("녹화 실패: ");
const QString kSaveFailedText = QStringLiteral("저장 실패: ");
const QString kUnknownErrorText = QStringLiteral("알 수 없음");
const QString kDroppedFramesText = QStringLiteral("프레임 누락");
const QString kMovieExtension = QStringLiteral(".mov");
// After kSaveFailedText when a start is refused for want of space: the space left and the space a take
// needs, in MB.
const QString kNoSpaceText = QStringLiteral("저장 공간이 부족합니다: 남은 공간 %1MB, 녹화에 필요한 공간 %2MB — 공간이 생기면 다시 녹화합니다");
constexpr double kBytesPerMB = 1'000'000.0;

constexpr float kLevelDecay = 0.78f;         // a 32-bit float, as the meters keep it
constexpr float kSampleScale = 1.0f / 32768; // signed 16-bit sample to −1 … 1

// "[" camera "] " before a failure text.
QString cameraPrefix(const QString& camera) { return QStringLiteral("[") + camera + QStringLiteral("] "); }

} // namespace

const QString ChannelWork::kSignalLostText = QStringLiteral("입력 신호 끊김");
const QString ChannelWork::kSignalLostRecordingText = QStringLiteral("신호 끊김 (캡쳐 유지 중)");
const QString ChannelWork::kCannotRecordText = QStringLiteral("입력 신호 없음 → 녹화할 수 없음");

ChannelWork::ChannelWork(std::weak_ptr<CaptureChannel> channel, std::shared_ptr<DLInputDevice> device,
                         std::shared_ptr<PreviewSink> preview, ChannelSession* session, CaptureServices services,
                         int index)
    : m_device(std::move(device)), m_preview(std::move(preview)),
      m_queue(std::make_shared<SerialQueue>(QStringLiteral("capture.channel.%1").arg(index),
                                            QStringLiteral("cap/ch%1").arg(index))),
      m_toMain{std::move(channel), session ? session->sessionObject() : nullptr, session},
      m_services(std::move(services)), m_supportsHANCInput(m_device->supportsHANCInput()), m_index(index)
{
}

ChannelWork::~ChannelWork()
{
    // The device is let go on the main thread, where it was made.
    if (!isMainThread()) {
        onMain([device = m_device] {});
    }
}

// MARK: main thread

void ChannelWork::attach() { m_device->setDelegate(std::weak_ptr<DLInputDeviceDelegate>(shared_from_this())); }

bool ChannelWork::startInput(DLInputConnection connection, DLError* error)
{
    return m_device->startWithConnection(connection, error);
}

void ChannelWork::stopInput() { m_device->stop(); }

void ChannelWork::queue(std::function<void(ChannelWork&)> block)
{
    m_queue->async([work = shared_from_this(), block = std::move(block)] { block(*work); });
}

void ChannelWork::switchInput(DLInputConnection connection)
{
    queue([connection](ChannelWork& work) {
        work.m_startByHandPending = false; // a start by hand belongs to the input it was asked on
        if (work.m_recorder) {
            work.stopRecording();
        }
        work.m_signalShown = false; // the channel shows no signal until frames of the new input arrive
        work.toMain([connection](CaptureChannel* channel, ChannelSession*) {
            if (channel) {
                channel->reopenInput({}, connection);
            }
        });
    });
}

void ChannelWork::afterPendingWork(std::function<void()> done)
{
    m_queue->async([done = std::move(done)]() mutable { onMain(std::move(done)); });
}

// MARK: device notifications (capture thread)

void ChannelWork::didReceiveFrame(DLInputDevice&, const PixelBufferRef& frame, MediaTime streamTime,
                                  const std::optional<DLTimecode>& timecode, const DLAncPackets& ancillary)
{
    m_preview->enqueue(frame);
    std::optional<Timecode> tc;
    std::optional<uint32_t> userBits;
    std::optional<bool> recFlag;
    if (timecode) {
        tc = Timecode{timecode->hours, timecode->minutes, timecode->seconds, timecode->frames, timecode->dropFrame};
        userBits = timecode->userBits;
        recFlag = timecode->recordingTriggered;
    }
    // One block per frame; it holds the work state weakly and the frame and packets strongly.
    m_queue->async([weak = weak_from_this(), frame, streamTime, tc, userBits, recFlag, ancillary] {
        if (auto work = weak.lock()) {
            work->handleFrame(frame, streamTime, tc, userBits, recFlag, ancillary);
        }
    });
}

void ChannelWork::didReceiveAudio(DLInputDevice&, const QByteArray& samples, int64_t frameCount,
                                  MediaTime streamTime)
{
    m_queue->async([weak = weak_from_this(), samples, frameCount, streamTime] {
        if (auto work = weak.lock()) {
            work->handleAudio(samples, frameCount, streamTime);
        }
    });
}

void ChannelWork::didChangeFormat(DLInputDevice&, const DLVideoFormat& format)
{
    queue([format](ChannelWork& work) { work.handleFormatChange(format); });
}

void ChannelWork::didLoseSignal(DLInputDevice&)
{
    queue([](ChannelWork& work) { work.handleSignalLoss(); });
}

// MARK: posting to the main thread

void ChannelWork::MainThreadPost::operator()(MainStep fn) const
{
    onMain([weak = channel, guard = sessionObject, target = session, fn = std::move(fn)] {
        const auto strong = weak.lock();
        fn(strong.get(), guard && target ? target : nullptr);
    });
}

void ChannelWork::postFailure(const QString& text) const
{
    toMain([text](CaptureChannel* channel, ChannelSession* session) {
        if (channel) {
            channel->setStatusText(text);
        }
        if (session) {
            session->setMessage(text);
        }
    });
}

// MARK: frames

void ChannelWork::handleFrame(const PixelBufferRef& frame, MediaTime streamTime,
                              const std::optional<Timecode>& timecode, std::optional<uint32_t> userBits,
                              std::optional<bool> tcRecFlag, const DLAncPackets& ancillary)
{
    if (m_released) {
        return;
    }
    if (m_flagAwareTrigger) {
        m_flagAwareTrigger->didReceiveTimecodeFlag(tcRecFlag);
    }

    if (!m_hasSignal) {
        m_hasSignal = true;
        armCameraLetterWindow();
        if (!m_recorder) {
            m_triggerCooldown = kSignalCooldownFrames;
        }
    }

    if (m_cameraIDScanRemaining > 0 && !m_cameraIDDetecting) {
        const int before = m_cameraIDScanRemaining--;
        if (before % kCameraLetterScanEvery == 0) {
            m_cameraIDDetecting = true;
            startCameraLetterScan(frame);
        }
    }

    // A start by hand begins with this frame, so its movie starts with this frame's timecode (or, without
    // one, the time of day), never with a timecode seen before.
    if (m_startByHandPending) {
        m_startByHandPending = false;
        if (!m_recorder) {
            m_isManualRecording = true;
            startRecording(timecode, false);
        }
    }

    if (m_triggerCooldown <= 0 && m_trigger) {
        const TriggerState state = m_trigger->evaluate(timecode, userBits, ancillary);
        reportFlagSource();
        if (state == TriggerState::Stopped) {
            if (m_recorder && !m_isManualRecording) {
                stopRecording(); // a recording started by hand ignores the trigger
            }
        } else if (state == TriggerState::Recording && !m_recorder) {
            const bool isPlayback = m_cameraFlagTrigger && m_cameraFlagTrigger->lastTriggerWasPlay();
            m_isManualRecording = false;
            startRecording(timecode, isPlayback);
        }
    } else {
        --m_triggerCooldown;
    }

    if (m_frameAwareTrigger) {
        m_frameAwareTrigger->didReceiveFrame(frame);
    }

    // A recording started above begins with this very frame; one stopped above does not get it.
    if (m_recorder) {
        m_recorder->appendVideo(frame, streamTime);
        stopOnWriteFailure();
    }

    if (m_slateCountdown > 0 && m_recorder) {
        --m_slateCountdown;
        if (m_slateCountdown % kSlateScanEvery == 0 && !m_slateRunning && m_hasSlateReader) {
            m_slateRunning = true;
            startSlateScan(frame);
        }
    }

    // The channel hears of the signal once, at the interface's pace, until it is lost or refused again.
    ++m_uiCounter;
    if (m_uiCounter % kInterfaceUpdateEvery == 0 && !m_signalShown) {
        m_signalShown = true;
        toMain([](CaptureChannel* channel, ChannelSession*) {
            if (channel) {
                channel->signalSeen({});
            }
        });
    }
}

void ChannelWork::reportFlagSource()
{
    if (!m_cameraFlagTrigger) {
        m_lastFlagSource.reset();
        return;
    }
    const CameraRecFlagTrigger::Source source = m_cameraFlagTrigger->source();
    if (m_lastFlagSource && *m_lastFlagSource == source) {
        return;
    }
    m_lastFlagSource = source;
    QString text;
    switch (source) {
    case CameraRecFlagTrigger::Source::Hanc: text = kSourceHancText; break;
    case CameraRecFlagTrigger::Source::Rp188: text = kSourceTimecodeText; break;
    case CameraRecFlagTrigger::Source::Osd: text = m_supportsHANCInput ? kSourceOsdText : kSourceOsdWithoutHancText; break;
    }
    toMain([text](CaptureChannel* channel, ChannelSession*) {
        if (channel) {
            channel->setStatusText(text);
        }
    });
}

// MARK: recording

bool ChannelWork::formatRecordable() const
{
    return m_format && m_format->frameDuration > 0 && m_format->timeScale > 0 &&
           m_format->timeScale <= std::numeric_limits<int32_t>::max();
}

void ChannelWork::startRecording(const std::optional<Timecode>& timecode, bool isPlayback)
{
    if (m_recorder || !formatRecordable()) {
        return;
    }
    const FrameRate rate{m_format->frameDuration, int32_t(m_format->timeScale)};
    const int nominal = rate.nominalRate();
    const Timecode startTimecode = timecode.value_or(Timecode::wallClock(nominal));

    // The one synchronous hop: the session names the take on the main thread while this queue waits. The
    // folder and the space on its disk come first: a start refused for want of space takes no take number.
    struct Issued {
        bool ok = false;
        QString camera;
        QString clipName;
        QString folder;
        RecordingCodec codec = RecordingCodec::proRes422Proxy;
        std::optional<TakeIssue> issue;
        QDateTime startedAt;
        qint64 steadyStartMs = 0;
        std::optional<qint64> freeBytes; // set only when it is short of what the take needs
        int64_t neededBytes = 0;
    } issued;
    RecorderRequest request;
    request.width = m_format->width;
    request.height = m_format->height;
    request.rate = rate;
    request.startTimecode = startTimecode;
    onMainSync([&] {
        auto strong = m_toMain.channel.lock();
        ChannelSession* session = m_toMain.sessionObject ? m_toMain.session : nullptr;
        if (!strong || !session) {
            return;
        }
        CaptureChannel& c = *strong;
        issued.ok = true;
        issued.camera = c.cameraName();
        issued.folder = session->recordingFolder();
        issued.codec = session->recordingCodec();
        if (!issued.folder.isEmpty()) {
            RecorderRequest sized = request;
            sized.codec = issued.codec;
            issued.neededBytes = spaceToStart(sized);
            const std::optional<qint64> free = session->availableBytes(issued.folder);
            if (free && *free < issued.neededBytes) {
                issued.freeBytes = free;
                return;
            }
        }
        QString fpsText;
        if (c.includeFpsInName()) {
            fpsText = c.fps().isEmpty() ? QString::number(nominal) : c.fps();
        }
        issued.clipName = (isPlayback && c.includeFpsInName())
                              ? session->generatePlaybackClipName(c, startTimecode, fpsText)
                              : session->generateClipName(c, startTimecode, fpsText);
        issued.folder = session->recordingFolder();
        issued.issue = session->takeIssued(c);
        issued.startedAt = session->now();
        issued.steadyStartMs = CaptureChannel::steadyNowMs();
    });
    if (!issued.ok) {
        return; // no session (or no channel) any more: nothing starts and nothing is shown
    }
    if (issued.freeBytes) {
        // Said once; while the disk stays this full a rolling camera waits quietly (its tile keeps the
        // figures as they are now), and starts by itself once there is room again. A start by hand hears
        // why each time.
        const QString text = cameraPrefix(issued.camera) + kSaveFailedText +
                             kNoSpaceText.arg(QString::number(std::llround(double(*issued.freeBytes) / kBytesPerMB)),
                                              QString::number(std::llround(double(issued.neededBytes) / kBytesPerMB)));
        if (m_spaceRefusalSaid.isEmpty() || m_isManualRecording) {
            postFailure(text);
        } else if (text != m_spaceRefusalSaid) {
            toMain([text](CaptureChannel* channel, ChannelSession*) {
                if (channel) {
                    channel->setStatusText(text);
                }
            });
        }
        m_spaceRefusalSaid = text;
        m_triggerCooldown = kFailedStartCooldownFrames;
        return;
    }
    m_spaceRefusalSaid.clear();
    if (issued.clipName.isEmpty() || issued.folder.isEmpty()) {
        m_triggerCooldown = kFailedStartCooldownFrames; // the session said why (its folder cannot be reached)
        return;
    }

    std::error_code folderError;
    std::filesystem::create_directories(std::filesystem::path(issued.folder.toStdString()), folderError);
    if (folderError) {
        postFailure(cameraPrefix(issued.camera) + kFolderFailedText + QString::fromStdString(folderError.message()));
        m_triggerCooldown = kFailedStartCooldownFrames;
        return;
    }

    request.filePath = issued.folder + QLatin1Char('/') + issued.clipName + kMovieExtension;
    request.codec = issued.codec;
    QString recorderError;
    std::unique_ptr<ChannelRecorder> opened = m_services.makeRecorder ? m_services.makeRecorder(request, &recorderError)
                                                                    : nullptr;
    if (!opened) {
        postFailure(cameraPrefix(issued.camera) + kRecorderFailedText +
                    (recorderError.isEmpty() ? kUnknownErrorText : recorderError));
        m_triggerCooldown = kFailedStartCooldownFrames;
        return;
    }

    const QDateTime now = issued.startedAt;
    auto newTake = std::make_shared<Take>(issued.clipName, issued.camera, request.filePath, rate, now);
    if (issued.issue) {
        newTake->counterKey = issued.issue->key;
        newTake->takeNumber = issued.issue->take;
        newTake->namingParts = issued.issue->parts;
    }

    m_recorder = std::move(opened);
    m_take = newTake;
    ++m_takeSerial;
    m_slateCountdown = int(std::ceil(double(rate.timeScale) / double(rate.frameDuration) *
                                   kSlateWindowSeconds));
    m_hasSlateReader = true;
    m_slateRunning = false;
    m_slateReadings.clear();

    const QString clipName = issued.clipName;
    const qint64 steadyStartMs = issued.steadyStartMs;
    // One post for the start: the channel, then the session's message and its take.
    toMain([now, steadyStartMs, clipName, newTake](CaptureChannel* channel, ChannelSession* session) {
        if (channel) {
            channel->recordingStarted({}, now, steadyStartMs, clipName);
        }
        if (session) {
            session->setMessage({});
            session->takeStarted(newTake);
        }
    });
}

void ChannelWork::stopRecording()
{
    if (!m_recorder || !m_take) {
        return;
    }
    // Detached first: later frames and audio reach no recorder.
    std::shared_ptr<ChannelRecorder> finishing(std::move(m_recorder));
    const TakeRef finished = std::move(m_take);
    m_recorder.reset();
    m_take.reset();
    const int64_t written = finishing->framesWritten(); // the take's length unless the recorder knows the file's
    const int64_t dropped = finishing->droppedFrames();
    const QString alreadySaid = std::exchange(m_failureSaid, QString()); // the same failure is not said twice
    m_slateCountdown = 0;
    m_hasSlateReader = false;
    m_slateRunning = false;
    m_slateReadings.clear();

    toMain([](CaptureChannel* channel, ChannelSession*) {
        if (channel) {
            channel->recordingStopped({});
        }
    });

    // The completion runs on the writer's thread (or at once, here). Everything it does happens on the
    // main thread, where the take may have been renamed from its slate: a failed movie is deleted where
    // it lies now. The recorder is released back on this queue once it is done.
    auto releaseQueue = m_queue;
    ChannelRecorder* raw = finishing.get();
    raw->finish([finishing, finished, written, dropped, alreadySaid, post = m_toMain,
                 releaseQueue](bool success, std::optional<QString> error) mutable {
        const bool keepFile = !success && finishing->fileHoldsFrames();
        // By its descriptor, not its path: a take finished on a disk that was pulled meanwhile is whole.
        const TakeFile file = (!success && !keepFile) || finishing->fileDeleted() ? TakeFile::Missing
                              : finishing->fileReadBack()                         ? TakeFile::Written
                                                                                  : TakeFile::Unreadable;
        // The frames the writer handed to the file whole: a file the disk cannot give back keeps its length.
        const int64_t length = finishing->lengthInFile().value_or(written);
        post([finished, length, dropped, success, error, keepFile, file, alreadySaid](CaptureChannel* strong,
                                                                                       ChannelSession* target) {
            finished->setDurationFrames(length);
            const QString camera = cameraPrefix(finished->cameraName);
            const bool hasSession = target != nullptr;
            // What reached the disk before a failure (a full disk) stays: its fragments play.
            if (!success && !keepFile) {
                QFile::remove(finished->currentFileURL());
            }
            finished->setFile(file);
            const QString text = camera + kSaveFailedText + error.value_or(kUnknownErrorText);
            if (!success && text != alreadySaid) {
                if (strong) {
                    strong->setStatusText(text);
                }
                if (hasSession) {
                    target->setMessage(text);
                }
            } else if (success && dropped > 0 && hasSession) {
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
    const std::optional<QString> failure = m_recorder && m_take ? m_recorder->writeFailure() : std::nullopt;
    if (!failure) {
        return;
    }
    // A full disk: said at once, and the take is finished with what reached the disk. A camera that
    // keeps rolling starts a new take after the same pause as after a failed start.
    const QString text = cameraPrefix(m_take->cameraName) + kSaveFailedText + (failure->isEmpty() ? kUnknownErrorText : *failure);
    postFailure(text);
    m_isManualRecording = false;
    m_failureSaid = text;
    stopRecording();
    m_triggerCooldown = kFailedStartCooldownFrames;
}

void ChannelWork::toggleStop()
{
    m_startByHandPending = false;
    if (!m_recorder) {
        return;
    }
    m_isManualRecording = false;
    stopRecording();
    m_triggerCooldown = kManualStopCooldownFrames;
}

void ChannelWork::toggleStart()
{
    if (m_recorder) {
        return;
    }
    if (!formatRecordable() || !m_hasSignal) {
        // Without a signal (or a format to record) there is no frame to begin a take with: the operator
        // is told, and no start waits to surprise them when a picture comes back.
        m_startByHandPending = false;
        m_signalShown = false; // the next frames say that a signal is there after all
        toMain([](CaptureChannel* channel, ChannelSession*) {
            if (channel) {
                channel->setStatusText(kCannotRecordText);
            }
        });
        return;
    }
    m_triggerCooldown = 0;
    m_startByHandPending = true; // a second start before that frame finds it waiting and does nothing more
}

void ChannelWork::finishForRelease()
{
    m_released = true;
    m_startByHandPending = false;
    m_hasSignal = false; // no frame comes any more: a later start by hand is refused
    stopRecording();
    setMonitoring(false);
}

// MARK: picture readers (their recognition runs on the recognition pool, never here)

void ChannelWork::startCameraLetterScan(const PixelBufferRef& frame)
{
    if (!m_services.scanCameraLetter) {
        m_cameraIDDetecting = false;
        return;
    }
    m_services.scanCameraLetter(frame, [weak = weak_from_this(), q = std::weak_ptr<SerialQueue>(m_queue),
                                        window = m_cameraLetterWindow](std::optional<QString> letter) {
        if (auto strongQueue = q.lock()) {
            strongQueue->async([weak, window, letter] {
                if (auto work = weak.lock()) {
                    work->cameraLetterResult(window, letter);
                }
            });
        }
    });
}

void ChannelWork::armCameraLetterWindow()
{
    m_cameraIDScanRemaining = kCameraLetterWindowFrames;
    ++m_cameraLetterWindow;
    m_cameraLettersRead.clear();
}

void ChannelWork::cameraLetterResult(uint64_t window, const std::optional<QString>& letter)
{
    m_cameraIDDetecting = false;
    if (!letter || window != m_cameraLetterWindow) {
        return; // the window goes on; a frame of a window before a signal loss says nothing of this one
    }
    m_cameraLettersRead.append(*letter);
    if (m_cameraLettersRead.count(*letter) < kCameraLetterAgreeingScans) {
        return; // one reading alone may be a misreading: the next scans confirm it or not
    }
    m_cameraIDScanRemaining = 0;
    // Taken whatever the camera name was, also while recording; the running take keeps its name.
    toMain([name = *letter](CaptureChannel* channel, ChannelSession*) {
        if (channel) {
            channel->setCameraName(name);
        }
    });
}

void ChannelWork::startSlateScan(const PixelBufferRef& frame)
{
    if (!m_services.scanSlate) {
        m_slateRunning = false;
        return;
    }
    // The scan belongs to this take: a result that comes back after the take ended is dropped, even
    // when another take has started by then.
    m_services.scanSlate(frame, [weak = weak_from_this(), q = std::weak_ptr<SerialQueue>(m_queue),
                               serial = m_takeSerial](std::optional<SlateInfo> slate) {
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
    if (scanTake != m_takeSerial) {
        return; // its take has ended; the scan flag belongs to the take running now
    }
    m_slateRunning = false;
    if (!slate || !m_recorder || !m_take) {
        return;
    }
    // A slate renames the take's files: one reading alone may have misread a digit, so the slate is
    // taken only when two scans of the window agree on it. Until then the window goes on.
    std::optional<SlateInfo> agreed;
    for (const SlateInfo& earlier : m_slateReadings) {
        if ((agreed = agreedSlate(earlier, *slate))) {
            break;
        }
    }
    if (!agreed) {
        m_slateReadings.push_back(*slate);
        return;
    }
    m_slateReadings.clear();
    m_slateCountdown = 0;
    m_hasSlateReader = false; // one slate per take
    const TakeRef current = m_take;
    const SlateInfo reading = *agreed;
    toMain([current, reading](CaptureChannel* channel, ChannelSession* session) {
        if (!channel) {
            return;
        }
        channel->slateRead({}, reading);
        if (session) {
            session->applySlate(reading, current, *channel);
        }
    });
}

// MARK: audio, format, signal

void ChannelWork::handleAudio(const QByteArray& samples, int64_t frameCount, MediaTime streamTime)
{
    if (m_released) {
        return;
    }
    if (m_recorder) {
        m_recorder->appendAudio(samples, frameCount, streamTime);
        stopOnWriteFailure();
    }
    updateAudioLevels(samples, frameCount);
    if (m_audioMonitor) {
        m_audioMonitor->schedule(samples, frameCount);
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
    m_levelL = std::max(std::sqrt(sumL / float(frameCount)), m_levelL * kLevelDecay);
    m_levelR = std::max(std::sqrt(sumR / float(frameCount)), m_levelR * kLevelDecay);
    toMain([left = m_levelL, right = m_levelR](CaptureChannel* channel, ChannelSession*) {
        if (channel) {
            channel->levelsMeasured({}, left, right);
        }
    });
}

void ChannelWork::setMonitoring(bool on)
{
    // A monitor that is replaced or switched off is stopped, so it never keeps the device playing.
    if (m_audioMonitor) {
        m_audioMonitor->stop();
        m_audioMonitor.reset();
    }
    if (on) {
        AudioOutputFactory makeOutput = m_services.makeAudioOutput;
        if (!makeOutput) {
            makeOutput = [name = QStringLiteral("aud/ch%1").arg(m_index)] { return makeDefaultAudioOutput(name); };
        }
        m_audioMonitor = std::make_unique<AudioMonitor>(kMonitorSampleRate, makeOutput);
    }
}

void ChannelWork::handleFormatChange(const DLVideoFormat& newFormat)
{
    if (m_recorder) {
        stopRecording(); // a take never spans two formats
    }
    m_format = newFormat;
}

void ChannelWork::handleSignalLoss()
{
    m_levelL = 0.0f;
    m_levelR = 0.0f;
    m_hasSignal = false; // the next frame re-arms the cool-down and the camera-letter window
    m_startByHandPending = false; // a start by hand needs a frame with signal to begin
    const bool wasRecording = m_recorder != nullptr;
    m_signalShown = false;
    toMain([wasRecording](CaptureChannel* channel, ChannelSession*) {
        if (channel) {
            channel->signalLost({}, wasRecording);
        }
    });
}

void ChannelWork::replaceTrigger(std::shared_ptr<TriggerDetector> newTrigger)
{
    m_trigger = std::move(newTrigger);
    m_flagAwareTrigger = dynamic_cast<TimecodeFlagAware*>(m_trigger.get());
    m_frameAwareTrigger = dynamic_cast<FrameAwareTrigger*>(m_trigger.get());
    m_cameraFlagTrigger = dynamic_cast<CameraRecFlagTrigger*>(m_trigger.get());
    m_lastFlagSource.reset(); // a fresh camera-flag trigger shows its source on its first evaluation
}
