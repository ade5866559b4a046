// The default TextRecognizer: Tesseract engines on a pool of our own threads, a bounded request queue,
// and several cheap variants of each picture whose lines are merged.
#include "Platform/TesseractRecognizer.h"

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <pthread.h>

Q_LOGGING_CATEGORY(lcRecognition, "takekeeper.recognition")

struct TesseractPoolState {
    struct Pending {
        PixelBufferRef frame;
        RecognitionRequest request;
        TextRecognizer::Completion completion;
    };

    explicit TesseractPoolState(int maxPendingRequests) : maxPending(maxPendingRequests) {}

    const int maxPending;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable exited;
    std::deque<Pending> pending;                     // called locked
    std::deque<TextRecognizer::Completion> refused;  // called locked: failed at once, completed by a worker
    bool stopping = false;                           // called locked
    int runningThreads = 0;                          // called locked
};

namespace {

// How long the owner's destructor waits for a recognition in progress before leaving the threads to
// finish by themselves.
constexpr auto kStopTimeout = std::chrono::seconds(2);

// The picture's width that the engine reads best in one piece: wider regions are reduced by a whole
// factor (a 1080p frame to half size, 4K to a quarter).
constexpr double kPreferredWidth = 960.0;

// Small bright display text turns into print at this level of the brightest-channel plane.
constexpr uint8_t kBrightTextLevel = 215;

// Tesseract's line confidence (0-100) that lands on the readers' threshold of 0.3: set from rendered
// and photographed samples, where real text reads at 70-96 and background noise at 0-60.
constexpr float kTesseractKnee = 60.0f;
constexpr float kMappedKnee = 0.3f;

// Two lines of different variants are the same text when they share this much of the smaller box.
constexpr double kSameLineOverlap = 0.5;

struct Variant {
    GrayPlane plane = GrayPlane::Luma;
    int extraReduction = 0; // added to the base reduction factor: a third instead of a half
    bool median = false;
    bool thresholded = false;
};

// Fast (camera displays): the brightest channel at the preferred size, which shows white, red and green
// display text alike, and the same channel thresholded at full size, which lifts small bright text off
// a busy picture.
const Variant kFastVariants[] = {
    {GrayPlane::BrightestRgb, 0, false, false},
    {GrayPlane::BrightestRgb, -1, false, true},
};

// Accurate (slates, camera letters): median-filtered copies one step smaller than the preferred size,
// where the big writing of a board reads best and the grain of the picture is gone; luma for ink on
// light boards, the brightest channel for coloured or chalk writing, and one more step smaller for very
// big writing.
const Variant kAccurateVariants[] = {
    {GrayPlane::Luma, 1, true, false},
    {GrayPlane::BrightestRgb, 1, true, false},
    {GrayPlane::Luma, 2, true, false},
};

// OpenMP inside Tesseract starts threads of its own for every line; under load (encoders busy) the first
// call stalled for many seconds. libgomp reads OMP_THREAD_LIMIT only when it is loaded, which is before
// main() since Tesseract links it: set the variable for anything loaded later, and turn nested and
// top-level parallel regions into one thread through the runtime itself.
void limitOpenMpThreads()
{
    static std::once_flag once;
    std::call_once(once, [] {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        using SetMaxActiveLevels = void (*)(int);
        if (auto set = reinterpret_cast<SetMaxActiveLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) {
            set(0); // no parallel region becomes active: every team has one thread
        }
    });
}

bool hasLetterOrDigit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

double overlapOfSmaller(const QRectF& a, const QRectF& b)
{
    const QRectF common = a.intersected(b);
    const double smaller = std::min(a.width() * a.height(), b.width() * b.height());
    return smaller > 0 ? common.width() * common.height() / smaller : 0.0;
}

// Keeps, of lines that several variants read at the same place, the most confident reading.
void mergeLine(QList<RecognizedText>& lines, RecognizedText line)
{
    for (RecognizedText& kept : lines) {
        if (overlapOfSmaller(kept.boundingBox, line.boundingBox) > kSameLineOverlap) {
            if (line.confidence > kept.confidence) {
                kept = std::move(line);
            }
            return;
        }
    }
    lines.append(std::move(line));
}

// Top to bottom, and left to right within a row (lines whose middles lie within half a line height).
void sortReadingOrder(QList<RecognizedText>& lines)
{
    std::stable_sort(lines.begin(), lines.end(), [](const RecognizedText& a, const RecognizedText& b) {
        return a.boundingBox.center().y() > b.boundingBox.center().y();
    });
    qsizetype rowStart = 0;
    for (qsizetype i = 1; i <= lines.size(); ++i) {
        const bool newRow = i == lines.size() ||
                            lines[rowStart].boundingBox.center().y() - lines[i].boundingBox.center().y() >
                                0.5 * std::min(lines[rowStart].boundingBox.height(), lines[i].boundingBox.height());
        if (newRow) {
            std::stable_sort(lines.begin() + rowStart, lines.begin() + i,
                             [](const RecognizedText& a, const RecognizedText& b) {
                                 return a.boundingBox.left() < b.boundingBox.left();
                             });
            rowStart = i;
        }
    }
}

void runWorker(std::shared_ptr<TesseractPoolState> state, std::string threadName)
{
    pthread_setname_np(pthread_self(), threadName.c_str());
    TesseractEngine engine;
    if (!engine.init()) {
        qCWarning(lcRecognition, "Tesseract could not load its English model: text recognition fails");
    }
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->stopping || !state->pending.empty() || !state->refused.empty(); });
        if (!state->refused.empty()) {
            TextRecognizer::Completion completion = std::move(state->refused.front());
            state->refused.pop_front();
            lock.unlock();
            completion(std::nullopt);
            completion = nullptr; // captures go outside the lock
            lock.lock();
            continue;
        }
        if (state->pending.empty()) {
            break; // stopping and nothing left
        }
        TesseractPoolState::Pending job = std::move(state->pending.front());
        state->pending.pop_front();
        const bool stopping = state->stopping;
        lock.unlock();
        std::optional<QList<RecognizedText>> result;
        if (!stopping && engine.isReady()) {
            result = TesseractRecognizer::readFrame(engine, *job.frame, job.request);
        }
        job.frame.reset(); // the frame goes back to its pool before the reader's completion runs
        job.completion(std::move(result));
        job = {};
        lock.lock();
    }
    --state->runningThreads;
    state->exited.notify_all();
}

} // namespace

TesseractRecognizer::TesseractRecognizer(int threads, int maxPending)
    : m_state(std::make_shared<TesseractPoolState>(std::max(1, maxPending)))
{
    limitOpenMpThreads();
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    m_threadCount = threads > 0 ? threads : std::max(kMinThreads, cores / 2);
    std::lock_guard lock(m_state->mutex);
    for (int i = 1; i <= m_threadCount; ++i) {
        std::thread(runWorker, m_state, "ocr/" + std::to_string(i)).detach();
        ++m_state->runningThreads;
    }
}

TesseractRecognizer::~TesseractRecognizer()
{
    std::unique_lock lock(m_state->mutex);
    m_state->stopping = true;
    m_state->wake.notify_all();
    if (!m_state->exited.wait_for(lock, kStopTimeout, [&] { return m_state->runningThreads == 0; })) {
        qCWarning(lcRecognition, "text recognition threads still busy at shutdown");
    }
}

void TesseractRecognizer::recognize(PixelBufferRef frame, const RecognitionRequest& request, Completion completion)
{
    std::lock_guard lock(m_state->mutex);
    if (!frame || m_state->stopping || int(m_state->pending.size()) >= m_state->maxPending) {
        m_state->refused.push_back(std::move(completion));
    } else {
        m_state->pending.push_back({std::move(frame), request, std::move(completion)});
    }
    m_state->wake.notify_one();
}

float TesseractRecognizer::mapConfidence(float tesseractConfidence)
{
    const float t = std::clamp(tesseractConfidence, 0.0f, 100.0f);
    if (t <= kTesseractKnee) {
        return kMappedKnee * t / kTesseractKnee;
    }
    return kMappedKnee + (1.0f - kMappedKnee) * (t - kTesseractKnee) / (100.0f - kTesseractKnee);
}

std::optional<QList<RecognizedText>> TesseractRecognizer::readFrame(TesseractEngine& engine, const PixelBuffer& frame,
                                                                   const RecognitionRequest& request)
{
    const double width = frame.width();
    const double height = frame.height();
    QRect region(0, 0, frame.width(), frame.height());
    if (request.regionOfInterest) {
        // Normalised with the origin at the bottom-left; the engine's pictures are top-down.
        const QRectF roi = *request.regionOfInterest;
        const QRectF pixels(roi.x() * width, (1.0 - roi.y() - roi.height()) * height, roi.width() * width,
                            roi.height() * height);
        region = pixels.toAlignedRect().intersected(region);
    }
    if (region.isEmpty()) {
        return QList<RecognizedText>{};
    }
    const int baseFactor = std::max(1, int(std::lround(region.width() / kPreferredWidth)));

    const bool fast = request.level == RecognitionLevel::Fast;
    const Variant* begin = fast ? std::begin(kFastVariants) : std::begin(kAccurateVariants);
    const Variant* end = fast ? std::end(kFastVariants) : std::end(kAccurateVariants);

    QList<RecognizedText> lines;
    bool anyRead = false;
    for (const Variant* variant = begin; variant != end; ++variant) {
        // A region of interest is cut to small display text already: read it one step larger.
        const int extra = variant->extraReduction - (request.regionOfInterest ? 1 : 0);
        const int factor = std::max(1, baseFactor + extra);
        GrayImage image = extractPlane(frame, region, factor, variant->plane);
        if (image.isEmpty()) {
            continue;
        }
        if (variant->median) {
            image = median3(image);
        }
        if (variant->thresholded) {
            thresholdBright(image, kBrightTextLevel);
        }
        const auto read = engine.read(image);
        if (!read) {
            continue;
        }
        anyRead = true;
        for (const TesseractLine& line : *read) {
            if (!hasLetterOrDigit(line.text)) {
                continue; // rules and speckles that the layout analysis took for text
            }
            // Variant pixels → frame pixels (top-down) → normalised, origin bottom-left.
            const double left = region.left() + line.box.left() * factor;
            const double top = region.top() + line.box.top() * factor;
            const double boxWidth = (line.box.width()) * factor;
            const double boxHeight = (line.box.height()) * factor;
            const QRectF box(left / width, 1.0 - (top + boxHeight) / height, boxWidth / width, boxHeight / height);
            mergeLine(lines, {line.text, mapConfidence(line.confidence), box});
        }
    }
    if (!anyRead) {
        return std::nullopt;
    }
    sortReadingOrder(lines);
    return lines;
}

std::shared_ptr<TextRecognizer> makeDefaultTextRecognizer() { return std::make_shared<TesseractRecognizer>(); }
