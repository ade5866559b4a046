// The RAII owner of a tesseract::TessBaseAPI and the line reading on top of it.
#include "Vision/TesseractEngine.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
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
    int words = 0;
    QRect box;
    float weakest = 100.0f;
};

// Characters the readers take for one another anyway (a value's O is its 0, its l its 1): no rivals.
QChar likeness(QChar c)
{
    c = c.toUpper();
    return c == u'O' ? QChar(u'0') : (c == u'I' || c == u'L' || c == u'|') ? QChar(u'1') : c;
}

// How far (Tesseract's 0 to 100) the character the iterator stands on is read above its nearest rival:
// another letter or digit among the recogniser's alternatives for it, or a "#" (which boards write before
// their values, and a rough hand's "#" reads as a "4"). 100 when it has none. The lead over a near twin
// counts this much of itself.
constexpr float kTwinLead = 0.5f;

float rivalMargin(const tesseract::ResultIterator& symbol)
{
    tesseract::ChoiceIterator choice(symbol);
    std::optional<QChar> top;
    float topConfidence = 0.0f;
    float margin = 100.0f;
    do {
        const char* text = choice.GetUTF8Text();
        const QString alternative = text ? QString::fromUtf8(text) : QString();
        if (alternative.size() != 1) {
            continue;
        }
        if (!top) {
            top = likeness(alternative.at(0));
            topConfidence = choice.Confidence();
        } else if ((alternative.at(0).isLetterOrNumber() || alternative.at(0) == u'#') && likeness(alternative.at(0)) != *top) {
            // A "C" and a "G" differ by a stroke that a rough hand leaves out: the lead counts half.
            const bool nearTwins = QString(QStringLiteral("CG")).contains(*top) &&
                                   QString(QStringLiteral("CG")).contains(likeness(alternative.at(0)));
            const float lead = std::max(0.0f, topConfidence - choice.Confidence());
            margin = std::min(margin, nearTwins ? kTwinLead * lead : lead);
        }
    } while (choice.Next());
    return margin;
}

// The confidence (0 to 100) of the least sure character of the word the iterator stands on. A character
// whose rival comes close to it counts as unsure as well: a "3" that might as well be an "8" is no surer
// than twice the lead it has over the "8" (a lead of 30 counts as Tesseract's 60, the readers' threshold).
// A word whose characters leave some of its ink unread (a digit lost: "10" over the ink of "105"), or
// that reads one character twice over the same ink ("B0003" over "B003"), has a character of no
// confidence at all: the recogniser is sure of each character it gives, but not of their count.
constexpr float kRivalWeight = 2.0f;
// Ink of the word this many of its heights wide that no character covers holds a character not read.
constexpr double kLostGap = 0.5;
// Two characters alike whose boxes share this much of the narrower one are one character read twice.
constexpr double kTwiceOverlap = 0.5;
// A "0" is closed: ink on both sides of its middle (this band of its height, this share of its width at
// either side). Read over a "C" of dots, it is open on one side.
constexpr double kMiddleFrom = 0.45;
constexpr double kMiddleTo = 0.52;
constexpr double kSide = 0.2;
// The least difference between a character's darkest and lightest level for its ink to be told.
constexpr int kInkContrast = 40;

// Whether the character in box (pixels of image, right and bottom exclusive) shows ink at the middle of
// both its sides; true when its ink cannot be told from its ground.
bool closedAtItsSides(const GrayImage& image, int left, int top, int right, int bottom)
{
    left = std::max(0, left);
    top = std::max(0, top);
    right = std::min(image.width, right);
    bottom = std::min(image.height, bottom);
    if (right - left < 4 || bottom - top < 4) {
        return true;
    }
    int darkest = 255, lightest = 0;
    for (int y = top; y < bottom; ++y) {
        const uint8_t* row = image.row(y);
        for (int x = left; x < right; ++x) {
            darkest = std::min<int>(darkest, row[x]);
            lightest = std::max<int>(lightest, row[x]);
        }
    }
    if (lightest - darkest < kInkContrast) {
        return true;
    }
    const int level = (darkest + lightest) / 2;
    const int height = bottom - top;
    const int width = right - left;
    const int side = std::max(1, int(std::lround(kSide * width)));
    const auto inked = [&](int fromX, int toX) {
        for (int y = top + int(kMiddleFrom * height); y < top + int(std::ceil(kMiddleTo * height)); ++y) {
            const uint8_t* row = image.row(y);
            for (int x = fromX; x < toX; ++x) {
                if (row[x] < level) {
                    return true;
                }
            }
        }
        return false;
    };
    return inked(left, left + side) && inked(right - side, right);
}

float weakestSymbol(const tesseract::ResultIterator& word, bool doubts, const GrayImage& image)
{
    int wordLeft = 0, wordTop = 0, wordRight = 0, wordBottom = 0;
    word.BoundingBox(tesseract::RIL_WORD, &wordLeft, &wordTop, &wordRight, &wordBottom);
    const double height = std::max(1, wordBottom - wordTop);
    struct Symbol {
        QChar like;
        int left = 0;
        int right = 0;
    };
    std::vector<Symbol> symbols;
    tesseract::ResultIterator symbol(word);
    float weakest = 100.0f;
    for (;;) {
        weakest = std::min(weakest, symbol.Confidence(tesseract::RIL_SYMBOL));
        if (!doubts) {
            if (symbol.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL) || !symbol.Next(tesseract::RIL_SYMBOL)) {
                break;
            }
            continue;
        }
        weakest = std::min(weakest, kRivalWeight * rivalMargin(symbol));
        TesseractText text(symbol.GetUTF8Text(tesseract::RIL_SYMBOL));
        const QString character = text ? QString::fromUtf8(text.get()) : QString();
        int left = 0, top = 0, right = 0, bottom = 0;
        if (character.size() == 1 && symbol.BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom)) {
            symbols.push_back({likeness(character.at(0)), left, right});
            if (symbols.back().like == u'0' && !closedAtItsSides(image, left, top, right, bottom)) {
                return 0.0f;
            }
        }
        if (symbol.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL) || !symbol.Next(tesseract::RIL_SYMBOL)) {
            break;
        }
    }
    if (symbols.empty()) {
        return weakest;
    }
    for (size_t i = 0; i + 1 < symbols.size(); ++i) {
        const Symbol& a = symbols[i];
        const Symbol& b = symbols[i + 1];
        const int narrower = std::max(1, std::min(a.right - a.left, b.right - b.left));
        if (a.like == b.like && std::min(a.right, b.right) - std::max(a.left, b.left) > kTwiceOverlap * narrower) {
            return 0.0f;
        }
    }
    std::sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) { return a.left < b.left; });
    int covered = wordLeft;
    for (const Symbol& s : symbols) {
        if (s.left - covered > kLostGap * height) {
            return 0.0f;
        }
        covered = std::max(covered, s.right);
    }
    return wordRight - covered > kLostGap * height ? 0.0f : weakest;
}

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
    // The recogniser's alternatives for each character, with their confidences: a character with a close
    // rival is unsure (weakestSymbol).
    m_api->SetVariable("lstm_choice_mode", options.characterDoubts ? "2" : "0");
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
                const float confidence = it->Confidence(tesseract::RIL_WORD);
                words.push_back({word, confidence, QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)),
                                 std::min(confidence, weakestSymbol(*it, options.characterDoubts, image))});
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
            lines.push_back({segment.text, segment.confidenceSum / float(segment.words), segment.box, segment.weakest});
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
                segment.weakest = std::min({segment.weakest, confidence, weakestSymbol(*it, options.characterDoubts, image)});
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
