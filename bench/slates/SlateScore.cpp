// The slate score: draws the generator's slates and camera outputs, reads them with the real slate and
// camera-letter readers (one reading at a time, on the default recogniser) and prints how many were read
// right and the time from handing a slate over until its completion. Camera letters are counted right,
// missed and wrong, and a letter read from a display that shows none counts as wrong: a wrong letter
// renames takes, a missed one only leaves the name as it was.
//
//   slate_score [--held-out | --fresh | --set SEED] [--cluttered] [--scans 2 | --still] [--slates N] [--links N] [--letters N] [--save DIR [--draw-only]] [--verbose] [--show N] [--boards]
//
// --held-out reads the held-out set (other seeds, fonts and label styles, and for camera letters other
// letters, codes and displays without a letter); --fresh a set drawn the same
// way with seeds of its own, kept for a last measurement on pictures nobody looked at; --set SEED one
// drawn the same way from seed SEED on, a development set of one's own. --cluttered draws the chosen
// set's boards with dates, times, numbers in other cells, titles with numbers and hand-written values
// (with --fresh: a fresh cluttered set of its own seeds). --scans 2 reads every board twice, the second
// time through other grain, and scores also what the two readings agree on, as the channel takes it;
// --still reads the same picture twice instead (a camera on a tripod, a slate held still), where the
// channel's figure can be no better than one reading's: a wrong value of one reading is a wrong name.
//
// --links N reads N camera displays that show a wireless link's status in a band at the top or bottom
// edge, with REC in the lower band (as the record trigger's scan reads them, from the set's seed): a
// display whose link text is missed starts a take that nobody asked for. Each is read once more without
// its link text, where a hold started all the same delays the take.
//
// A board read with a field whose value differs from the board's (or that the board does not show) is
// counted as a wrong value, apart from a board that gave nothing (a miss): a wrong value renames a take.
//
// --save writes every picture to DIR to look at; --show N|FILE prints the boards found in slate N (or a picture file) (written
// to DIR, given before it, or /tmp), their words and the lines the slate reader gets; --fixture N LOOK
// writes slate N of the set chosen before it as a small test picture into DIR (given before it); --boards measures the boards found in
// every slate (size, letter height, slope of their rules, findBoards' time), writing them to DIR if given
// before it. TAKEKEEPER_OCR_THREADS sets the recogniser's threads.
#include "Capture/CameraIDDetector.h"
#include "Capture/SlateDetector.h"
#include "Trigger/OSDRecTrigger.h"
#include "Vision/TextRecognizer.h"
#include "Vision/BoardFinder.h"
#include "Vision/GrayMat.h"
#include "Vision/LabelLayout.h"
#include "Vision/TesseractRecognizer.h"
#include "SlateGenerator.h"

#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

using namespace SlateGenerator;

namespace {

// The CPU time the whole process has used, milliseconds: what a reading costs whatever else the machine runs.
double processCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

template <typename Value, typename Reader>
std::optional<Value> readOnce(const Reader& reader, PixelBufferRef frame, double& milliseconds, double* cpuMilliseconds = nullptr)
{
    const double cpuStart = processCpuMilliseconds();
    std::mutex mutex;
    std::condition_variable done;
    bool called = false;
    std::optional<Value> result;
    const auto start = std::chrono::steady_clock::now();
    reader.detect(std::move(frame), [&](std::optional<Value> value) {
        std::lock_guard lock(mutex);
        result = std::move(value);
        called = true;
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return called; });
    milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (cpuMilliseconds) {
        *cpuMilliseconds = processCpuMilliseconds() - cpuStart;
    }
    return result;
}

QString orDash(const std::optional<QString>& value) { return value ? *value : QStringLiteral("-"); }
std::optional<QString> given(const QString& value)
{
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

const char* layoutName(Layout layout)
{
    switch (layout) {
    case Layout::Beside: return "beside";
    case Layout::Above: return "above";
    case Layout::Short: return "short";
    case Layout::NoTake: return "no-take";
    case Layout::NoScene: return "no-scene";
    case Layout::PageOfText: return "page";
    }
    return "?";
}

const char* handName(Hand hand)
{
    switch (hand) {
    case Hand::Sans: return "sans";
    case Hand::Serif: return "serif";
    case Hand::Mono: return "mono";
    case Hand::Rough: return "rough";
    }
    return "?";
}

// A straightened board's picture written to file (PNG).
void saveBoard(const GrayImage& image, const QString& file)
{
    QImage(image.pixels.data(), image.width, image.height, image.width, QImage::Format_Grayscale8).save(file);
}

// What the recogniser makes of slate n: the boards found (written to dir as PNG), their words and the
// lines handed to the slate reader.
void show(const QImage& picture, const QString& name, const QString& dir)
{
    const PixelBufferRef frame = imageToUyvy(picture);
    TesseractEngine engine;
    engine.init();
    const auto boards = findBoards(*frame, QRect(0, 0, frame->width(), frame->height()), 2);
    int index = 0;
    for (const BoardPicture& board : boards) {
        const QString file = QDir(dir).filePath(QStringLiteral("board_%1_%2.png").arg(name).arg(index++));
        saveBoard(board.image, file);
        std::printf("board %s %dx%d letters %.0f px\n", qPrintable(file), board.image.width, board.image.height,
                    board.letterHeight);
        ReadOptions doubting;
        doubting.characterDoubts = true;
        if (const auto words = engine.readWords(board.image, doubting)) {
            for (const TesseractLine& word : *words) {
                std::printf("   %5.1f weakest %5.1f [%d %d %d %d] %s\n", word.confidence, word.weakest, word.box.x(), word.box.y(),
                            word.box.width(), word.box.height(), qPrintable(word.text));
            }
        }
    }
    RecognitionRequest request;
    request.labels = {QStringLiteral("SCENE"), QStringLiteral("SC"), QStringLiteral("TAKE"), QStringLiteral("TK"),
                      QStringLiteral("ROLL"), QStringLiteral("CAM"), QStringLiteral("CAMERA")};
    request.numberLabels = {QStringLiteral("TAKE"), QStringLiteral("TK")};
    request.letterLabels = {QStringLiteral("CAM"), QStringLiteral("CAMERA")};
    if (const auto lines = TesseractRecognizer::readFrame(engine, *frame, request)) {
        for (const RecognizedText& line : *lines) {
            std::printf(" line %.2f weakest %.2f %s\n", line.confidence, line.weakestCharacter, qPrintable(line.text));
        }
    }
}

// The slope of the long rules inside a straightened board (degrees, from level; positive: falling to the right)
// and that of its upright rules and edges (from upright; positive: leaning right at the top), as
// HoughLinesP finds them on its edges: the median over the long lines near each direction, weighted by
// length. None when the board has no such line.
struct RuleSlopes {
    std::optional<double> level;
    std::optional<double> upright;
};

RuleSlopes ruleSlopes(const GrayImage& image)
{
    // Inside the board: the outline's own edges, level and upright by construction, say nothing.
    const cv::Mat whole = asMat(image);
    const int mx = whole.cols / 20;
    const int my = whole.rows / 20;
    const cv::Mat board = whole(cv::Rect(mx, my, whole.cols - 2 * mx, whole.rows - 2 * my));
    cv::Mat edges;
    // The board finder fades rules to a light grey on a white ground: faint edges count.
    cv::Mat smooth;
    cv::GaussianBlur(board, smooth, cv::Size(3, 3), 0);
    cv::Canny(smooth, edges, 20, 50);
    std::vector<cv::Vec4i> segments;
    const double shortest = 0.25 * std::min(board.cols, board.rows);
    cv::HoughLinesP(edges, segments, 1, CV_PI / 720, 60, shortest, 20);
    std::vector<std::pair<double, double>> level, upright; // angle, length
    for (const cv::Vec4i& s : segments) {
        const double dx = s[2] - s[0];
        const double dy = s[3] - s[1];
        const double length = std::hypot(dx, dy);
        const double angle = std::atan2(dy, dx) * 180.0 / M_PI; // -180 … 180
        double fromLevel = angle;
        while (fromLevel > 90) fromLevel -= 180;
        while (fromLevel <= -90) fromLevel += 180;
        if (std::abs(fromLevel) < 15 && length >= 0.4 * board.cols) {
            level.push_back({fromLevel, length});
        } else if (std::abs(std::abs(fromLevel) - 90) < 15 && length >= 0.25 * board.rows) {
            // x change per unit of height, upwards
            const double lean = std::atan2(dy > 0 ? -dx : dx, std::abs(dy)) * 180.0 / M_PI;
            upright.push_back({lean, length});
        }
    }
    const auto weightedMedian = [](std::vector<std::pair<double, double>> values) -> std::optional<double> {
        if (values.empty()) {
            return std::nullopt;
        }
        std::sort(values.begin(), values.end());
        double total = 0;
        for (const auto& v : values) total += v.second;
        double run = 0;
        for (const auto& v : values) {
            run += v.second;
            if (run >= total / 2) return v.first;
        }
        return values.back().first;
    };
    return {weightedMedian(level), weightedMedian(upright)};
}

// --boards: for each slate, the boards found, their size and letter height, the slope of their rules and
// the time findBoards took (the calling thread's CPU, the least of three runs), then the spread over the
// set of the slope of the first board (the one the slate reader reads first) where it has rules across.
int measureBoards(bool heldOut, int slates, const QString& save)
{
    std::vector<double> times;
    std::vector<double> slopes;
    int sloping = 0, missing = 0, unruled = 0;
    constexpr double kLevelEnough = 0.7;
    if (!save.isEmpty()) {
        QDir().mkpath(save);
    }
    for (int n = 0; n < slates; ++n) {
        const SlateDesign design = heldOut ? heldOutSlateSpec(n) : slateSpec(n);
        const PixelBufferRef frame = imageToUyvy(drawSlatePicture(design));
        // The least of three runs: other work on the machine slows a run down (caches, memory), never speeds it up.
        std::vector<BoardPicture> boards;
        double ms = 1e9;
        for (int run = 0; run < 3; ++run) {
            timespec start{}, end{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
            boards = findBoards(*frame, QRect(0, 0, frame->width(), frame->height()), 2);
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
            ms = std::min(ms, double(end.tv_sec - start.tv_sec) * 1000.0 + double(end.tv_nsec - start.tv_nsec) / 1e6);
        }
        times.push_back(ms);
        std::printf("%3d %-8s %-5s %-5s rot %+4.1f persp %.2f  %5.1f ms", n, layoutName(design.layout),
                    handName(design.hand), design.darkBoard ? "dark" : "light", design.rotation, design.perspective, ms);
        if (boards.empty()) {
            ++missing;
            std::printf("  no board\n");
            continue;
        }
        int index = 0;
        std::optional<double> worst; // of the first board (the one read first), if it has rules across it
        for (const BoardPicture& board : boards) {
            const RuleSlopes slope = ruleSlopes(board.image);
            const auto text = [](const std::optional<double>& v) {
                return v ? QString::asprintf("%+5.2f", *v) : QStringLiteral("   - ");
            };
            std::printf("  [%dx%d letters %2.0f level %s upright %s]", board.image.width, board.image.height,
                        board.letterHeight, qPrintable(text(slope.level)), qPrintable(text(slope.upright)));
            if (index == 0 && slope.level) {
                worst = std::max(std::abs(*slope.level), std::abs(slope.upright.value_or(0.0)));
            }
            if (!save.isEmpty()) {
                saveBoard(board.image,
                          QDir(save).filePath(QStringLiteral("board_%1_%2.png").arg(n, 3, 10, QLatin1Char('0')).arg(index)));
            }
            ++index;
        }
        if (worst) {
            slopes.push_back(*worst);
            sloping += *worst > kLevelEnough;
        } else {
            ++unruled;
        }
        std::printf("%s\n", worst && *worst > kLevelEnough ? "  SLOPES" : "");
        std::fflush(stdout);
    }
    std::sort(times.begin(), times.end());
    std::sort(slopes.begin(), slopes.end());
    std::printf("\nslates: %d, no board: %d, first board without rules: %d, first board sloping over %.1f deg: %d\n",
                slates, missing, unruled - missing, kLevelEnough, sloping);
    if (!slopes.empty()) {
        std::printf("residual slope of the first board's rules: median %.2f deg, worst %.2f deg\n",
                    slopes[slopes.size() / 2], slopes.back());
    }
    if (!times.empty()) {
        std::printf("findBoards CPU per frame: median %.1f ms, worst %.1f ms\n", times[times.size() / 2], times.back());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int slates = 65;
    int letters = 24;
    bool verbose = false;
    bool heldOut = false;
    bool fresh = false;
    bool cluttered = false;
    bool still = false;
    int links = 12;
    int scans = 1;
    std::optional<int> firstSeed; // --set
    bool drawOnly = false; // with --save: the pictures without reading them
    QString save;
    // The n-th slate of the set chosen so far (the fresh set is scored, never shown).
    const auto designOf = [&](int n) {
        if (cluttered) {
            return clutteredSpec(n, firstSeed ? *firstSeed : heldOut ? kHeldOutSeed : 0);
        }
        return firstSeed ? heldOutStyleSpec(n, *firstSeed) : heldOut ? heldOutSlateSpec(n) : slateSpec(n);
    };
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--slates") && i + 1 < argc) {
            slates = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--letters") && i + 1 < argc) {
            letters = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--save") && i + 1 < argc) {
            save = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--draw-only")) {
            drawOnly = true;
        } else if (!std::strcmp(argv[i], "--show") && i + 1 < argc) {
            const QString which = QString::fromLocal8Bit(argv[++i]);
            bool number = false;
            const int n = which.toInt(&number);
            const QImage picture = number ? drawSlatePicture(designOf(n))
                                   : which == QStringLiteral("flat")
                                       ? TextPictures::slateInPicture({QStringLiteral("27"), QStringLiteral("22"), true}, QSize(1920, 1080), 4)
                                       : QImage(which);
            show(picture, number ? which : QFileInfo(which).baseName(), save.isEmpty() ? QStringLiteral("/tmp") : save);
            return 0;
        } else if (!std::strcmp(argv[i], "--word") && i + 1 < argc) {
            QImage image = QImage(QString::fromLocal8Bit(argv[++i])).convertToFormat(QImage::Format_Grayscale8);
            GrayImage gray(image.width(), image.height());
            for (int y = 0; y < image.height(); ++y) std::copy_n(image.constScanLine(y), image.width(), gray.row(y));
            TesseractEngine engine;
            engine.init();
            for (PageLayout layout : {PageLayout::SingleWord, PageLayout::SingleLine, PageLayout::SparseText}) {
                ReadOptions o; o.layout = layout;
                for (const auto& l : engine.read(gray, o).value_or(std::vector<TesseractLine>{})) std::printf("%d: %.1f %s\n", int(layout), l.confidence, qPrintable(l.text));
            }
            return 0;
        } else if (!std::strcmp(argv[i], "--fixture") && i + 2 < argc) {
            // A test picture of slate N: 1920 × 1080, JPEG at a low quality to keep it small, named "<scene>_<take>_<look>.jpg" for a
            // board that must report and "none_none_<look>.jpg" for one that must not.
            const SlateDesign design = designOf(std::atoi(argv[++i]));
            const QString look = QString::fromLocal8Bit(argv[++i]);
            const QImage picture = drawSlatePicture(design);
            const QString name = design.mustReport() ? QStringLiteral("%1_%2_%3.jpg").arg(design.scene, design.take, look)
                                                   : QStringLiteral("none_none_%1.jpg").arg(look);
            const QString folder = save.isEmpty() ? QStringLiteral(".") : save;
            if (!picture.save(QDir(folder).filePath(name), "JPEG", 45)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(name));
                return 1;
            }
            std::printf("%s\n", qPrintable(name));
            return 0;
        } else if (!std::strcmp(argv[i], "--boards")) {
            return measureBoards(heldOut, slates, save);
        } else if (!std::strcmp(argv[i], "--held-out")) {
            heldOut = true;
        } else if (!std::strcmp(argv[i], "--set") && i + 1 < argc) {
            firstSeed = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--fresh")) {
            fresh = true;
        } else if (!std::strcmp(argv[i], "--cluttered")) {
            cluttered = true;
        } else if (!std::strcmp(argv[i], "--scans") && i + 1 < argc) {
            scans = std::clamp(std::atoi(argv[++i]), 1, 2);
        } else if (!std::strcmp(argv[i], "--still")) {
            still = true;
            scans = 2;
        } else if (!std::strcmp(argv[i], "--links") && i + 1 < argc) {
            links = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--verbose")) {
            verbose = true;
        } else {
            std::fprintf(stderr, "usage: slate_score [--held-out | --fresh | --set SEED] [--cluttered] [--scans 2 | --still] [--slates N] [--links N] [--letters N] [--save DIR [--draw-only]] [--verbose] [--show N] [--boards]\n");
            return 2;
        }
    }
    if (!save.isEmpty()) {
        QDir().mkpath(save);
    }
    // A missing font is silently drawn in another, which would score a different, easier set.
    for (const Hand hand : {Hand::Sans, Hand::Serif, Hand::Mono, Hand::Rough}) {
        for (const bool inHeldOutStyle : {false, true}) {
            const QString family = familyOf(hand, inHeldOutStyle);
            if (!QFontDatabase::hasFamily(family)) {
                std::fprintf(stderr, "slate_score: the font \"%s\" is not on this machine; scripts/setup installs it\n",
                             qPrintable(family));
                return 1;
            }
        }
    }

    // One reading's score over the set.
    struct Score {
        int mustReport = 0, right = 0, missed = 0, wrongBoards = 0, wrongFields = 0, fieldsRight = 0;
        int mustNot = 0, falseSlates = 0;

        // Adds the reading of a board; returns its verdict for the listing.
        const char* add(const SlateDesign& design, const std::optional<SlateInfo>& info)
        {
            int wrong = 0;
            if (info) {
                const std::optional<QString> shown[] = {given(design.layout == Layout::NoScene ? QString() : design.scene),
                                                        given(design.layout == Layout::NoTake ? QString() : design.take),
                                                        given(design.camera), given(design.roll)};
                const std::optional<QString> read[] = {info->scene, info->take, info->camera, info->roll};
                for (size_t f = 0; f < std::size(read); ++f) {
                    wrong += read[f] && read[f] != shown[f];
                }
            }
            wrongFields += wrong;
            if (!design.mustReport()) {
                ++mustNot;
                falseSlates += info.has_value();
                return info ? "FALSE SLATE" : "ok";
            }
            ++mustReport;
            if (!info) {
                ++missed;
                return "missed";
            }
            if (wrong > 0) {
                ++wrongBoards;
                return "WRONG";
            }
            ++right;
            fieldsRight += info->roll == given(design.roll) && info->camera == given(design.camera);
            return "ok";
        }

        void print(const char* title) const
        {
            const auto percent = [](int part, int whole) { return whole > 0 ? 100.0 * part / whole : 0.0; };
            std::printf("%s\n  boards that must report: %d, read right: %d (%.0f %%), missed: %d, wrong values: %d fields on %d "
                        "boards, all fields right: %d\n  boards that must not report: %d, false slates: %d\n",
                        title, mustReport, right, percent(right, mustReport), missed, wrongFields, wrongBoards, fieldsRight,
                        mustNot, falseSlates);
        }
    };
    Score single;
    Score agreed;
    const auto fields = [](const std::optional<SlateInfo>& info) {
        return info ? QStringLiteral("S%1 T%2 R%3 C%4").arg(orDash(info->scene), orDash(info->take), orDash(info->roll), orDash(info->camera))
                    : QStringLiteral("nothing");
    };
    std::vector<double> times;
    std::vector<double> cpuTimes;
    for (int n = 0; n < slates; ++n) {
        const SlateDesign design = fresh && !firstSeed ? (cluttered ? clutteredSpec(n, kFreshClutteredSeed) : freshSlateSpec(n))
                                                       : designOf(n);
        const QImage picture = drawSlatePicture(design);
        if (!save.isEmpty()) {
            picture.save(QDir(save).filePath(QStringLiteral("slate_%1.jpg").arg(n, 3, 10, QLatin1Char('0'))), "JPEG", 90);
        }
        if (drawOnly) {
            continue;
        }
        double ms = 0;
        double cpuMs = 0;
        const SlateDetector reader; // one per take, as the channel keeps it
        const auto info = readOnce<SlateInfo>(reader, imageToUyvy(picture), ms, &cpuMs);
        times.push_back(ms);
        cpuTimes.push_back(cpuMs);
        const char* verdict = single.add(design, info);
        QString second;
        const char* agreedVerdict = "";
        if (scans == 2) {
            // The next scan of the same board: the same picture under other grain, as a camera's next frame.
            QImage again = picture.convertToFormat(QImage::Format_RGB32);
            if (!still) {
                QRandomGenerator grain(design.seed * 17 + 3);
                TextPictures::addGrain(again, 6, grain);
            }
            double ms2 = 0;
            const auto info2 = readOnce<SlateInfo>(reader, imageToUyvy(again), ms2);
            const std::optional<SlateInfo> both = info && info2 ? agreedSlate(*info, *info2) : std::nullopt;
            agreedVerdict = agreed.add(design, both);
            second = QStringLiteral("  second %1  agreed %2 %3").arg(fields(info2), fields(both), QString::fromLatin1(agreedVerdict));
        }
        const bool fault = std::strcmp(verdict, "ok") != 0 || (scans == 2 && std::strcmp(agreedVerdict, "ok") != 0);
        const bool shown = !(fresh && !firstSeed); // the fresh sets are scored, never looked at
        if (shown && (verbose || fault)) {
            std::printf("%3d %-8s %-5s %-5s %4.0f%% rot %+4.1f blur %d noise %2d jpeg %2d  want S%s T%s R%s C%s  read %s  %s%s %.0f ms\n",
                        n, layoutName(design.layout), handName(design.hand), design.darkBoard ? "dark" : "light",
                        design.boardShare * 100, design.rotation, design.blur, design.noise, design.jpegQuality,
                        qPrintable(design.scene), qPrintable(design.take), qPrintable(design.roll), qPrintable(design.camera),
                        qPrintable(fields(info)), verdict, qPrintable(second), ms);
            std::printf("      cpu %.0f ms\n", cpuMs);
            std::fflush(stdout);
        }
    }

    // A letter read wrong renames a take: wrong letters are counted apart from misses, and a letter read
    // from a display that shows none is a wrong one.
    int lettersShown = 0, lettersRight = 0, lettersMissed = 0, lettersWrong = 0, withoutLetter = 0, falseLetters = 0;
    for (int n = 0; n < letters; ++n) {
        const CameraLetterSpec design = firstSeed ? heldOutLetterStyleSpec(n, *firstSeed)
                                        : fresh   ? freshCameraLetterSpec(n)
                                        : heldOut ? heldOutCameraLetterSpec(n)
                                                  : cameraLetterSpec(n);
        const QImage picture = drawCameraLetterPicture(design);
        if (!save.isEmpty()) {
            picture.save(QDir(save).filePath(QStringLiteral("letter_%1.jpg").arg(n, 3, 10, QLatin1Char('0'))), "JPEG", 90);
        }
        if (drawOnly) {
            continue;
        }
        double ms = 0;
        const auto letter = readOnce<QString>(CameraIDDetector(), imageToUyvy(picture), ms);
        const bool shown = !design.expected.isEmpty();
        const bool right = shown ? letter == design.expected : !letter;
        const bool wrong = letter && !right;
        if (shown) {
            ++lettersShown;
            lettersRight += right;
            lettersMissed += !letter;
            lettersWrong += wrong;
        } else {
            ++withoutLetter;
            falseLetters += wrong;
        }
        if (verbose || !right) {
            std::printf("L%2d %-6s %-12s %2d px  read %-6s %s %.0f ms\n", n, handName(design.hand), qPrintable(design.shown),
                        design.pixelSize, qPrintable(orDash(letter)), right ? "ok" : wrong ? "WRONG" : "missed", ms);
            std::fflush(stdout);
        }
    }

    // Link displays: the hold is kept when the scan reads the link text, whatever else it reads. Each is
    // also read without its link text (the same display otherwise), where a hold started by mistake
    // ignores the REC that is read.
    int linkHeld = 0, linkShown = 0, recRead = 0, plainHeld = 0, plainRecRead = 0, plainRecTaken = 0;
    const int linkSeed = firstSeed ? *firstSeed : fresh ? int(kFreshSeed) : heldOut ? int(kHeldOutSeed) : 0;
    // One scan of a display as the record trigger reads it, and what was read in its top and bottom fifths.
    const auto scanDisplay = [](const QImage& picture, QStringList& edgeTexts) {
        const PixelBufferRef frame = imageToUyvy(picture);
        std::mutex mutex;
        std::condition_variable done;
        std::optional<OSDScanFindings> findings;
        TextRecognizer::shared()->recognize(frame, RecognitionRequest(RecognitionLevel::Fast, std::nullopt),
                                            [&](std::optional<QList<RecognizedText>> observations) {
                                                const OSDScanFindings read = OSDRecTrigger::readObservations(observations, *frame);
                                                std::lock_guard lock(mutex);
                                                for (const RecognizedText& line : observations.value_or(QList<RecognizedText>{})) {
                                                    if (line.boundingBox.center().y() > 0.8 || line.boundingBox.center().y() < 0.2) {
                                                        edgeTexts << QStringLiteral("%1 (%2)").arg(line.text).arg(double(line.confidence), 0, 'f', 2);
                                                    }
                                                }
                                                findings = read;
                                                done.notify_all();
                                            });
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return findings.has_value(); });
        return *findings;
    };
    for (int n = 0; n < links && !drawOnly; ++n) {
        LinkDisplaySpec design = linkDisplaySpec(n, linkSeed);
        const QImage picture = drawLinkDisplay(design);
        if (!save.isEmpty()) {
            picture.save(QDir(save).filePath(QStringLiteral("link_%1.jpg").arg(n, 3, 10, QLatin1Char('0'))), "JPEG", 90);
        }
        QStringList topTexts; // what was read in the top and bottom fifths, shown with a missed link
        const OSDScanFindings findings = scanDisplay(picture, topTexts);
        ++linkShown;
        linkHeld += findings.link;
        recRead += findings.rec;
        const bool shown = !(fresh && !firstSeed);
        if (shown && (verbose || !findings.link)) {
            std::printf("K%2d %-20s %-18s %2d px alpha %3d %s  link %s rec %s  read: %s\n", n, qPrintable(design.link),
                        qPrintable(design.family), design.pixelSize, design.bandAlpha, design.atTop ? "top" : "bottom",
                        findings.link ? "held" : "MISSED", findings.rec ? "read" : "-", qPrintable(topTexts.join(QStringLiteral(" | "))));
            std::fflush(stdout);
        }
        design.link.clear();
        QStringList plainTexts;
        const OSDScanFindings plain = scanDisplay(drawLinkDisplay(design), plainTexts);
        plainHeld += plain.link;
        plainRecRead += plain.rec;
        plainRecTaken += plain.rec && !plain.link;
        if (shown && (verbose || plain.link)) {
            std::printf("P%2d %-20s %-18s %2d px alpha %3d  link %s rec %s  read: %s\n", n, "(none)", qPrintable(design.family),
                        design.pixelSize, design.bandAlpha, plain.link ? "HELD" : "-", plain.rec ? "read" : "-",
                        qPrintable(plainTexts.join(QStringLiteral(" | "))));
            std::fflush(stdout);
        }
    }

    std::sort(times.begin(), times.end());
    const auto percent = [](int part, int whole) { return whole > 0 ? 100.0 * part / whole : 0.0; };
    std::printf("\n");
    single.print("one reading:");
    if (scans == 2) {
        agreed.print("two readings agreeing:");
    }
    std::printf("camera letters shown: %d, right: %d (%.0f %%), missed: %d, wrong: %d\n", lettersShown, lettersRight,
                percent(lettersRight, lettersShown), lettersMissed, lettersWrong);
    std::printf("displays without a camera letter: %d, letters read from them: %d\n", withoutLetter, falseLetters);
    std::printf("displays with a link text: %d, hold kept: %d, missed (a take nobody asked for): %d; REC read on %d\n",
                linkShown, linkHeld, linkShown - linkHeld, recRead);
    std::printf("the same displays without a link text: %d, hold started (REC ignored): %d; REC read on %d, taken on %d\n",
                linkShown, plainHeld, plainRecRead, plainRecTaken);
    if (!times.empty()) {
        double sum = 0;
        for (double t : times) {
            sum += t;
        }
        std::printf("time per slate: mean %.0f ms, median %.0f ms, slowest %.0f ms\n", sum / double(times.size()),
                    times[times.size() / 2], times.back());
        std::sort(cpuTimes.begin(), cpuTimes.end());
        double cpuSum = 0;
        for (double t : cpuTimes) {
            cpuSum += t;
        }
        std::printf("CPU time per slate: mean %.0f ms, median %.0f ms, most %.0f ms\n", cpuSum / double(cpuTimes.size()),
                    cpuTimes[cpuTimes.size() / 2], cpuTimes.back());
    }
    TextRecognizer::setShared(nullptr);
    return 0;
}
