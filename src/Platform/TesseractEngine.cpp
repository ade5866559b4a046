// The RAII owner of a tesseract::TessBaseAPI and the line reading on top of it.
#include "Platform/TesseractEngine.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <ctime>

#include <dlfcn.h>

namespace {

constexpr const char* kLanguage = "eng";
// Camera pictures carry no resolution; a print-like value keeps Tesseract from guessing (and warning).
constexpr int kSourceDpi = 300;

struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};
using TesseractText = std::unique_ptr<char, TextDeleter>;

tesseract::PageSegMode segModeOf(PageLayout layout)
{
    switch (layout) {
    case PageLayout::SingleLine:
        return tesseract::PSM_SINGLE_LINE;
    case PageLayout::SingleWord:
        return tesseract::PSM_SINGLE_WORD;
    case PageLayout::SparseText:
        break;
    }
    return tesseract::PSM_SPARSE_TEXT;
}

// Words further apart than this many line heights start a line of their own.
constexpr double kColumnGap = 1.5;

struct StopCondition {
    const std::atomic<bool>* cancel = nullptr;
    std::optional<std::chrono::nanoseconds> cpuDeadline;
    bool stopped = false;
};

// Tesseract asks this between words; cancel_this is the read's StopCondition.
bool shouldStop(void* data, int /*words*/)
{
    auto* stop = static_cast<StopCondition*>(data);
    if ((stop->cancel && stop->cancel->load(std::memory_order_relaxed)) ||
        (stop->cpuDeadline && TesseractEngine::threadCpuTime() > *stop->cpuDeadline)) {
        stop->stopped = true;
    }
    return stop->stopped;
}

struct Segment {
    QString text;
    float confidenceSum = 0.0f;
    float leastConfidence = 100.0f;
    int words = 0;
    QRect box;
};

// Tesseract runs parts of its recognition as OpenMP parallel regions. OpenMP may keep its thread count
// per thread, and a thread made after the runtime started then takes the runtime's defaults (a team as
// large as the machine), not what another thread set: each engine's own thread turns teams off itself.
void limitOpenMpOnThisThread()
{
    using SetInt = void (*)(int);
    if (auto setThreads = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) {
        setThreads(1);
    }
    if (auto setLevels = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) {
        setLevels(0);
    }
}

} // namespace

void TesseractEngine::ApiDeleter::operator()(tesseract::TessBaseAPI* api) const
{
    api->End();
    delete api;
}

TesseractEngine::TesseractEngine() = default;
TesseractEngine::~TesseractEngine() = default;

bool TesseractEngine::init()
{
    if (m_ready) {
        return true;
    }
    limitOpenMpOnThisThread();
    m_api.reset(new tesseract::TessBaseAPI());
    // No data path: Tesseract looks in TESSDATA_PREFIX, else the system's tessdata folder.
    if (m_api->Init(nullptr, kLanguage, tesseract::OEM_LSTM_ONLY) != 0) {
        m_api.reset();
        return false;
    }
    m_api->SetVariable("debug_file", "/dev/null");
    // Tesseract would read every doubtful line a second time inverted, which costs a third of the time:
    // the recogniser gives it inverted pictures itself where writing may be light on dark.
    m_api->SetVariable("tessedit_do_invert", "0");
    m_ready = true;
    warmUp();
    return true;
}

void TesseractEngine::warmUp()
{
    // The first recognition of an engine sets up its recogniser (a second or more of CPU time on a busy
    // machine), which would count against the first scan's budget: do it here on a few bars.
    constexpr int kWidth = 120;
    constexpr int kHeight = 48;
    GrayImage bars(kWidth, kHeight);
    std::fill(bars.pixels.begin(), bars.pixels.end(), uint8_t(255));
    for (int y = 10; y < kHeight - 10; ++y) {
        for (int x = 20; x < kWidth - 20; x += 16) {
            std::fill_n(bars.row(y) + x, 5, uint8_t(0));
        }
    }
    read(bars, {PageLayout::SingleLine, std::nullopt, nullptr});
}

std::chrono::nanoseconds TesseractEngine::threadCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool TesseractEngine::recognize(const GrayImage& image, const ReadOptions& options)
{
    if (!m_ready || image.isEmpty()) {
        return false;
    }
    m_api->SetPageSegMode(segModeOf(options.layout));
    m_api->SetImage(image.pixels.data(), image.width, image.height, 1, image.width);
    m_api->SetSourceResolution(kSourceDpi);
    StopCondition stop{options.cancel, options.cpuDeadline};
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &shouldStop;
    monitor.cancel_this = &stop;
    // A recognition stopped early reports failure but keeps the words it finished: read those.
    if (m_api->Recognize(&monitor) != 0 && !stop.stopped) {
        m_api->Clear();
        return false;
    }
    return true;
}

std::optional<std::vector<TesseractLine>> TesseractEngine::readWords(const GrayImage& image, const ReadOptions& options)
{
    if (!recognize(image, options)) {
        return std::nullopt;
    }
    std::vector<TesseractLine> words;
    // The iterator belongs to the engine's current result: it must go before Clear().
    std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
    if (it) {
        do {
            TesseractText text(it->GetUTF8Text(tesseract::RIL_WORD));
            int left = 0, top = 0, right = 0, bottom = 0;
            const QString word = text ? QString::fromUtf8(text.get()).simplified() : QString();
            if (!word.isEmpty() && it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) {
                words.push_back({word, it->Confidence(tesseract::RIL_WORD), QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))});
            }
        } while (it->Next(tesseract::RIL_WORD));
    }
    it.reset();
    m_api->Clear();
    return words;
}

std::optional<std::vector<TesseractLine>> TesseractEngine::read(const GrayImage& image, const ReadOptions& options)
{
    if (!recognize(image, options)) {
        return std::nullopt;
    }
    std::vector<TesseractLine> lines;
    auto finish = [&lines](Segment& segment) {
        if (segment.words > 0 && !segment.text.isEmpty()) {
            lines.push_back({segment.text, segment.confidenceSum / float(segment.words), segment.box, segment.leastConfidence});
        }
        segment = {};
    };
    // The iterator belongs to the engine's current result: it must go before Clear().
    std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
    if (it) {
        Segment segment;
        do {
            const bool lineEnds = it->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD);
            TesseractText text(it->GetUTF8Text(tesseract::RIL_WORD));
            int left = 0, top = 0, right = 0, bottom = 0;
            const QString word = text ? QString::fromUtf8(text.get()).simplified() : QString();
            // An empty word is one that a stopped recognition left out.
            if (!word.isEmpty() && it->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) {
                const QRect box(QPoint(left, top), QPoint(right - 1, bottom - 1));
                const int height = std::max(box.height(), segment.box.height());
                if (segment.words > 0 && box.left() - segment.box.right() > kColumnGap * height) {
                    finish(segment);
                }
                segment.text += segment.words > 0 ? u' ' + word : word;
                const float confidence = it->Confidence(tesseract::RIL_WORD);
                segment.confidenceSum += confidence;
                segment.leastConfidence = std::min(segment.leastConfidence, confidence);
                segment.box = segment.words > 0 ? segment.box.united(box) : box;
                ++segment.words;
            }
            if (lineEnds) {
                finish(segment);
            }
        } while (it->Next(tesseract::RIL_WORD));
        finish(segment);
    }
    it.reset();
    m_api->Clear();
    return lines;
}
