// The slate reader: one accurate text recognition of the frame, then label patterns over its lines.
#include "Capture/SlateDetector.h"

#include "Platform/TextTrim.h"
#include "Vision/TextRecognizer.h"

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

// The words a slate labels its fields with, and those whose values are take numbers.
const QStringList kLabels = {QStringLiteral("SCENE"), QStringLiteral("SC"),  QStringLiteral("TAKE"),
                             QStringLiteral("TK"),    QStringLiteral("ROLL"), QStringLiteral("CAM"),
                             QStringLiteral("CAMERA")};
const QStringList kNumberLabels = {QStringLiteral("TAKE"), QStringLiteral("TK")};
const QStringList kLetterLabels = {QStringLiteral("CAM"), QStringLiteral("CAMERA")};

// A line that is a label and nothing more ("SCENE", "TAKE:", "CAM #"): its value is written elsewhere,
// below it or right of it.
const QRegularExpression kBareLabel(
    QStringLiteral("\\A(?:SCENE|SC|TAKE|TK|ROLL|CAM|CAMERA)[\\s:#]*\\z"));

// How far from a bare label its value may stand, in the label's heights: the nearest line below it
// within its column, or right of it within its row.
constexpr double kMaxValueDistance = 5.0;
// A line placed after a label by its position must be read with at least the readers' confidence, on
// the whole and in its least sure character.
constexpr float kMinValueConfidence = 0.3f;

bool isBareLabel(const QString& text) { return kBareLabel.match(text.toUpper()).hasMatch(); }

// The distance from label to a line that could hold its value, in label heights (normalised boxes,
// origin bottom-left: "below" has the smaller y); none when it stands neither below nor right of it.
std::optional<double> valueDistance(const QRectF& label, const QRectF& value)
{
    const double height = label.height();
    if (height <= 0) {
        return std::nullopt;
    }
    const bool sameColumn = value.left() < label.right() && value.right() > label.left();
    const double below = label.top() - value.bottom(); // y grows upwards: label.top() is its lower edge
    if (sameColumn && below >= -0.25 * height) {
        return std::max(0.0, below) / height;
    }
    const double middle = value.center().y();
    const bool sameRow = middle > label.top() && middle < label.bottom();
    const double right = value.left() - label.right();
    if (sameRow && right >= -0.25 * height) {
        return std::max(0.0, right) / height;
    }
    return std::nullopt;
}

// The texts in the recogniser's order, except that a bare label followed by another label is followed
// at once by its value instead: a
// board with labels side by side and values underneath ("SCENE TAKE ROLL" over "12A 3 7") reads as
// "SCENE 12A TAKE 3 ROLL 7", not with "TAKE" as the scene. A line counts as a value only when it is no
// label itself; a value already placed after a label is not repeated.
QStringList inLabelOrder(const QList<RecognizedText>& lines)
{
    std::vector<bool> placed(size_t(lines.size()), false);
    QStringList texts;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (placed[size_t(i)] || lines[i].text.isEmpty()) {
            continue;
        }
        placed[size_t(i)] = true;
        texts << lines[i].text;
        if (!isBareLabel(lines[i].text)) {
            continue;
        }
        // Only where the next line is another label: a label followed by its value reads as it is.
        qsizetype next = i + 1;
        while (next < lines.size() && (placed[size_t(next)] || lines[next].text.isEmpty())) {
            ++next;
        }
        if (next == lines.size() || !isBareLabel(lines[next].text)) {
            continue;
        }
        std::optional<qsizetype> nearest;
        double nearestDistance = kMaxValueDistance;
        for (qsizetype j = 0; j < lines.size(); ++j) {
            if (placed[size_t(j)] || lines[j].text.isEmpty() || isBareLabel(lines[j].text) ||
                !(lines[j].confidence > kMinValueConfidence) || !(lines[j].weakestCharacter > kMinValueConfidence)) {
                continue;
            }
            const auto distance = valueDistance(lines[i].boundingBox, lines[j].boundingBox);
            if (distance && *distance < nearestDistance) {
                nearest = j;
                nearestDistance = *distance;
            }
        }
        if (nearest) {
            placed[size_t(*nearest)] = true;
            texts << lines[*nearest].text;
        }
    }
    return texts;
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

std::optional<SlateInfo> agreedSlate(const SlateInfo& first, const SlateInfo& second)
{
    if (!first.scene || !first.take || first.scene != second.scene || first.take != second.take) {
        return std::nullopt;
    }
    SlateInfo agreed;
    agreed.scene = first.scene;
    agreed.take = first.take;
    agreed.camera = first.camera == second.camera ? first.camera : std::nullopt;
    agreed.roll = first.roll == second.roll ? first.roll : std::nullopt;
    return agreed;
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
    request.labels = kLabels;
    request.numberLabels = kNumberLabels;
    request.letterLabels = kLetterLabels;
    TextRecognizer::shared()->recognize(
        std::move(frame), request,
        [completion = std::move(completion)](std::optional<QList<RecognizedText>> results) {
            // Every line counts, whatever its confidence; no result list reads as an empty one.
            SlateInfo info = parse(inLabelOrder(results.value_or(QList<RecognizedText>{})));
            if (info.scene && info.take) {
                completion(std::move(info));
            } else {
                completion(std::nullopt);
            }
        });
}
