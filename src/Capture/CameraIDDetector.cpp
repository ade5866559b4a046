// The camera-letter reader: one accurate recognition of the lower-left corner, then the letter rules.
#include "Capture/CameraIDDetector.h"

#include "Platform/TextTrim.h"
#include "Vision/TextRecognizer.h"

#include <algorithm>

namespace {

// One or two characters, each an upper-case letter.
bool isLetterCode(const QString& text)
{
    if (text.isEmpty() || text.size() > 2) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isLetter() && c.isUpper(); });
}

std::optional<QString> letterOf(const QString& text)
{
    if (isLetterCode(text)) {
        return text; // "B"
    }
    const qsizetype underscore = text.indexOf(u'_');
    if (underscore >= 0 && isLetterCode(text.left(underscore))) {
        return text.left(underscore); // "A_001"
    }
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() >= 2 && isLetterCode(parts[0]) &&
        std::all_of(parts[1].begin(), parts[1].end(), [](QChar c) { return c.isNumber(); })) {
        return parts[0]; // "A 001"
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> CameraIDDetector::letterFrom(QList<RecognizedText> lines)
{
    std::stable_sort(lines.begin(), lines.end(), [](const RecognizedText& a, const RecognizedText& b) {
        return a.boundingBox.left() < b.boundingBox.left();
    });
    for (const RecognizedText& line : lines) {
        if (line.text.isEmpty() || !(line.confidence > kMinConfidence)) {
            continue;
        }
        if (auto letter = letterOf(trimSpacesAndTabs(line.text))) {
            // The letter decides; an unsure one is reported as nothing rather than risk a wrong name.
            return line.weakestCharacter > kSureCharacter ? letter : std::nullopt;
        }
    }
    return std::nullopt;
}

void CameraIDDetector::detect(PixelBufferRef frame, Completion completion) const
{
    RecognitionRequest request;
    request.level = RecognitionLevel::Accurate;
    request.regionOfInterest = kRegion;
    TextRecognizer::shared()->recognize(
        std::move(frame), request,
        [completion = std::move(completion)](std::optional<QList<RecognizedText>> results) {
            completion(results ? letterFrom(std::move(*results)) : std::nullopt);
        });
}
