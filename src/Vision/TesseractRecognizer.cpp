// The default TextRecognizer: Tesseract engines on a pool of our own threads, a bounded request queue,
// and several cheap variants of each picture whose lines are merged.
#include "Vision/TesseractRecognizer.h"

#include "Vision/BoardFinder.h"
#include "Vision/GrayMat.h"
#include "Vision/LabelLayout.h"
#include "Vision/WordBoxes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include <opencv2/imgproc.hpp>

#include <dlfcn.h>
#include <pthread.h>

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
    std::atomic<bool> cancel{false};                 // set once at shutdown: recognitions end between words
};

namespace {

// How long the owner's destructor waits for its threads to end. A recognition in progress is cancelled
// between words, so this is only ever reached by a layout analysis that hangs.
constexpr auto kStopTimeout = std::chrono::seconds(5);

// Threads of the default pool, when set: tests run many processes at once and give each one thread.
constexpr const char* kThreadsVariable = "TAKEKEEPER_OCR_THREADS";
// When set to 1, a recognition runs to its end whatever CPU time it takes: tests judge what is read, and
// a machine crowded by a whole suite must not decide that (the benchmarks measure the time).
constexpr const char* kUnboundedVariable = "TAKEKEEPER_OCR_UNBOUNDED";

// The picture's width that the engine reads best in one piece: wider regions are reduced by a whole
// factor (a 1080p frame to half size, 4K to a quarter).
constexpr double kPreferredWidth = 960.0;

// Small bright display text turns into print at this level of the brightest-channel plane.
constexpr uint8_t kBrightTextLevel = 215;

// Camera displays put their status line at the bottom: the lowest part of the region is read once more
// at full size, where small display text keeps its shape. A little more than the trigger's 22 %.
constexpr double kStatusBandShare = 0.25;
// The fast level reads the rest of the region at the preferred size, overlapping the band by this share
// so that no line on the border is cut in both.
constexpr double kBandOverlap = 0.06;

// CPU time one recognition may spend in Tesseract's word recognition, over all its passes; words not
// read by then are left out. It bounds the rare picture (a busy layout) that took many seconds.
// Ten times a typical scan: a machine crowded far beyond its cores (a whole test suite at once) was
// measured to spend 2 s of thread time on a 70 ms read, and that must still read. The accurate level's
// budget only stops a runaway read: a straightened board is bounded by its size instead, and a slate
// must read the same on a loaded machine as on an idle one.
constexpr auto kFastCpuBudget = std::chrono::milliseconds(1000);
constexpr auto kAccurateCpuBudget = std::chrono::milliseconds(20000);

// Tesseract's word confidence (0-100) that lands on the readers' threshold of 0.3: set from rendered
// and photographed samples, where real text reads at 70-97 and background noise at 0-60.
constexpr float kTesseractKnee = 60.0f;
constexpr float kMappedKnee = 0.3f;

// Two lines of different passes are the same text when they share this much of the smaller box.
constexpr double kSameLineOverlap = 0.5;

// Lone characters (a take "3", a camera letter "A") that the sparse layout drops are looked for as
// character-sized blobs and read one by one: this many at most per pass, from this height (pixels of
// the pass's picture) up to this share of its height. A margin of this share of the blob's height goes
// round the crop; Tesseract wants some background round a character.
constexpr size_t kMaxGlyphReads = 3;
constexpr size_t kMaxGlyphBlobs = 40;
constexpr int kMinGlyphHeight = 14;
constexpr double kMaxGlyphShare = 0.45;
constexpr double kMaxDisplayGlyphShare = 0.9;
constexpr double kGlyphMargin = 0.35;
// Dark ink on a light board, or (in the inverted copy) light writing on a dark one.
constexpr uint8_t kInkLevel = 90;
// A line over a blob read at least this surely (mapped) needs no second look; a less sure one ("_31_",
// a big digit read as "oe") gets it, and a surer reading of the blob takes its place.
constexpr float kSureLine = 0.6f;

// Displays put a wireless link's status ("5.8GHz LINK OK") in a band along the top edge, often on a
// dark strip over the picture: the top of the region is read once more at full size too.
constexpr double kTopBandShare = 0.15;

enum class Area { Whole, AboveStatusBand, StatusBand, TopBand };

struct Pass {
    GrayPlane plane = GrayPlane::Luma;
    int extraReduction = 0;   // added to the base reduction factor: a third instead of a half
    Area area = Area::Whole;
    bool median = false;
    bool thresholded = false; // bright text to black print, inverted when the picture is mostly bright
    bool inverted = false;
    bool lonelyGlyphs = false; // look for lone characters afterwards
};

// Fast (camera displays): the brightest channel thresholded, which shows white, red and green display
// text alike as print and drops the picture around it; the region above the status band at the
// preferred size (link status anywhere), then the status band and the top band at full size (small
// display text, and the link status along the top edge).
const Pass kFastPasses[] = {
    {GrayPlane::BrightestRgb, 0, Area::AboveStatusBand, false, true, false, false},
    {GrayPlane::BrightestRgb, -1, Area::StatusBand, false, true, false, false},
    {GrayPlane::BrightestRgb, -1, Area::TopBand, false, true, false, false},
};

// Accurate (slates, camera letters): median-filtered copies one step smaller than the preferred size,
// where the big writing of a board reads best and the grain of the picture is gone; as it is for ink on
// light boards, inverted for chalk on dark boards and light display text.
const Pass kAccuratePasses[] = {
    {GrayPlane::Luma, 1, Area::Whole, true, false, false, true},
    {GrayPlane::Luma, 1, Area::Whole, true, false, true, true},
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

// How many letters and digits a reading holds, its punctuation and spaces aside.
qsizetype characterCount(const QString& text)
{
    return std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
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

// One recognition pass: the pass's picture of the region, read by the engine, lines mapped back to
// frame pixels (top-down) in frame. Returns false when the engine failed on it.
struct PassPicture {
    GrayImage image;
    QRect region; // frame pixels it was cut from
    int factor = 1;

    QRect toFrame(const QRect& box) const
    {
        return QRect(region.left() + box.left() * factor, region.top() + box.top() * factor, box.width() * factor,
                     box.height() * factor);
    }
};

PassPicture makePicture(const PixelBuffer& frame, const QRect& region, int baseFactor, const Pass& pass)
{
    PassPicture picture;
    picture.region = region;
    const int band = int(std::lround(region.height() * kStatusBandShare));
    if (pass.area == Area::StatusBand) {
        picture.region = QRect(region.left(), region.bottom() + 1 - band, region.width(), band);
    } else if (pass.area == Area::TopBand) {
        picture.region = QRect(region.left(), region.top(), region.width(), int(std::lround(region.height() * kTopBandShare)));
    } else if (pass.area == Area::AboveStatusBand) {
        const int overlap = int(std::lround(region.height() * kBandOverlap));
        picture.region = QRect(region.left(), region.top(), region.width(), region.height() - band + overlap);
    }
    picture.factor = std::max(1, baseFactor + pass.extraReduction);
    picture.image = extractPlane(frame, picture.region, picture.factor, pass.plane);
    if (picture.image.isEmpty()) {
        return picture;
    }
    if (pass.median) {
        picture.image = median3(picture.image);
    }
    if (pass.thresholded) {
        thresholdBright(picture.image, kBrightTextLevel);
        if (darkFraction(picture.image) > 0.5) {
            invert(picture.image); // a bright picture with dark writing
        }
    }
    if (pass.inverted) {
        invert(picture.image);
    }
    return picture;
}

struct FrameLine {
    QString text;
    float confidence = 0.0f; // mapped, 0 to 1
    QRect box;               // frame pixels, top-down
    float weakest = confidence; // mapped: its least sure character's
};

// Two readings agree when the letters and digits of one stand in the other's, whatever their case: a
// line and a word of it ("B 001" and "B") agree.
bool readingsAgree(const QString& a, const QString& b)
{
    auto core = [](const QString& text) {
        QString letters;
        for (const QChar c : text) {
            if (c.isLetterOrNumber()) {
                letters += c.toUpper();
            }
        }
        return letters;
    };
    const QString one = core(a);
    const QString other = core(b);
    return one.contains(other) || other.contains(one);
}

void addLine(std::vector<FrameLine>& lines, FrameLine line)
{
    if (!hasLetterOrDigit(line.text)) {
        return; // rules and speckles that the layout analysis took for text
    }
    for (FrameLine& kept : lines) {
        if (overlapOfSmaller(QRectF(kept.box), QRectF(line.box)) > kSameLineOverlap) {
            // Two readings of one place, neither of them noise, that tell different texts ("A012" and
            // "AO") make the one kept as unsure as the less sure of them, however sure the other was.
            const bool doubt = !readingsAgree(kept.text, line.text) &&
                               std::min(kept.confidence, line.confidence) > kMappedKnee;
            const float least = std::min(kept.confidence, line.confidence);
            if (line.confidence > kept.confidence) {
                kept = std::move(line);
            }
            if (doubt) {
                kept.weakest = std::min(kept.weakest, least);
            }
            return;
        }
    }
    lines.push_back(std::move(line));
}

// A display line read at the smaller size may come apart into pieces ("RX", "5" of "RX 5.8GHz CH3"), which
// a reading of the whole line at full size would not replace where they read more surely than it: the
// whole line takes the place of the pieces that it holds when it reads them surely itself, or when
// they are unsure too (then it is read once more by itself, rereadUnsureLines). Where a piece read
// surely stays, the whole line stands beside it. Returns whether the line held pieces.
bool takePiecesOf(std::vector<FrameLine>& lines, const FrameLine& line)
{
    const QRectF whole(line.box);
    const bool sure = line.confidence > kMappedKnee;
    bool pieces = false;
    std::erase_if(lines, [&](const FrameLine& kept) {
        const QRectF piece(kept.box);
        const bool isPiece = piece.width() * piece.height() < whole.width() * whole.height() &&
                             overlapOfSmaller(piece, whole) > kSameLineOverlap && characterCount(kept.text) < characterCount(line.text);
        pieces = pieces || isPiece;
        return isPiece && (sure ? readingsAgree(kept.text, line.text) : !(kept.confidence > kMappedKnee));
    });
    return pieces;
}

// Two sure readings of one place of a display that tell different texts ("5.2G4z RX OK" at the smaller
// size, "5.2GHz RX OK" at full size) are both given: the surer of them is not always the right one, and
// the display's reader looks for its words in either.
bool disagreesSurely(const std::vector<FrameLine>& lines, const FrameLine& line)
{
    return line.confidence > kMappedKnee && std::any_of(lines.begin(), lines.end(), [&](const FrameLine& kept) {
               return kept.confidence > kMappedKnee && overlapOfSmaller(QRectF(kept.box), QRectF(line.box)) > kSameLineOverlap &&
                      !readingsAgree(kept.text, line.text);
           });
}

// A display's line read unsurely in the sparse layout of its whole band may read surely by itself: the
// spaced words of a status line ("5.8GHZ  CH 7") came back at half their confidence beside the rest of
// the band. At most this many such lines per scan, the surest first, are read once more, cut from the
// frame at full size and read as one line; the surer reading stays. A line read at no confidence at all
// is the picture's grain.
constexpr size_t kMaxDisplayLineRereads = 4;
constexpr float kMinRereadLine = 0.0f;
constexpr Pass kDisplayLinePass = {GrayPlane::BrightestRgb, 0, Area::Whole, false, true, false, false};
// A thin display font that still reads unsurely at full size reads surely at twice it.
constexpr double kDisplayLineScales[] = {1.0, 2.0};

void rereadUnsureLines(TesseractEngine& engine, const PixelBuffer& frame, const ReadOptions& options,
                       std::vector<FrameLine>& lines)
{
    std::vector<FrameLine*> unsure;
    for (FrameLine& line : lines) {
        if (line.confidence <= kMappedKnee && line.confidence > kMinRereadLine && line.box.height() >= kMinGlyphHeight) {
            unsure.push_back(&line);
        }
    }
    std::stable_sort(unsure.begin(), unsure.end(),
                     [](const FrameLine* a, const FrameLine* b) { return a->confidence > b->confidence; });
    if (unsure.size() > kMaxDisplayLineRereads) {
        unsure.resize(kMaxDisplayLineRereads);
    }
    const QRect inFrame(0, 0, frame.width(), frame.height());
    for (FrameLine* line : unsure) {
        const int margin = int(std::lround(line->box.height() * kGlyphMargin));
        const QRect around = line->box.adjusted(-margin, -margin, margin, margin).intersected(inFrame);
        const PassPicture picture = makePicture(frame, around, 1, kDisplayLinePass);
        if (picture.image.isEmpty()) {
            continue;
        }
        ReadOptions single = options;
        single.layout = PageLayout::SingleLine;
        for (const double scale : kDisplayLineScales) {
            if (line->confidence > kMappedKnee) {
                break;
            }
            const auto again = engine.read(scale == 1.0 ? picture.image : wordImage(picture.image, scale), single);
            if (!again || again->size() != 1 || !hasLetterOrDigit(again->front().text)) {
                continue;
            }
            const float confidence = TesseractRecognizer::mapConfidence(again->front().confidence);
            if (confidence > line->confidence) {
                line->text = again->front().text;
                line->confidence = confidence;
                line->weakest = TesseractRecognizer::mapConfidence(again->front().weakest);
            }
        }
    }
}

// Characters of similar height side by side, closer than this share of their height, are one word:
// read together, so that no piece of a word reads as a value of its own.
constexpr double kLetterGap = 0.6;

std::vector<QRect> groupIntoWords(std::vector<QRect> blobs)
{
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t i = 0; i < blobs.size() && !merged; ++i) {
            for (size_t j = i + 1; j < blobs.size() && !merged; ++j) {
                const QRect& a = blobs[i];
                const QRect& b = blobs[j];
                const int height = std::min(a.height(), b.height());
                const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
                const int gap = std::max(a.left(), b.left()) - std::min(a.right(), b.right());
                if (overlap > height / 2 && gap < kLetterGap * height && 2 * height > std::max(a.height(), b.height())) {
                    blobs[i] = a.united(b);
                    blobs.erase(blobs.begin() + std::ptrdiff_t(j));
                    merged = true;
                }
            }
        }
    }
    return blobs;
}

// Lone characters the sparse layout dropped: blobs of character size that no sure line covers,
// each read by itself as one word. Only confident readings of a short alphanumeric value are kept: a
// second look that is unsure adds nothing.
void readLonelyGlyphs(TesseractEngine& engine, const PassPicture& picture, const ReadOptions& options,
                      std::vector<FrameLine>& lines)
{
    const int maxHeight = int(picture.image.height * kMaxGlyphShare);
    const std::vector<QRect> blobs =
        groupIntoWords(findGlyphBlobs(picture.image, kInkLevel, kMinGlyphHeight, maxHeight, kMaxGlyphBlobs));
    size_t reads = 0;
    for (const QRect& blob : blobs) {
        if (reads == kMaxGlyphReads) {
            break;
        }
        const QRect inFrame = picture.toFrame(blob);

        const bool covered = std::any_of(lines.begin(), lines.end(), [&](const FrameLine& line) {
            return line.confidence > kSureLine && overlapOfSmaller(QRectF(line.box), QRectF(inFrame)) > kSameLineOverlap;
        });
        if (covered) {
            continue;
        }
        ++reads;
        const int margin = int(std::lround(blob.height() * kGlyphMargin));
        const QRect around = blob.adjusted(-margin, -margin, margin, margin);
        const GrayImage glyph = crop(picture.image, around);
        ReadOptions word = options;
        word.layout = PageLayout::SingleWord;
        const auto read = engine.read(glyph, word);
        if (!read) {
            continue;
        }
        for (const TesseractLine& line : *read) {
            const float confidence = TesseractRecognizer::mapConfidence(line.confidence);
            const bool shortValue = line.text.size() <= 3 &&
                                    std::all_of(line.text.begin(), line.text.end(), [](QChar c) { return c.isLetterOrNumber(); });
            if (shortValue && confidence > kMappedKnee) {
                const QRect box = line.box.translated(around.intersected(QRect(0, 0, picture.image.width, picture.image.height)).topLeft());
                addLine(lines, {line.text, confidence, picture.toFrame(box), TesseractRecognizer::mapConfidence(line.weakest)});
            }
        }
    }
}

// Boards read for labels: the plainest with writing, and the next when the first shows no label.
constexpr size_t kMaxBoards = 2;
// Words read less surely than this (mapped) are the grain and shapes of the board, not writing; a word
// misread by a letter is still read more surely than that.
constexpr float kMinWordConfidence = 0.3f;
// A short code of digits and letters ("A012", "7", "C") is kept from this confidence on: a big value in a
// rough hand reads less surely than print, and it only counts where a label stands next to it.
constexpr float kMinValueConfidence = 0.15f;
constexpr qsizetype kMaxValueLength = 5;

bool looksLikeValue(const QString& text)
{
    QString code = text;
    while (code.startsWith(u'#')) {
        code.remove(0, 1);
    }
    const bool alphanumeric = !code.isEmpty() && code.size() <= kMaxValueLength &&
                              std::all_of(code.begin(), code.end(), [](QChar c) { return c.isLetterOrNumber(); });
    const bool digit = std::any_of(code.begin(), code.end(), [](QChar c) { return c.isDigit(); });
    return alphanumeric && (digit || (code.size() == 1 && code.at(0).isUpper()));
}
// Words and lone characters the sparse layout dropped on a board (a small label, a big digit), read
// one group of characters at a time: at most this many per board.
constexpr size_t kMaxBoardGlyphReads = 12;
constexpr size_t kMaxDisplayGlyphReads = 6;
// A word read by itself is scaled down to this height (pixels) when it is taller: the recogniser misreads
// big lone digits that it reads surely at about this size ("12" as "ie" at 70 px, right at 24 px).
constexpr double kBoardWordHeight = 22.0;
constexpr double kDisplayWordHeight = 28.0;
// A word box at least this many times as high as it is wide is a sliver.
constexpr int kSliver = 8;
// A board's word read by itself less surely than this (Tesseract's 0 to 100) is read again at other
// heights, until one reading is sure: which size reads a lone "12" right changes from font to font.
constexpr float kSureSingleRead = 80.0f;
constexpr double kOtherBoardWordHeights[] = {32.0, 27.0};
// A word on a board read less surely than this is read again by itself where a word box stands.
constexpr float kSureWord = 0.8f;
// A word read by itself counts when it is short, a label or a value: letters and digits, punctuation
// round them ("SC:", "#14").
constexpr qsizetype kMaxShortWord = 6;

// The letters and digits of a short word read by itself, without the punctuation round them; empty
// when it is no short word.
QString shortWordOf(const QString& text)
{
    const QString core = withoutSurroundingPunctuation(text);
    const bool plain = std::all_of(core.begin(), core.end(), [](QChar c) { return c.isLetterOrNumber(); });
    return plain && core.size() <= kMaxShortWord && text.size() <= kMaxShortWord + 2 ? core : QString();
}
// A label read by itself counts from this confidence (mapped) on: a word box that reads exactly as one
// of the few labels is one, even where a rule or a rough hand makes the recogniser unsure.
constexpr float kMinLabelConfidence = 0.1f;
// Unsure words read again by themselves, at most this many per board.
constexpr size_t kMaxRereads = 4;
// A board with this many labelled values is read in full; with fewer the next board and the whole
// picture are read too, and the reading with the most labelled values leads.
constexpr int kEnoughLabels = 3;
// A board with this many words read surely holds writing that was read: the whole picture is not read
// as well.
constexpr long kBoardTextWords = 8;
// A word narrower than this share of the ink it stands in left some of that ink unread.
constexpr double kFullerWidth = 0.9;
// Ink this many of its heights wide at an end of a word's box that its reading does not reach holds a
// character not read.
constexpr double kUnreadEnd = 0.5;
// Unread ink of a word this many of its heights wide holds a character; less is a stub of a rule.
constexpr double kUnreadWidth = 0.08;
// A reading's box at least this share of its ink's height stands where its characters are.
constexpr double kReadHeight = 0.6;
// On a straightened board, lone characters are looked for from this share of its usual letter height.
constexpr double kMinGlyphOfLetter = 0.6;
// Values are written larger than labels, but not beyond this many times the usual letter height.
constexpr double kMaxGlyphOfLetter = 5.0;

// Whether a word read by the page layout stands for the word box of a board: it holds nearly all of it
// and is not much larger. The layout joins a small label to the big value below it, or two values of
// neighbouring cells into one ("#2A#9"), and drops the first character of a word now and then.
constexpr double kCoveredShare = 0.95;
constexpr double kCoveredGrowth = 1.6;

bool coversWord(const QRectF& word, const QRectF& box, bool strictly)
{
    if (!strictly) {
        return overlapOfSmaller(word, box) > kSameLineOverlap;
    }
    const QRectF common = word.intersected(box);
    return common.width() * common.height() > kCoveredShare * box.width() * box.height() &&
           word.width() < kCoveredGrowth * box.width() && word.height() < kCoveredGrowth * box.height();
}

// A lone letter alone does not show its case where both cases have one shape ("C" and "c", "O", "S",
// "X"): read by itself it comes back as "c" or "Cc". Such a reading of a display's characters is read
// again after a capital of their own height drawn before them ("H", bars the recogniser reads surely),
// which shows the height of a capital; the capital is taken off the reading again.
constexpr QChar kReferenceCapital = u'H';
const QString kCaselessLowerCase = QStringLiteral("cosuvwxz");

bool caseUnclear(const std::optional<std::vector<TesseractLine>>& read)
{
    return read && std::any_of(read->begin(), read->end(), [](const TesseractLine& line) {
               return std::any_of(line.text.begin(), line.text.end(), [](QChar c) { return kCaselessLowerCase.contains(c); });
           });
}

// image: the word to read, its ink from glyphTop, glyphHeight pixels high. The lines read, boxes in
// image's pixels; a reading that does not begin with the capital is no reading of the word.
std::optional<std::vector<TesseractLine>> readAfterCapital(TesseractEngine& engine, const GrayImage& image, int glyphTop,
                                                           int glyphHeight, const ReadOptions& options)
{
    const int height = std::clamp(glyphHeight, 1, image.height);
    const int top = std::clamp(glyphTop, 0, image.height - height);
    const int stroke = std::max(2, height / 6);
    const int width = height * 3 / 4;
    const int gap = height / 2;
    const int margin = std::max(4, height / 3);
    const int offset = margin + width + gap; // where the word begins in the line
    GrayImage line(image.width + offset, image.height);
    std::fill(line.pixels.begin(), line.pixels.end(), uint8_t(255));
    for (int y = 0; y < image.height; ++y) {
        std::copy_n(image.row(y), image.width, line.row(y) + offset);
    }
    const int barTop = top + (height - stroke) / 2;
    for (int y = top; y < top + height; ++y) {
        uint8_t* row = line.row(y) + margin;
        const bool bar = y >= barTop && y < barTop + stroke;
        for (int x = 0; x < width; ++x) {
            if (bar || x < stroke || x >= width - stroke) {
                row[x] = 0;
            }
        }
    }
    auto read = engine.read(line, options);
    if (!read) {
        return read;
    }
    std::vector<TesseractLine> words;
    for (TesseractLine& word : *read) {
        if (!word.text.startsWith(kReferenceCapital)) {
            continue;
        }
        word.text = word.text.mid(1).trimmed();
        const int left = std::max(0, word.box.left() - offset);
        word.box = QRect(QPoint(left, word.box.top()), QPoint(std::max(left, word.box.right() - offset), word.box.bottom()));
        if (!word.text.isEmpty()) {
            words.push_back(std::move(word));
        }
    }
    return words;
}

// The same text in capitals, with a letter read over and over in both cases ("Cc", "WwW") read once.
QString caseSettled(const QString& text)
{
    QString settled;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        qsizetype end = i + 1;
        bool bothCases = false;
        while (end < text.size() && c.isLetter() && text.at(end).toUpper() == c.toUpper()) {
            bothCases = bothCases || text.at(end) != c;
            ++end;
        }
        settled += bothCases ? QString(c.toUpper()) : text.mid(i, end - i).toUpper();
        i = end;
    }
    return settled;
}

// Whether the reading after the capital tells only the case of the first reading: the same letters,
// digits and marks, in capitals. Beside a capital a "0" tends to read as "O"; that is no reading of
// the display any more.
bool onlyCaseSettled(const std::optional<std::vector<TesseractLine>>& first,
                     const std::optional<std::vector<TesseractLine>>& again)
{
    if (!first || !again || again->size() != first->size() || again->empty()) {
        return false;
    }
    for (size_t i = 0; i < first->size(); ++i) {
        QString plain = caseSettled((*first)[i].text);
        QString capital = (*again)[i].text;
        plain.remove(u' ');
        capital.remove(u' ');
        if (plain != capital) {
            return false;
        }
    }
    return true;
}

// A display's lone character is one shape: read as several letters or digits, the recogniser made some
// up ("S" read as "ES", "C" as "Cc"), as it did for a word over no shape at all. Longer words are not
// counted: bold display letters may touch.
bool moreCharactersThanShapes(const QString& text, const std::vector<QRect>& shapes, const QRectF& word)
{
    const auto covered = std::count_if(shapes.begin(), shapes.end(), [&](const QRect& shape) {
        return overlapOfSmaller(QRectF(shape), word) > kSameLineOverlap;
    });
    return covered <= 1 && characterCount(text) > 1;
}

bool moreCharactersThanShapes(const std::vector<TesseractLine>& read, const std::vector<QRect>& shapes, const QRect& word)
{
    QString text;
    for (const TesseractLine& line : read) {
        text += line.text;
    }
    return moreCharactersThanShapes(text, shapes, QRectF(word));
}

// A word read over part of a shape only, with more of that shape's ink beyond its box at either end than
// this share of the shape's height ("D" read over the touching "CD" of a bold display), left characters
// unread: it is no reading of that shape. So did a word of fewer characters than its one shape is wide
// for ("D" over the whole "CD"): no character is wider than this many of its heights, a bold "W" included.
constexpr double kUnreadShapeEnd = 0.5;
constexpr double kWidestCharacter = 1.6;

bool leavesShapeUnread(const QString& text, const std::vector<QRect>& shapes, const QRectF& word)
{
    const auto characters = characterCount(text);
    const auto inWord = [&](const QRect& shape) { return overlapOfSmaller(QRectF(shape), word) > kSameLineOverlap; };
    const bool oneShape = std::count_if(shapes.begin(), shapes.end(), inWord) == 1;
    return std::any_of(shapes.begin(), shapes.end(), [&](const QRect& shape) {
        if (!inWord(shape)) {
            return false;
        }
        const QRectF ink(shape);
        const double beyond = std::max(0.0, word.left() - ink.left()) + std::max(0.0, ink.right() - word.right());
        return beyond > kUnreadShapeEnd * ink.height() || (oneShape && ink.width() > characters * kWidestCharacter * ink.height());
    });
}

// Where words are looked for a second time: the word boxes of a board's form, or the lone characters
// of a camera's display (whose codes, "B_002", are one word that word boxes would cut at the "_").
enum class SecondLook { BoardWords, DisplayGlyphs };

// The words of a straightened picture in its own pixels, and the words and lone characters that the
// sparse layout drops or reads unsurely, read one by one. None when the engine failed on it. unread, when
// given, gets the boxes of a board's ink that no word was read from; dropped, the boxes of words of
// writing size read too unsurely to keep (where no kept word stands).
std::optional<std::vector<PlacedText>> readPictureWords(TesseractEngine& engine, const BoardPicture& board,
                                                        const ReadOptions& options, SecondLook look,
                                                        const QStringList& labels = {}, std::vector<QRect>* unread = nullptr,
                                                        std::vector<QRect>* dropped = nullptr)
{
    const auto read = engine.readWords(board.image, options);
    if (!read) {
        return std::nullopt;
    }
    std::vector<PlacedText> words;
    for (const TesseractLine& word : *read) {
        // What the top edge cuts is the clapper's stick over the board, whose stripes read as anything
        // ("SCENE" and "4" among them), never the writing under it.
        const bool onStick = look == SecondLook::BoardWords && word.box.top() <= 1;
        if (hasLetterOrDigit(word.text) && !onStick) {
            words.push_back({word.text, TesseractRecognizer::mapConfidence(word.confidence), QRectF(word.box),
                             TesseractRecognizer::mapConfidence(word.weakest)});
        }
    }
    // Unsure words of writing size read once more by themselves, as one line: the sparse layout often
    // misreads big lone digits ("11" as "Al") that it reads surely on their own.
    // The tallest first: values are the biggest writing on a board.
    std::vector<PlacedText*> unsure;
    for (PlacedText& word : words) {
        if (word.confidence <= kSureLine && word.box.height() >= board.letterHeight * kMinGlyphOfLetter) {
            unsure.push_back(&word);
        }
    }
    std::stable_sort(unsure.begin(), unsure.end(),
                     [](const PlacedText* a, const PlacedText* b) { return a->box.height() > b->box.height(); });
    if (unsure.size() > kMaxRereads) {
        unsure.resize(kMaxRereads);
    }
    for (PlacedText* unsureWord : unsure) {
        PlacedText& word = *unsureWord;
        const int margin = int(std::lround(word.box.height() * kGlyphMargin));
        const QRect around = word.box.toAlignedRect()
                                 .adjusted(-margin, -margin, margin, margin)
                                 .intersected(QRect(0, 0, board.image.width, board.image.height));
        ReadOptions single = options;
        single.layout = PageLayout::SingleLine;
        const auto again = engine.read(crop(board.image, around), single);
        if (again && again->size() == 1) {
            const float confidence = TesseractRecognizer::mapConfidence(again->front().confidence);
            if (confidence > word.confidence && hasLetterOrDigit(again->front().text)) {
                word.text = again->front().text;
                word.confidence = confidence;
                word.weakest = TesseractRecognizer::mapConfidence(again->front().weakest);
            }
        }
    }
    std::vector<QRect> droppedWords; // of writing size: a value's character among them leaves it unsure
    std::erase_if(words, [&](const PlacedText& word) {
        const bool drop = word.confidence < (looksLikeValue(word.text) ? kMinValueConfidence : kMinWordConfidence);
        if (drop && word.box.height() >= board.letterHeight * kMinGlyphOfLetter) {
            droppedWords.push_back(word.box.toAlignedRect());
        }
        return drop;
    });
    const int minHeight = std::max(kMinGlyphHeight, int(board.letterHeight * kMinGlyphOfLetter));
    // A display's picture is cut round its writing, and its camera letter may stand far taller than the
    // rest of it (a big "B" beside a timecode): only a board's shapes are bounded by its height.
    const double maxShare = look == SecondLook::DisplayGlyphs ? kMaxDisplayGlyphShare : kMaxGlyphShare;
    const int maxHeight = int(std::min(board.image.height * maxShare, board.letterHeight * kMaxGlyphOfLetter));
    const bool boardWords = look == SecondLook::BoardWords;
    std::vector<QRect> boxes;
    std::vector<QRect> shapes; // a display's character shapes, before they are grouped into words
    if (boardWords) {
        boxes = findWordBoxes(board.image, minHeight, maxHeight);
        // Slivers (pieces of a rule too short to be taken out as one, a stroke at the board's edge) are
        // read last: a board's reads are few, and its values come first.
        std::stable_partition(boxes.begin(), boxes.end(), [](const QRect& box) { return box.width() * kSliver >= box.height(); });
    } else {
        // Shapes cut by the picture's edge are the display's surroundings, no characters.
        const QRect inside = QRect(0, 0, board.image.width, board.image.height).adjusted(1, 1, -1, -1);
        boxes = findGlyphBlobs(board.image, kInkLevel, minHeight, maxHeight, kMaxGlyphBlobs);
        std::erase_if(boxes, [&](const QRect& blob) { return !inside.contains(blob); });
        shapes = boxes;
        boxes = groupIntoWords(std::move(boxes));
        // A word read as several characters over one shape or none is made up, and one read over part of a
        // shape left some of it out: its shape is read again.
        std::erase_if(words, [&](const PlacedText& word) {
            return moreCharactersThanShapes(word.text, shapes, word.box) || leavesShapeUnread(word.text, shapes, word.box);
        });
    }
    const float sure = boardWords ? kSureWord : kSureLine;
    const auto isLabel = [&](const QString& text) { return labels.contains(shortWordOf(text), Qt::CaseInsensitive); };
    const size_t maxReads = boardWords ? kMaxBoardGlyphReads : kMaxDisplayGlyphReads;
    size_t reads = 0;
    for (const QRect& blob : boxes) {
        if (reads == maxReads) {
            break;
        }
        const bool covered = std::any_of(words.begin(), words.end(), [&](const PlacedText& word) {
            return word.confidence > sure && coversWord(word.box, QRectF(blob), boardWords);
        });
        if (covered) {
            continue;
        }
        ++reads;
        const int margin = int(std::lround(blob.height() * kGlyphMargin));
        const QRect around =
            blob.adjusted(-margin, -margin, margin, margin).intersected(QRect(0, 0, board.image.width, board.image.height));
        ReadOptions single = options;
        single.layout = PageLayout::SingleLine; // reads a big lone digit more surely than the one-word layout
        // The recogniser reads a lone word best at a modest size: big values are read smaller, and an
        // unsure reading of a board's word is tried once more a little larger.
        const GrayImage cut = crop(board.image, around);
        auto readAt = [&](double height) {
            const double factor = blob.height() > height ? height / blob.height() : 1.0;
            const GrayImage scaled = wordImage(cut, factor);
            auto read = engine.read(scaled, single);
            if (!boardWords && caseUnclear(read)) {
                auto again = readAfterCapital(engine, scaled, int(std::lround((blob.top() - around.top()) * factor)),
                                              int(std::lround(blob.height() * factor)), single);
                if (onlyCaseSettled(read, again)) {
                    read = std::move(again);
                }
            }
            if (read) {
                for (TesseractLine& line : *read) {
                    if (!boardWords) {
                        // A display's word is as sure as its least sure character: a camera letter is read
                        // from one word, and a sure word beside it must not vouch for it.
                        line.confidence = line.weakest;
                        // A word cut from its clip number keeps a stub of the "_" between them as a dot
                        // ("AB." of "AB_C071").
                        while (line.text.size() > 1 && line.text.endsWith(u'.')) {
                            line.text.chop(1);
                        }
                    }
                    // Back from the scaled crop to the board's pixels.
                    line.box = QRectF(around.left() + line.box.x() / factor, around.top() + line.box.y() / factor,
                                      line.box.width() / factor, line.box.height() / factor)
                                   .toAlignedRect();
                }
            }
            return read;
        };
        auto sureness = [](const std::optional<std::vector<TesseractLine>>& read) {
            float most = -1.0f;
            for (const TesseractLine& line : read.value_or(std::vector<TesseractLine>{})) {
                most = std::max(most, line.confidence);
            }
            return most;
        };
        // A value read by the page layout ("14") whose reading by itself lost some of its characters ("4": a
        // thin "1" shrunk away) is read at the other heights too, and stays as it was if none reads it whole.
        auto lostCharacters = [&](const std::optional<std::vector<TesseractLine>>& read) {
            if (!boardWords || !read || read->size() != 1) {
                return false;
            }
            const QString alone = shortWordOf(read->front().text);
            return !alone.isEmpty() && std::any_of(words.begin(), words.end(), [&](const PlacedText& word) {
                const QString whole = shortWordOf(word.text);
                return looksLikeValue(whole) && whole.size() > alone.size() && whole.contains(alone) &&
                       overlapOfSmaller(word.box, QRectF(blob)) > kSameLineOverlap;
            });
        };
        auto glyph = readAt(boardWords ? kBoardWordHeight : kDisplayWordHeight);
        for (double height : kOtherBoardWordHeights) {
            if (!boardWords || (sureness(glyph) >= kSureSingleRead && !lostCharacters(glyph)) ||
                blob.height() <= kBoardWordHeight) {
                break;
            }
            auto again = readAt(height);
            if (lostCharacters(glyph) ? !lostCharacters(again) && sureness(again) >= kSureSingleRead
                                      : sureness(again) > sureness(glyph)) {
                glyph = std::move(again);
            }
        }
        if (!glyph || lostCharacters(glyph) || (!boardWords && moreCharactersThanShapes(*glyph, shapes, blob))) {
            continue;
        }
        for (const TesseractLine& line : *glyph) {
            const float confidence = TesseractRecognizer::mapConfidence(line.confidence);
            const QString word = shortWordOf(line.text);
            const bool label = isLabel(line.text);
            const float least = label ? kMinLabelConfidence : looksLikeValue(word) ? kMinValueConfidence : kMappedKnee;
            if (word.isEmpty() || !(confidence > least)) {
                continue;
            }
            if (!boardWords && leavesShapeUnread(line.text, shapes, QRectF(line.box))) {
                continue;
            }
            // A line read from a small crop may be given a box as large as the crop, or larger: the box of
            // a word read as one line is the ink found for it, which another word's box then cannot hold.
            const QRectF box = glyph->size() == 1 && boardWords ? QRectF(blob) : QRectF(line.box);
            // A reading of the whole ink that holds a word's reading and more ("105" over the "10" the
            // layout read of it) reads what the word left out.
            const auto fuller = [&](const PlacedText& other) {
                const QString whole = shortWordOf(line.text);
                const QString part = shortWordOf(other.text);
                return !part.isEmpty() && whole.size() > part.size() && whole.contains(part) &&
                       other.box.width() < kFullerWidth * box.width();
            };
            // The surer reading of the blob takes the place of an unsure word over it; a label read by
            // itself takes the place of any word over it that is none ("$c;" where "SC:" stands).
            const bool surer = std::any_of(words.begin(), words.end(), [&](const PlacedText& other) {
                return other.confidence >= confidence && overlapOfSmaller(other.box, box) > kSameLineOverlap &&
                       (!label || isLabel(other.text)) && !fuller(other);
            });
            if (surer) {
                continue;
            }
            std::erase_if(words, [&](const PlacedText& other) { return overlapOfSmaller(other.box, box) > kSameLineOverlap; });
            // A board's word whose reading, as high as its ink, leaves an end of that ink out ("B00" over
            // "B003") lost a character; a stub of a rule beside it is too thin for one. (A reading given a
            // box much lower than the ink tells nothing of where its characters stand.)
            const bool endUnread =
                boardWords && glyph->size() == 1 && line.box.height() >= kReadHeight * blob.height() &&
                std::max(line.box.left() - blob.left(), blob.right() - line.box.right()) > kUnreadEnd * blob.height() &&
                unreadInkColumns(board.image, blob, line.box) > kUnreadWidth * blob.height();
            words.push_back({line.text, confidence, box, endUnread ? 0.0f : TesseractRecognizer::mapConfidence(line.weakest)});
        }
    }
    if (boardWords) {
        // A value whose ink (its box, and the word box of the ink it stands in, when no other word stands
        // there) holds more pieces than it has characters lost one: its count is unsure.
        for (PlacedText& word : words) {
            const QString characters = QString(word.text).remove(u' ');
            const bool maybeValue = std::any_of(characters.begin(), characters.end(), [](QChar c) { return c.isDigit(); }) ||
                                    shortWordOf(word.text).size() <= 2;
            QRectF ink = word.box;
            for (const QRect& box : boxes) {
                const auto inIt = [&](const PlacedText& other) { return overlapOfSmaller(other.box, QRectF(box)) > kSameLineOverlap; };
                if (inIt(word) && std::count_if(words.begin(), words.end(), inIt) == 1) {
                    ink = ink.united(QRectF(box));
                }
            }
            if (maybeValue && inkPieces(board.image, ink.toAlignedRect()) > characters.size()) {
                word.weakest = 0.0f;
            }
        }
        if (dropped) {
            for (const QRect& box : droppedWords) {
                if (std::none_of(words.begin(), words.end(),
                                 [&](const PlacedText& word) { return overlapOfSmaller(word.box, QRectF(box)) > kSameLineOverlap; })) {
                    dropped->push_back(box);
                }
            }
        }
        if (unread) {
            for (const QRect& box : boxes) {
                if (std::none_of(words.begin(), words.end(),
                                 [&](const PlacedText& word) { return overlapOfSmaller(word.box, QRectF(box)) > kSameLineOverlap; })) {
                    unread->push_back(box);
                }
            }
        }
    }
    return words;
}

// A value with digits is read again by itself in two other preparations than the first reading: cut
// to its ink, turned into pure black and white and scaled to another letter height, read as one word
// (way 0) or as one line cut at a local threshold (way 1). Digits whose shapes are close (1 and 4 or
// 7, 3 and 8, 5 and 6, 0 and O or D) misread in one preparation are seldom misread the same way in all
// of them, and every reading does this, so that a still picture read twice (a camera on a tripod, a
// slate held still) is no more at risk than a moving one.
constexpr double kCheckLetterHeights[] = {40.0, 30.0};
// A value nearer than this share of its height to the left or right edge of its board's picture may
// have a character beyond it.
constexpr double kEdgeRoom = 0.5;
// How far beyond a board picture's edge a value is read again in the frame, in its heights: one more
// character and the space before it.
constexpr double kCharacterBeyondEdge = 1.0;
// A character other than a "1" (or a capital "I") is at least this share of its height wide, in any hand.
constexpr double kNarrowestCharacter = 0.4;
// The bar of a "4" runs across this share of its width somewhere between these shares of its height
// from the top; the top of a "7" above this share.
constexpr double kBarShare = 0.65;
constexpr double kFourBarFrom = 0.45;
constexpr double kFourBarTo = 0.85;
constexpr double kSevenTopTo = 0.25;
// A piece of ink wider than the value's height times this may hold two characters that touch.
constexpr double kTwoCharacters = 1.0;
// Ink lower than this share of the value's height is no character of it.
constexpr double kCheckPieceHeight = 0.5;

// Whether the longest run of ink along a row of piece, between the shares from and to of its height,
// reaches across most of it: the bar of a "4" or the top of a "7", which a "1" lacks.
bool barAcross(const cv::Mat& piece, double from, double to)
{
    const int first = int(from * piece.rows);
    const int last = std::min(piece.rows - 1, int(to * piece.rows));
    for (int y = first; y <= last; ++y) {
        int run = 0;
        int longest = 0;
        for (int x = 0; x < piece.cols; ++x) {
            run = piece.at<uint8_t>(y, x) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest >= kBarShare * piece.cols) {
            return true;
        }
    }
    return false;
}

// Whether the ink of binary (black on white) has the shapes of reading: as wide as its characters
// (any but a "1" is at least kNarrowestCharacter of its height wide), and where it stands in one piece
// per character, a "4" with its bar across and a "7" with its top across. A "1" with a flag or a foot
// is read as a "4" or a "7" in every preparation by the same recogniser; its shape tells it apart.
bool inkFitsReading(const cv::Mat& binary, const QString& reading)
{
    const cv::Mat ink = 255 - binary;
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8);
    std::vector<int> pieces;
    int top = binary.rows, bottom = -1, left = binary.cols, right = -1;
    for (int piece = 1; piece < count; ++piece) {
        pieces.push_back(piece);
        top = std::min(top, stats.at<int>(piece, cv::CC_STAT_TOP));
        left = std::min(left, stats.at<int>(piece, cv::CC_STAT_LEFT));
        bottom = std::max(bottom, stats.at<int>(piece, cv::CC_STAT_TOP) + stats.at<int>(piece, cv::CC_STAT_HEIGHT));
        right = std::max(right, stats.at<int>(piece, cv::CC_STAT_LEFT) + stats.at<int>(piece, cv::CC_STAT_WIDTH));
    }
    if (pieces.empty() || reading.isEmpty()) {
        return !reading.isEmpty();
    }
    const int height = bottom - top;
    double least = 0.0;
    for (const QChar c : reading) {
        least += c == u'1' || c == u'I' ? 0.0 : kNarrowestCharacter * height;
    }
    if (right - left < least) {
        return false;
    }
    // Ink standing apart in more places, or in more pieces of writing height, than the reading has
    // characters holds a character not read ("105" read as "16").
    int groups = 0;
    bool inGroup = false;
    for (int x = 0; x < ink.cols; ++x) {
        const bool any = cv::countNonZero(ink.col(x)) > 0;
        groups += any && !inGroup;
        inGroup = any;
    }
    if (std::max(groups, int(pieces.size())) > reading.size()) {
        return false;
    }
    // More characters than pieces of ink, each standing apart and none wide enough for two characters:
    // a character read twice over its ink ("AO0O1" over "A001").
    const bool apart = groups == int(pieces.size());
    if (apart && reading.size() > qsizetype(pieces.size()) &&
        std::none_of(pieces.begin(), pieces.end(),
                     [&](int piece) { return stats.at<int>(piece, cv::CC_STAT_WIDTH) > kTwoCharacters * height; })) {
        return false;
    }
    if (pieces.size() != size_t(reading.size())) {
        return true; // characters that touch or fall apart: their shapes cannot be told one by one
    }
    std::sort(pieces.begin(), pieces.end(), [&](int a, int b) {
        return stats.at<int>(a, cv::CC_STAT_LEFT) < stats.at<int>(b, cv::CC_STAT_LEFT);
    });
    for (size_t i = 0; i < pieces.size(); ++i) {
        const QChar c = reading.at(qsizetype(i));
        if (c != u'4' && c != u'7') {
            continue;
        }
        const int piece = pieces[i];
        const cv::Rect box(stats.at<int>(piece, cv::CC_STAT_LEFT), stats.at<int>(piece, cv::CC_STAT_TOP),
                           stats.at<int>(piece, cv::CC_STAT_WIDTH), stats.at<int>(piece, cv::CC_STAT_HEIGHT));
        const cv::Mat own = (labels(box) == piece);
        const bool fits = c == u'4' ? barAcross(own, kFourBarFrom, kFourBarTo) : barAcross(own, 0.0, kSevenTopTo);
        if (!fits || box.width < kNarrowestCharacter * height) {
            return false;
        }
    }
    return true;
}

// A reading of value's ink on board prepared the given way (0 or 1), cleaned as the value was; none when
// the engine failed, empty when the ink does not have the reading's shapes.
std::optional<QString> readAgain(TesseractEngine& engine, const GrayImage& board, const PlacedText& value, bool number,
                                 int way, const ReadOptions& options)
{
    const QRect ink = value.box.toAlignedRect();
    const int margin = int(std::lround(ink.height() * kGlyphMargin));
    // The ground round the value, white beyond the board's edge: a value written up to the edge keeps
    // its ink off the cut's edge, where the ink of rules and other cells is cleared below.
    const QRect around = ink.adjusted(-margin, -margin, margin, margin);
    const QRect inside = around.intersected(QRect(0, 0, board.width, board.height));
    if (inside.isEmpty() || ink.height() <= 0) {
        return std::nullopt;
    }
    GrayImage cut(around.width(), around.height());
    std::fill(cut.pixels.begin(), cut.pixels.end(), uint8_t(255));
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        std::copy_n(board.row(y) + inside.left(), inside.width(), cut.row(y - around.top()) + (inside.left() - around.left()));
    }
    cv::Mat scaled;
    const bool second = way == 1;
    const double factor = kCheckLetterHeights[second ? 1 : 0] / ink.height();
    cv::resize(asMat(cut), scaled, cv::Size(), factor, factor, factor < 1.0 ? cv::INTER_AREA : cv::INTER_CUBIC);
    cv::Mat binary;
    if (second) {
        // A window about two letters wide: the ground's shading across a cell does not reach the ink.
        const int window = (int(kCheckLetterHeights[1]) * 2) | 1;
        cv::adaptiveThreshold(scaled, binary, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, window, 15);
    } else {
        cv::threshold(scaled, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    }
    // Ink that reaches the edge of the cut is a rule or the next cell's writing, none of the value's.
    const auto clear = [&](int x, int y) {
        if (binary.at<uint8_t>(y, x) == 0) {
            cv::floodFill(binary, cv::Point(x, y), cv::Scalar(255));
        }
    };
    for (int x = 0; x < binary.cols; ++x) {
        clear(x, 0);
        clear(x, binary.rows - 1);
    }
    for (int y = 0; y < binary.rows; ++y) {
        clear(0, y);
        clear(binary.cols - 1, y);
    }
    // Pieces much lower than the value's characters are specks, dashes of a rule or stubs: no character.
    cv::Mat inkMask = 255 - binary;
    cv::Mat labels, stats, centroids;
    const int pieces = cv::connectedComponentsWithStats(inkMask, labels, stats, centroids, 4);
    const double letterHeight = kCheckLetterHeights[second ? 1 : 0];
    for (int piece = 1; piece < pieces; ++piece) {
        if (stats.at<int>(piece, cv::CC_STAT_HEIGHT) < kCheckPieceHeight * letterHeight) {
            binary.setTo(255, labels == piece);
        }
    }
    ReadOptions single = options;
    single.layout = second ? PageLayout::SingleLine : PageLayout::SingleWord;
    const auto again = engine.read(toGray(binary), single);
    if (!again) {
        return std::nullopt;
    }
    QString text;
    for (const TesseractLine& line : *again) {
        text += line.text;
    }
    text.remove(u' ');
    if (!inkFitsReading(binary, cleanValue(withoutSurroundingPunctuation(text), number))) {
        return QString();
    }
    return cleanValue(withoutSurroundingPunctuation(text), number);
}

// Whether value (read and cleaned) is read the same way again in one of the other preparations, and
// read otherwise in neither: a reading with other digits ("106" where "16" was read) is a misreading
// caught; one without any ("VW" of a blurred "11") tells nothing of the digits, and one with the same
// digits that lost a letter ("2" of "2A") tells nothing of the letters. A value of letters alone (a
// camera's "C") is checked the same way, its case aside: another letter or a digit read from its ink
// ("J" or "G" for a "C", "5" for an "S", "8" for a "B") is a misreading caught. A value read with a
// doubtful character must be read the same in every preparation.
bool valueConfirmed(TesseractEngine& engine, const GrayImage& board, const PlacedText& value, bool number,
                    const ReadOptions& options)
{
    const bool digits = std::any_of(value.text.begin(), value.text.end(), [](QChar c) { return c.isDigit(); });
    if (!digits && !std::any_of(value.text.begin(), value.text.end(), [](QChar c) { return c.isLetter(); })) {
        return true; // no character to mistake
    }
    const bool everyWay = value.weakest < kDoubtfulValueCharacter;
    const auto only = [](const QString& text, bool wantDigits) {
        QString kept;
        for (const QChar c : text) {
            if (wantDigits ? c.isDigit() : c.isLetter()) {
                kept += c.toUpper();
            }
        }
        return kept;
    };
    bool agreed = false;
    for (const int way : {0, 1}) {
        const auto again = readAgain(engine, board, value, number, way, options);
        const bool same = again && (digits ? *again == value.text : again->toUpper() == value.text.toUpper());
        if (everyWay && !same) {
            return false;
        }
        if (!again || again->isEmpty()) {
            continue;
        }
        if (same) {
            agreed = true;
            continue;
        }
        const QString otherDigits = only(*again, true);
        const QString otherLetters = only(*again, false);
        const bool caught = digits ? !otherDigits.isEmpty() && (otherDigits != only(value.text, true) ||
                                                                (!otherLetters.isEmpty() && otherLetters != only(value.text, false)))
                                   : !otherDigits.isEmpty() || !otherLetters.isEmpty();
        if (caught) {
            return false;
        }
    }
    return agreed;
}

// Whether the edge of image, the ground round what stands in it, is darker than mid-grey.
bool groundIsDark(const GrayImage& image)
{
    long sum = 0;
    long count = 0;
    for (int x = 0; x < image.width; ++x) {
        sum += image.row(0)[x] + image.row(image.height - 1)[x];
        count += 2;
    }
    for (int y = 0; y < image.height; ++y) {
        sum += image.row(y)[0] + image.row(y)[image.width - 1];
        count += 2;
    }
    return count > 0 && sum < 128 * count;
}

// Whether value (its box in frame pixels) reads the same in two other preparations of the frame's own
// pixels round it, as dark print (a light value on a dark board turned over).
bool confirmedInFrame(TesseractEngine& engine, const PixelBuffer& frame, const PlacedText& value, bool number,
                      const ReadOptions& options)
{
    const QRect ink = value.box.toAlignedRect();
    const int margin = int(std::lround(ink.height() * kGlyphMargin)) + 1;
    const QRect around = ink.adjusted(-margin, -margin, margin, margin).intersected(QRect(0, 0, frame.width(), frame.height()));
    GrayImage cut = extractPlane(frame, around, 1, GrayPlane::Luma);
    if (cut.isEmpty()) {
        return false;
    }
    if (groundIsDark(cut)) {
        invert(cut);
    }
    PlacedText inCut = value;
    inCut.box.translate(-around.left(), -around.top());
    return valueConfirmed(engine, cut, inCut, number, options);
}

// Ink of a board's value size (this many of its usual letter heights high) that no word was read from
// is read in the check's preparations, at most this many pieces of it, the tallest first: a value in a
// rough hand that the sparse layout and the readings at small sizes all gave up on.
constexpr double kUnreadValueOfLetter = 1.3;
constexpr size_t kMaxUnreadValueReads = 2;
// How surely such ink counts as read when both preparations read it alike: enough to be given, and no
// surer than that.
constexpr float kReadAlikeConfidence = 0.5f;

// Ink of a board that no word was read from, read in both of the check's preparations: a short value
// (letters and digits, with a digit, or one capital) that both read alike and whose shapes fit it, or
// nothing.
std::optional<QString> readAlikeTwice(TesseractEngine& engine, const GrayImage& board, const QRect& ink,
                                      const ReadOptions& options)
{
    PlacedText value;
    value.box = QRectF(ink);
    std::optional<QString> alike;
    for (const int way : {0, 1}) {
        const auto again = readAgain(engine, board, value, false, way, options);
        if (!again || again->isEmpty() || !looksLikeValue(*again) || (alike && *alike != *again)) {
            return std::nullopt;
        }
        alike = again;
    }
    return alike;
}

// A line in a straightened picture's pixels as a frame line (pixels, origin top-left).
FrameLine toFrameLine(const PlacedText& line, const QTransform& toFrame)
{
    return {line.text, line.confidence, toFrame.map(QPolygonF(line.box)).boundingRect().toAlignedRect(), line.weakest};
}

// Frame lines (pixels, top-down) as normalised lines with the origin at the bottom-left, in reading order.
QList<RecognizedText> toRecognized(const std::vector<FrameLine>& lines, double width, double height)
{
    QList<RecognizedText> result;
    for (const FrameLine& line : lines) {
        const QRectF box(line.box.left() / width, 1.0 - (line.box.top() + line.box.height()) / height,
                         line.box.width() / width, line.box.height() / height);
        result.append({line.text, line.confidence, box, line.weakest});
    }
    sortReadingOrder(result);
    return result;
}

// The labels of labels that stand in lines followed by a value ("SCENE 12", "SCENE 12 TAKE 4"), each
// counted once: how much of a board a reading holds.
int labelledValues(const QList<PlacedText>& lines, const QStringList& labels)
{
    QStringList found;
    for (const PlacedText& line : lines) {
        const QStringList tokens = line.text.toUpper().split(u' ', Qt::SkipEmptyParts);
        for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
            QString label = tokens[i];
            while (label.endsWith(u':') || label.endsWith(u'#')) {
                label.chop(1);
            }
            const bool nextIsLabel = labels.contains(tokens[i + 1], Qt::CaseInsensitive);
            if (labels.contains(label, Qt::CaseInsensitive) && !nextIsLabel && !found.contains(label)) {
                found << label;
            }
        }
    }
    return int(found.size());
}

struct LabelledReading {
    QList<RecognizedText> lines;
    int values = 0; // labelledValues() of its lines
};

void runWorker(std::shared_ptr<TesseractPoolState> state, std::string threadName)
{
    pthread_setname_np(pthread_self(), threadName.c_str());
    TesseractEngine engine;
    if (!engine.init()) {
        std::fprintf(stderr, "takekeeper: Tesseract could not load its English model: text recognition fails\n");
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
            result = TesseractRecognizer::readFrame(engine, *job.frame, job.request, &state->cancel);
        }
        job.frame.reset(); // the frame goes back to its pool before the reader's completion runs
        job.completion(std::move(result));
        job = {};
        lock.lock();
    }
    --state->runningThreads;
    state->exited.notify_all();
}

int threadsFromEnvironment()
{
    const char* value = std::getenv(kThreadsVariable);
    if (!value) {
        return 0;
    }
    char* end = nullptr;
    const long threads = std::strtol(value, &end, 10);
    constexpr long kMostThreads = 64;
    return end != value && *end == '\0' && threads > 0 && threads <= kMostThreads ? int(threads) : 0;
}

} // namespace

TesseractRecognizer::TesseractRecognizer(int threads, int maxPending)
    : m_state(std::make_shared<TesseractPoolState>(std::max(1, maxPending)))
{
    limitOpenMpThreads();
    m_threadCount = threads > 0 ? threads : defaultThreadCount();
    std::lock_guard lock(m_state->mutex);
    for (int i = 1; i <= m_threadCount; ++i) {
        m_threads.emplace_back(runWorker, m_state, "ocr/" + std::to_string(i));
        ++m_state->runningThreads;
    }
}

TesseractRecognizer::~TesseractRecognizer()
{
    bool ended = false;
    {
        std::unique_lock lock(m_state->mutex);
        m_state->stopping = true;
        m_state->cancel = true;
        m_state->wake.notify_all();
        ended = m_state->exited.wait_for(lock, kStopTimeout, [&] { return m_state->runningThreads == 0; });
    }
    for (std::thread& thread : m_threads) {
        if (ended) {
            thread.join(); // it has left its loop: this returns at once
        } else {
            thread.detach(); // it keeps the shared state alive and ends on its own
        }
    }
    if (!ended) {
        std::fprintf(stderr, "takekeeper: text recognition threads still busy at shutdown\n");
    }
}

int TesseractRecognizer::defaultThreadCount()
{
    if (const int fromEnvironment = threadsFromEnvironment()) {
        return fromEnvironment;
    }
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(kMinThreads, cores / 2);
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
                                                                   const RecognitionRequest& request,
                                                                   const std::atomic<bool>* cancel)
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
    // A region of interest is cut to small text already: read it one step larger.
    const int baseFactor =
        std::max(1, int(std::lround(region.width() / kPreferredWidth))) - (request.regionOfInterest ? 1 : 0);

    const bool fast = request.level == RecognitionLevel::Fast;
    const Pass* begin = fast ? std::begin(kFastPasses) : std::begin(kAccuratePasses);
    const Pass* end = fast ? std::end(kFastPasses) : std::end(kAccuratePasses);
    ReadOptions options;
    options.cancel = cancel;
    // Labelled values rename files: their characters are weighed against their alternatives.
    options.characterDoubts = !request.labels.isEmpty();
    static const bool unbounded = qEnvironmentVariableIntValue(kUnboundedVariable) == 1;
    if (!unbounded) {
        options.cpuDeadline = TesseractEngine::threadCpuTime() + (fast ? std::chrono::nanoseconds(kFastCpuBudget)
                                                                       : std::chrono::nanoseconds(kAccurateCpuBudget));
    }

    std::vector<FrameLine> lines;
    bool anyRead = false;
    // Straightened pictures are bounded in size, which bounds their reading: they need no CPU budget,
    // so a loaded machine reads them as well as an idle one, only later.
    ReadOptions straightened;
    straightened.cancel = cancel;
    straightened.characterDoubts = options.characterDoubts;
    // Readings of the boards in the picture, the one with the most labelled values first.
    std::vector<LabelledReading> readings;
    // A board whose writing was read surely needs no reading of the whole picture round it.
    bool boardText = false;
    if (!request.labels.isEmpty() && !request.regionOfInterest) {
        for (const BoardPicture& board : findBoards(frame, region, kMaxBoards)) {
            std::vector<QRect> unread;
            std::vector<QRect> dropped;
            auto words =
                readPictureWords(engine, board, straightened, SecondLook::BoardWords, request.labels, &unread, &dropped);
            if (!words) {
                continue;
            }
            anyRead = true;
            // Ink of a value's size left unread, no sliver of a rule.
            std::vector<QRect> valueSized;
            std::copy_if(unread.begin(), unread.end(), std::back_inserter(valueSized), [&](const QRect& ink) {
                return ink.height() >= kUnreadValueOfLetter * board.letterHeight && ink.width() * kSliver >= ink.height();
            });
            std::stable_sort(valueSized.begin(), valueSized.end(),
                             [](const QRect& a, const QRect& b) { return a.height() > b.height(); });
            valueSized.resize(std::min(valueSized.size(), kMaxUnreadValueReads));
            for (const QRect& ink : valueSized) {
                if (const auto text = readAlikeTwice(engine, board.image, ink, straightened)) {
                    words->push_back({*text, kReadAlikeConfidence, QRectF(ink), kReadAlikeConfidence});
                    std::erase(unread, ink);
                }
            }
            boardText = boardText || std::count_if(words->begin(), words->end(), [](const PlacedText& word) {
                                         return word.confidence > kSureLine;
                                     }) >= kBoardTextWords;
            const QList<PlacedText> boardLines =
                labelledLines(*words, request.labels, {request.numberLabels, request.letterLabels}, board.rules, unread, dropped,
                              [&](const PlacedText& value, const QString& label) {
                                  // A value that reaches the edge of the board's picture may go on beyond it
                                  // (a board cut through the "7" of "#17").
                                  const double room = kEdgeRoom * value.box.height();
                                  const bool atLeft = value.box.left() < room;
                                  const bool atRight = value.box.right() > board.image.width - room;
                                  const bool number = request.numberLabels.contains(label, Qt::CaseInsensitive);
                                  if (atLeft || atRight) {
                                      // Read again in the frame, with room for a character beyond the edge: what
                                      // stands there is read with it, or no value is given.
                                      PlacedText inFrame = value;
                                      inFrame.box = board.toFrame.map(QPolygonF(value.box)).boundingRect();
                                      const double beyond = kCharacterBeyondEdge * inFrame.box.height();
                                      inFrame.box.adjust(atLeft ? -beyond : 0.0, 0.0, atRight ? beyond : 0.0, 0.0);
                                      return confirmedInFrame(engine, frame, inFrame, number, straightened);
                                  }
                                  return valueConfirmed(engine, board.image, value,
                                                        request.numberLabels.contains(label, Qt::CaseInsensitive),
                                                        straightened);
                              });
            LabelledReading reading;
            reading.values = labelledValues(boardLines, request.labels);
            if (reading.values == 0) {
                continue;
            }
            std::vector<FrameLine> inFrame;
            for (const PlacedText& line : boardLines) {
                inFrame.push_back(toFrameLine(line, board.toFrame));
            }
            reading.lines = toRecognized(inFrame, width, height);
            const bool enough = reading.values >= kEnoughLabels;
            readings.push_back(std::move(reading));
            if (enough) {
                return readings.back().lines;
            }
        }
    }
    if (!fast && request.regionOfInterest) {
        // Display text of a small region (a camera's corner) cut out of the picture round it first.
        if (const auto display = displayTextPicture(frame, region)) {
            if (const auto words = readPictureWords(engine, *display, straightened, SecondLook::DisplayGlyphs)) {
                anyRead = true;
                for (const PlacedText& word : *words) {
                    addLine(lines, toFrameLine(word, display->toFrame));
                }
            }
        }
    }
    for (const Pass* pass = begin; pass != end && !boardText; ++pass) {
        const PassPicture picture = makePicture(frame, region, baseFactor, *pass);
        if (picture.image.isEmpty()) {
            continue;
        }
        const auto read = engine.read(picture.image, options);
        if (!read) {
            continue;
        }
        anyRead = true;
        for (const TesseractLine& line : *read) {
            FrameLine frameLine{line.text, mapConfidence(line.confidence), picture.toFrame(line.box), mapConfidence(line.weakest)};
            if (fast && (takePiecesOf(lines, frameLine) || disagreesSurely(lines, frameLine))) {
                lines.push_back(std::move(frameLine));
            } else {
                addLine(lines, std::move(frameLine));
            }
        }
        if (pass->lonelyGlyphs) {
            readLonelyGlyphs(engine, picture, options, lines);
        }
    }
    if (!anyRead) {
        return std::nullopt;
    }
    if (fast) {
        rereadUnsureLines(engine, frame, options, lines);
    }
    if (request.labels.isEmpty()) {
        return toRecognized(lines, width, height);
    }
    std::vector<PlacedText> placed;
    for (const FrameLine& line : lines) {
        placed.push_back({line.text, line.confidence, QRectF(line.box), line.weakest});
    }
    std::vector<FrameLine> whole;
    // Values read from the whole picture are checked on the frame's own pixels round them, as dark print
    // (a light value on a dark board turned over).
    const auto confirmInFrame = [&](const PlacedText& value, const QString& label) {
        return confirmedInFrame(engine, frame, value, request.numberLabels.contains(label, Qt::CaseInsensitive), straightened);
    };
    const QList<PlacedText> wholeLines =
        labelledLines(placed, request.labels, {request.numberLabels, request.letterLabels}, {}, {}, {}, confirmInFrame);
    for (const PlacedText& line : wholeLines) {
        whole.push_back({line.text, line.confidence, line.box.toAlignedRect(), line.weakest});
    }
    readings.push_back({toRecognized(whole, width, height), labelledValues(wholeLines, request.labels)});
    // The reading with the most labelled values leads; the others follow it for what it lacks. Of two
    // with as many, the board's.
    std::stable_sort(readings.begin(), readings.end(),
                     [](const LabelledReading& a, const LabelledReading& b) { return a.values > b.values; });
    QList<RecognizedText> result;
    for (const LabelledReading& reading : readings) {
        result += reading.lines;
    }
    return result;
}

std::shared_ptr<TextRecognizer> makeDefaultTextRecognizer() { return std::make_shared<TesseractRecognizer>(); }
