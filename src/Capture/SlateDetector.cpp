// The slate reader: one accurate text recognition of the frame, then label patterns over its lines.
#include "Capture/SlateDetector.h"

#include "Platform/TextRecognizer.h"

#include <QRegularExpression>

namespace {

// Each field takes the first of its patterns that yields a value. \b keeps a label from starting inside
// a word ("DISC 2" is no scene "2"); the camera letter must not run on into more letters or digits, or
// "CAMERA 1" would read as CAM followed by the E of ERA.
const QRegularExpression kScenePatterns[] = {
    QRegularExpression(QStringLiteral("\\bSCENE[\\s:#]*([A-Z0-9]+)")),
    QRegularExpression(QStringLiteral("\\bSC[\\s:#]+([A-Z0-9]+)")),
};
const QRegularExpression kTakePatterns[] = {
    QRegularExpression(QStringLiteral("\\bTAKE[\\s:#]*([0-9]+)")),
    QRegularExpression(QStringLiteral("\\bTK[\\s:#]+([0-9]+)")),
};
const QRegularExpression kCameraPatterns[] = {
    QRegularExpression(QStringLiteral("\\bCAM(?:ERA)?[\\s:#]*([A-Z])(?![A-Z0-9])")),
    QRegularExpression(QStringLiteral("\\bCAMERA[\\s:#]*([A-Z])(?![A-Z0-9])")),
};
const QRegularExpression kRollPatterns[] = {
    QRegularExpression(QStringLiteral("\\bROLL[\\s:#]*([A-Z0-9]+)")),
};

// Trims spaces and tabs only, as the value's rule says (line feeds are not trimmed).
QString trimSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin])) {
        ++begin;
    }
    while (end > begin && blank(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

template <size_t N>
std::optional<QString> firstValue(const QRegularExpression (&patterns)[N], const QString& text)
{
    for (const QRegularExpression& pattern : patterns) {
        const QRegularExpressionMatch match = pattern.match(text);
        if (!match.hasMatch() || !match.hasCaptured(1)) {
            continue;
        }
        const QString value = trimSpacesAndTabs(match.captured(1));
        if (!value.isEmpty()) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

QString SlateInfo::summaryText() const
{
    QStringList parts;
    if (scene) {
        parts << QStringLiteral("S") + *scene;
    }
    if (take) {
        parts << QStringLiteral("T") + *take;
    }
    if (camera) {
        parts << QStringLiteral("CAM ") + *camera;
    }
    if (parts.isEmpty()) {
        return QStringLiteral("슬레이트 감지됨");
    }
    return parts.join(QStringLiteral(" · "));
}

SlateInfo SlateDetector::parse(const QStringList& lines)
{
    // A label and its value may stand on two lines: the line feed counts as white space.
    const QString text = lines.join(u'\n').toUpper();
    SlateInfo info;
    info.scene = firstValue(kScenePatterns, text);
    info.take = firstValue(kTakePatterns, text);
    info.camera = firstValue(kCameraPatterns, text);
    info.roll = firstValue(kRollPatterns, text);
    return info;
}

void SlateDetector::detect(PixelBufferRef frame, Completion completion) const
{
    RecognitionRequest request;
    request.level = RecognitionLevel::Accurate;
    TextRecognizer::shared()->recognize(
        std::move(frame), request,
        [completion = std::move(completion)](std::optional<QList<RecognizedText>> results) {
            // Every line counts, whatever its confidence; no result list reads as an empty one.
            QStringList texts;
            for (const RecognizedText& line : results.value_or(QList<RecognizedText>{})) {
                if (!line.text.isEmpty()) {
                    texts << line.text;
                }
            }
            SlateInfo info = parse(texts);
            if (info.scene && info.take) {
                completion(std::move(info));
            } else {
                completion(std::nullopt);
            }
        });
}
