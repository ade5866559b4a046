// The Tesseract recogniser on pictures drawn with the machine's fonts: what it reads, where it says the
// text is, that noise stays below the readers' threshold, and how its pool hands results back.
#include "RecognizerScope.h"
#include "Vision/TesseractRecognizer.h"
#include "Vision/TextPictures.h"

#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>

using namespace TextPictures;

namespace {

constexpr float kReadThreshold = 0.3f; // the readers' confidence threshold
// Generous: a scan of a second on an idle machine took over a minute with the suite, eight busy loops
// and the machine's other work beside it, and the first scan starts an engine.
constexpr auto kScanTimeout = std::chrono::seconds(600);

struct Outcome {
    bool called = false;
    std::optional<QList<RecognizedText>> lines;
    std::string threadName;
    std::thread::id threadId;
};

// Recognises on the given recogniser and waits (bounded) for the completion. The completion owns what
// it writes to, so a completion that comes after the wait gave up touches nothing of the caller's.
Outcome recognizeAndWait(TextRecognizer& recognizer, PixelBufferRef frame, RecognitionRequest request)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        Outcome outcome;
    };
    auto shared = std::make_shared<Shared>();
    recognizer.recognize(std::move(frame), request, [shared](std::optional<QList<RecognizedText>> lines) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard lock(shared->mutex);
        shared->outcome.lines = std::move(lines);
        shared->outcome.threadName = name;
        shared->outcome.threadId = std::this_thread::get_id();
        shared->outcome.called = true;
        shared->done.notify_all();
    });
    std::unique_lock lock(shared->mutex);
    shared->done.wait_for(lock, kScanTimeout, [&] { return shared->outcome.called; });
    return shared->outcome;
}

// One pool for the tests of this file, ended (threads joined) when the tests end, while the
// application object still exists, never by a static destructor after main.
class PoolEnvironment : public ::testing::Environment {
public:
    void TearDown() override { pool.reset(); }
    static inline std::unique_ptr<TesseractRecognizer> pool;
};
const auto* const kPoolEnvironment = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

TesseractRecognizer& recognizer()
{
    if (!PoolEnvironment::pool) {
        PoolEnvironment::pool = std::make_unique<TesseractRecognizer>(1);
    }
    return *PoolEnvironment::pool;
}

std::optional<RecognizedText> lineContaining(const QList<RecognizedText>& lines, const QString& word)
{
    for (const RecognizedText& line : lines) {
        if (line.text.toUpper().contains(word)) {
            return line;
        }
    }
    return std::nullopt;
}

QString allTexts(const QList<RecognizedText>& lines)
{
    QStringList texts;
    for (const RecognizedText& line : lines) {
        texts << QStringLiteral("%1 (%2)").arg(line.text).arg(line.confidence, 0, 'f', 2);
    }
    return texts.join(QStringLiteral(" | "));
}

struct DisplayCase {
    const char* name;
    enum Background { Busy, Black, White } background;
    QString text;
    int pixelSize;
    QColor colour;
    RecognitionLevel level;
    QString expected;
};

class RenderedText : public ::testing::TestWithParam<DisplayCase> {};

} // namespace

// Display words in the lower band, each read with a confidence above the threshold and a box where
// the word was drawn (its middle in the lowest 22 % of the picture).
TEST_P(RenderedText, ReadsWordWhereItWasDrawn)
{
    const DisplayCase& c = GetParam();
    const QSize size(1920, 1080);
    QImage image = c.background == DisplayCase::Busy    ? busyBackground(size, 5)
                   : c.background == DisplayCase::Black ? plainBackground(size, Qt::black)
                                                        : plainBackground(size, QColor(235, 235, 230));
    const QPoint at(300, 1080 - 2 * c.pixelSize);
    drawLabels(image, {{c.text, at, c.pixelSize, c.colour, QStringLiteral("DejaVu Sans"), true}});
    RecognitionRequest request;
    request.level = c.level;
    const Outcome outcome = recognizeAndWait(recognizer(), imageToUyvy(image), request);
    ASSERT_TRUE(outcome.called);
    ASSERT_TRUE(outcome.lines.has_value());
    const auto line = lineContaining(*outcome.lines, c.expected);
    ASSERT_TRUE(line.has_value()) << "read: " << qPrintable(allTexts(*outcome.lines));
    EXPECT_GT(line->confidence, kReadThreshold);
    EXPECT_LT(line->boundingBox.center().y(), 0.22);
    EXPECT_NEAR(line->boundingBox.left(), 300.0 / 1920.0, 0.03);
}

INSTANTIATE_TEST_SUITE_P(
    Displays, RenderedText,
    ::testing::Values(
        DisplayCase{"RedRecOnBusy24", DisplayCase::Busy, QStringLiteral("REC"), 24, QColor(230, 30, 30),
                    RecognitionLevel::Fast, QStringLiteral("REC")},
        DisplayCase{"WhiteFpsOnBusy32", DisplayCase::Busy, QStringLiteral("24FPS"), 32, Qt::white,
                    RecognitionLevel::Fast, QStringLiteral("24FPS")},
        DisplayCase{"GreenStbyOnBusy44", DisplayCase::Busy, QStringLiteral("STBY"), 44, QColor(40, 240, 40),
                    RecognitionLevel::Fast, QStringLiteral("STBY")},
        DisplayCase{"WhiteOnBlack60", DisplayCase::Black, QStringLiteral("PLAY"), 60, Qt::white,
                    RecognitionLevel::Fast, QStringLiteral("PLAY")},
        DisplayCase{"DarkOnLight40Fast", DisplayCase::White, QStringLiteral("STANDBY"), 40, QColor(20, 20, 20),
                    RecognitionLevel::Fast, QStringLiteral("STANDBY")},
        DisplayCase{"DarkOnLight48Accurate", DisplayCase::White, QStringLiteral("TAKE 14"), 48,
                    QColor(20, 20, 20), RecognitionLevel::Accurate, QStringLiteral("TAKE 14")},
        DisplayCase{"LightOnDark56Accurate", DisplayCase::Black, QStringLiteral("SCENE 27"), 56, Qt::white,
                    RecognitionLevel::Accurate, QStringLiteral("SCENE 27")}),
    [](const auto& info) { return std::string(info.param.name); });

// Link-status texts are read anywhere in the picture at the fast level, not only in the lower band.
TEST(TextRecognizer, FastLevelReadsLinkStatusAnywhere)
{
    struct Case {
        QString text;
        QPoint at;
    } cases[] = {
        {QStringLiteral("5.8GHZ"), {1500, 60}},
        {QStringLiteral("LINK OK"), {800, 500}},
        {QStringLiteral("LINK OK"), {100, 1020}},
    };
    for (const Case& c : cases) {
        QImage image = busyBackground(QSize(1920, 1080), 9);
        drawLabels(image, {{c.text, c.at, 36, Qt::white, QStringLiteral("DejaVu Sans"), true}});
        RecognitionRequest request;
        request.level = RecognitionLevel::Fast;
        const Outcome outcome = recognizeAndWait(recognizer(), imageToUyvy(image), request);
        ASSERT_TRUE(outcome.called);
        ASSERT_TRUE(outcome.lines.has_value());
        const auto line = lineContaining(*outcome.lines, c.text);
        ASSERT_TRUE(line.has_value()) << qPrintable(c.text) << " read: " << qPrintable(allTexts(*outcome.lines));
        EXPECT_GT(line->confidence, kReadThreshold);
        EXPECT_NEAR(line->boundingBox.left(), c.at.x() / 1920.0, 0.03);
    }
}

// A busy picture without text: whatever the layout analysis takes for words stays at or below the
// threshold, at both levels (this is what the confidence mapping was set on).
TEST(TextRecognizer, NoiseStaysAtOrBelowThreshold)
{
    for (quint32 seed : {11u, 12u, 13u, 14u, 15u}) {
        const PixelBufferRef frame = imageToUyvy(busyBackground(QSize(1920, 1080), seed));
        for (RecognitionLevel level : {RecognitionLevel::Fast, RecognitionLevel::Accurate}) {
            RecognitionRequest request;
            request.level = level;
            const Outcome outcome = recognizeAndWait(recognizer(), frame, request);
            ASSERT_TRUE(outcome.called);
            ASSERT_TRUE(outcome.lines.has_value());
            for (const RecognizedText& line : *outcome.lines) {
                EXPECT_LE(line.confidence, kReadThreshold) << "seed " << seed << ": " << qPrintable(line.text);
            }
        }
    }
}

// Only the region is read, and boxes come back in whole-picture coordinates (origin bottom-left).
TEST(TextRecognizer, RegionOfInterestLimitsReadingAndKeepsPictureCoordinates)
{
    QImage image = plainBackground(QSize(1920, 1080), Qt::black);
    drawLabels(image, {{QStringLiteral("LEFT 001"), {100, 980}, 48, Qt::white},
                       {QStringLiteral("RIGHT 002"), {1400, 980}, 48, Qt::white},
                       {QStringLiteral("ABOVE 003"), {100, 100}, 48, Qt::white}});
    RecognitionRequest request;
    request.level = RecognitionLevel::Accurate;
    request.regionOfInterest = QRectF(0.0, 0.0, 0.55, 0.15);
    const Outcome outcome = recognizeAndWait(recognizer(), imageToUyvy(image), request);
    ASSERT_TRUE(outcome.called);
    ASSERT_TRUE(outcome.lines.has_value());
    const auto left = lineContaining(*outcome.lines, QStringLiteral("LEFT"));
    ASSERT_TRUE(left.has_value()) << qPrintable(allTexts(*outcome.lines));
    EXPECT_NEAR(left->boundingBox.left(), 100.0 / 1920.0, 0.01);
    EXPECT_NEAR(left->boundingBox.center().y(), 1.0 - (980.0 + 28.0) / 1080.0, 0.03);
    EXPECT_FALSE(lineContaining(*outcome.lines, QStringLiteral("RIGHT")));
    EXPECT_FALSE(lineContaining(*outcome.lines, QStringLiteral("ABOVE")));
}

TEST(TextRecognizer, CompletesOnNamedPoolThreadNeverTheCaller)
{
    const Outcome outcome =
        recognizeAndWait(recognizer(), imageToUyvy(plainBackground(QSize(640, 360), Qt::black)), {});
    ASSERT_TRUE(outcome.called);
    EXPECT_TRUE(outcome.lines.has_value());
    EXPECT_NE(outcome.threadId, std::this_thread::get_id());
    EXPECT_EQ(outcome.threadName.rfind("ocr/", 0), 0u) << outcome.threadName;
}

TEST(TextRecognizer, EmptyFrameFailsOffTheCallersThread)
{
    const Outcome outcome = recognizeAndWait(recognizer(), PixelBufferRef(), {});
    ASSERT_TRUE(outcome.called);
    EXPECT_FALSE(outcome.lines.has_value());
    EXPECT_NE(outcome.threadId, std::this_thread::get_id());
}

// With one thread and room for one waiting request, a burst of five cannot all be taken: the refused
// ones fail (none), every completion runs exactly once, and the caller never waits for a thread.
TEST(TextRecognizer, FullQueueFailsRequestsInsteadOfBlocking)
{
    TesseractRecognizer small(1, 1);
    const PixelBufferRef frame = imageToUyvy(busyBackground(QSize(1920, 1080), 3));
    constexpr int kRequests = 5;
    struct Counts {
        std::mutex mutex;
        std::condition_variable done;
        int calls = 0;
        int failed = 0;
    };
    auto counts = std::make_shared<Counts>();
    RecognitionRequest request;
    request.level = RecognitionLevel::Accurate;
    for (int i = 0; i < kRequests; ++i) {
        small.recognize(frame, request, [counts](std::optional<QList<RecognizedText>> lines) {
            std::lock_guard lock(counts->mutex);
            ++counts->calls;
            counts->failed += lines ? 0 : 1;
            counts->done.notify_all();
        });
    }
    std::unique_lock lock(counts->mutex);
    ASSERT_TRUE(counts->done.wait_for(lock, kScanTimeout, [&] { return counts->calls == kRequests; }));
    EXPECT_GE(counts->failed, kRequests - 2); // at most one running and one waiting were taken
    EXPECT_LT(counts->failed, kRequests);
}

TEST(TextRecognizer, SharedDefaultIsTesseractPool)
{
    RecognizerScope scope; // this test's pool ends with it, not at exit
    const auto shared = TextRecognizer::shared();
    auto* pool = dynamic_cast<TesseractRecognizer*>(shared.get());
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->threadCount(), TesseractRecognizer::defaultThreadCount());
}

// The pool's size comes from TAKEKEEPER_OCR_THREADS when it holds a count, else from the cores.
TEST(TextRecognizer, ThreadCountFromEnvironment)
{
    const QByteArray saved = qgetenv("TAKEKEEPER_OCR_THREADS");
    const bool wasSet = qEnvironmentVariableIsSet("TAKEKEEPER_OCR_THREADS");
    struct Case {
        const char* value;
        int expected; // 0: the cores' default
    } cases[] = {{"3", 3}, {"1", 1}, {"0", 0}, {"-2", 0}, {"two", 0}, {"4x", 0}, {"", 0}};
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int fromCores = std::max(TesseractRecognizer::kMinThreads, cores / 2);
    for (const Case& c : cases) {
        qputenv("TAKEKEEPER_OCR_THREADS", c.value);
        EXPECT_EQ(TesseractRecognizer::defaultThreadCount(), c.expected ? c.expected : fromCores) << c.value;
    }
    if (wasSet) {
        qputenv("TAKEKEEPER_OCR_THREADS", saved);
    } else {
        qunsetenv("TAKEKEEPER_OCR_THREADS");
    }
}

// Dropping a pool while it reads and while requests wait ends it promptly: the scan in progress is
// cancelled, every completion runs exactly once (the waiting ones with none), the threads are joined.
TEST(TextRecognizer, DestructionCompletesEveryRequestOnce)
{
    constexpr int kRequests = 6;
    struct Counts {
        std::mutex mutex;
        int calls = 0;
    };
    auto counts = std::make_shared<Counts>();
    const PixelBufferRef frame = imageToUyvy(busyBackground(QSize(1920, 1080), 7));
    {
        TesseractRecognizer pool(2);
        for (int i = 0; i < kRequests; ++i) {
            pool.recognize(frame, {}, [counts](std::optional<QList<RecognizedText>>) {
                std::lock_guard lock(counts->mutex);
                ++counts->calls;
            });
        }
    } // joins: every completion has run when the destructor returns
    std::lock_guard lock(counts->mutex);
    EXPECT_EQ(counts->calls, kRequests);
}
