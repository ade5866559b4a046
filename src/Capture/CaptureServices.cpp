// The application's own services behind a capture channel: the movie recorder and the picture readers.
#include "Capture/CaptureServices.h"

#include "Capture/CameraIDDetector.h"
#include "Capture/SlateDetector.h"
#include "Record/Recorder.h"

namespace {

// The movie recorder as a channel sees it.
class MovieRecorder final : public ChannelRecorder {
public:
    explicit MovieRecorder(std::unique_ptr<Recorder> recorder) : m_recorder(std::move(recorder)) {}

    void appendVideo(const PixelBufferRef& frame, MediaTime streamTime) override
    {
        m_recorder->appendVideo(frame, streamTime);
    }
    void appendAudio(const QByteArray& samples, int64_t frameCount, MediaTime streamTime) override
    {
        m_recorder->appendAudio(samples, frameCount, streamTime);
    }
    // The recorder reports a RecorderError, the channel wants text, so the completion is wrapped
    // and the error turned into its localized description. A missing error stays none instead of
    // becoming an empty string, and stopRecording then shows its own unknown-error text.
    void finish(Completion completion) override
    {
        m_recorder->finish([completion = std::move(completion)](bool success, std::optional<RecorderError> error) {
            completion(success, error ? std::optional<QString>(error->localizedDescription()) : std::nullopt);
        });
    }
    int64_t framesWritten() const override { return m_recorder->framesWritten(); }
    int64_t droppedFrames() const override { return m_recorder->droppedFrames(); }
    // After a failed finish this decides whether the movie stays: with 0 frames in the file the
    // channel deletes it, with 1 or more it is kept.
    bool fileHoldsFrames() const override { return m_recorder->framesInFile() > 0; }
    std::optional<int64_t> lengthInFile() const override { return m_recorder->lengthInFile(); }
    bool fileReadBack() const override { return m_recorder->fileReadBack(); }
    bool fileDeleted() const override { return m_recorder->fileDeleted(); }
    std::optional<QString> writeFailure() const override
    {
        // hasFailed() decides, not the text: a failure with an empty text still gives a value, so
        // the channel stops the take.
        return m_recorder->hasFailed() ? std::optional<QString>(m_recorder->failure()) : std::nullopt;
    }

private:
    std::unique_ptr<Recorder> m_recorder;
};

} // namespace

int64_t spaceToStart(const RecorderRequest& request)
{
    // Size, rate and codec profile are the ones makeRecorder passes to Recorder::create, so the
    // space is reckoned for the movie that would be opened.
    return Recorder::spaceToStart(request.width, request.height, request.rate, proResProfile(request.codec));
}

CaptureServices withDefaultServices(CaptureServices services, int channelIndex)
{
    // Only an empty entry is filled, so a fake or another recorder handed in by the caller stays
    // in place.
    if (!services.makeRecorder) {
        services.makeRecorder = [channelIndex](const RecorderRequest& request,
                                               QString* error) -> std::unique_ptr<ChannelRecorder> {
            RecorderError failure;
            RecorderTuning tuning;
            // Channel 2 gets "rec/ch2". The index is captured by value because the factory is
            // called long after this function has returned.
            tuning.threadName = QStringLiteral("rec/ch%1").arg(channelIndex);
            auto recorder = Recorder::create(request.filePath, request.width, request.height, request.rate,
                                             request.startTimecode, proResProfile(request.codec), &failure,
                                             tuning);
            if (!recorder) {
                // A null error pointer is allowed; the null result alone tells the caller that
                // nothing was opened.
                if (error) {
                    *error = failure.localizedDescription();
                }
                return nullptr;
            }
            return std::make_unique<MovieRecorder>(std::move(recorder));
        };
    }
    if (!services.scanSlate) {
        services.scanSlate = [](PixelBufferRef frame, std::function<void(std::optional<SlateInfo>)> done) {
            // The detector is a temporary that ends with this statement, so a result arriving
            // later reaches the channel through done alone.
            SlateDetector().detect(std::move(frame), std::move(done));
        };
    }
    if (!services.scanCameraLetter) {
        services.scanCameraLetter = [](PixelBufferRef frame, std::function<void(std::optional<QString>)> done) {
            CameraIDDetector().detect(std::move(frame), std::move(done));
        };
    }
    return services;
}
