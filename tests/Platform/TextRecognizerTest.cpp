// The Tesseract recogniser on pictures drawn with the machine's fonts: what it reads, where it says the
// text is, that noise stays below the readers' threshold, and how its pool hands results back.
#include "Platform/TesseractRecognizer.h"
#include "Platform/TextPictures.h"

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

struct Outcome {
    bool called = false;
    std::optional<QList<RecognizedText>> lines;
    std::string threadName;
    std::thread::id threadId;
};

// Recognises on the given recogniser and waits (bounded) for the completion.
Outcome recognizeAndWait(TextRecognizer& recognizer, PixelBufferRef frame, RecognitionRequest request)
{
    std::mutex mutex;
    std::condition_variable done;
    Outcome outcome;
    recognizer.recognize(std::move(frame), request, [&](std::optional<QList<RecognizedText>> lines) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard lock(mutex);
        outcome.lines = std::move(lines);
        outcome.threadName = name;
        outcome.threadId = std::this_thread::get_id();
        outcome.called = true;
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    done.wait_for(lock, std::chrono::seconds(20), [&] { return outcome.called; });
    return outcome;
}

TesseractRecognizer& recognizer()
{
    static TesseractRecognizer instance(2);
    return instance;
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
    std::mutex mutex;
    std::condition_variable done;
    int calls = 0;
    int failed = 0;
    RecognitionRequest request;
    request.level = RecognitionLevel::Accurate;
    for (int i = 0; i < kRequests; ++i) {
        small.recognize(frame, request, [&](std::optional<QList<RecognizedText>> lines) {
            std::lock_guard lock(mutex);
            ++calls;
            failed += lines ? 0 : 1;
            done.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(30), [&] { return calls == kRequests; }));
    EXPECT_GE(failed, kRequests - 2); // at most one running and one waiting were taken
    EXPECT_LT(failed, kRequests);
}

TEST(TextRecognizer, SharedDefaultIsTesseractPool)
{
    TextRecognizer::setShared(nullptr);
    auto shared = TextRecognizer::shared();
    auto* pool = dynamic_cast<TesseractRecognizer*>(shared.get());
    ASSERT_NE(pool, nullptr);
    EXPECT_GE(pool->threadCount(), TesseractRecognizer::kMinThreads);
}
