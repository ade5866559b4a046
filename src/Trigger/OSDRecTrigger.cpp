// On-screen-display REC recognition: sampling, reading the recogniser's lines, and applying the findings.
#include "Trigger/OSDRecTrigger.h"

#include "Platform/SerialQueue.h"
#include "Vision/AreaAverage.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kColourInsetPixels = 2.0;
constexpr float kMinSaturation = 0.2f; // (max - min) / max above it counts as coloured
constexpr float kMinBrightness = 0.05f;

bool containsWord(const QStringList& words, const char* word)
{
    return words.contains(QLatin1String(word));
}
} // namespace

std::shared_ptr<OSDRecTrigger> OSDRecTrigger::create(std::shared_ptr<SerialQueue> resultQueue)
{
    return std::make_shared<OSDRecTrigger>(Key{}, std::move(resultQueue));
}

OSDRecTrigger::OSDRecTrigger(Key, std::shared_ptr<SerialQueue> resultQueue)
    : m_resultQueue(std::move(resultQueue))
{
}

TriggerState OSDRecTrigger::evaluate(const std::optional<Timecode>&, std::optional<uint32_t>, const DLAncPackets&)
{
    return m_state;
}

void OSDRecTrigger::didReceiveFrame(const PixelBufferRef& frame)
{
    ++m_frameCount;
    if (m_frameCount % kScanEveryFrames != 0 || m_scanning || !frame) {
        return;
    }
    m_scanning = true;
    // The completion runs on a recognition pool thread: it holds the trigger weakly and touches it only
    // in the block it queues on the result queue, so a trigger replaced meanwhile is never revived there.
    std::weak_ptr<OSDRecTrigger> weakSelf = weak_from_this();
    std::shared_ptr<SerialQueue> queue = m_resultQueue;
    const RecognitionRequest request{RecognitionLevel::Fast, std::nullopt};
    TextRecognizer::shared()->recognize(
        frame, request, [weakSelf, queue, frame](std::optional<QList<RecognizedText>> observations) {
            const OSDScanFindings findings = readObservations(observations, *frame);
            if (!queue) {
                return;
            }
            queue->async([weakSelf, findings] {
                if (auto self = weakSelf.lock()) {
                    self->apply(findings);
                }
            });
        });
}

OSDScanFindings OSDRecTrigger::readObservations(const std::optional<QList<RecognizedText>>& observations,
                                                const PixelBuffer& frame)
{
    OSDScanFindings findings;
    if (!observations) {
        return findings;
    }
    findings.hasResults = true;
    findings.isEmpty = observations->isEmpty();
    for (const RecognizedText& observation : *observations) {
        // Confidences are floats: exactly 0.3f is not above the threshold.
        if (observation.text.isEmpty() || !(observation.confidence > kMinConfidence)) {
            continue;
        }
        const QString text = observation.text.toUpper();
        if (isLinkStatusText(text)) {
            findings.link = true;
            continue;
        }
        const QRectF& box = observation.boundingBox;
        if (!(box.y() + box.height() / 2.0 < kLowerBand)) {
            continue;
        }
        const QStringList w = words(text);
        if (containsWord(w, "REC") || containsWord(w, "RECORDING")) {
            findings.rec = true;
        }
        if (containsWord(w, "STANDBY")
            || std::any_of(w.begin(), w.end(), [](const QString& word) { return word.startsWith("STBY"); })) {
            findings.standby = true;
        }
        if (containsWord(w, "PLAY")) {
            findings.play = true;
        }
        if (text.contains(QLatin1String("FPS"))) {
            findings.fpsColored = isFpsColorNonWhite(frame, box);
        }
    }
    return findings;
}

void OSDRecTrigger::apply(const OSDScanFindings& findings)
{
    if (!findings.hasResults) {
        // Recognition failed: nothing changes.
    } else if (findings.isEmpty) {
        if (m_linkHoldScans > 0) {
            --m_linkHoldScans;
            m_recCount = 0;
        }
    } else {
        if (findings.fpsColored) {
            m_fpsOvercrank = *findings.fpsColored;
        }
        if (findings.link) {
            m_linkHoldScans = kLinkHoldScans;
            holdStep(findings);
        } else if (m_linkHoldScans > 0) {
            --m_linkHoldScans;
            holdStep(findings);
        } else if (findings.rec || (findings.play && m_fpsOvercrank)) {
            ++m_recCount;
            m_stbyCount = 0;
            if (m_recCount == 1) {
                m_lastTriggerWasPlay = !findings.rec;
                m_state = TriggerState::Recording;
            }
        } else if (findings.standby) {
            m_recCount = 0;
            countStandby();
        }
    }
    m_scanning = false;
}

void OSDRecTrigger::holdStep(const OSDScanFindings& findings)
{
    m_recCount = 0;
    if (findings.standby) {
        countStandby();
    }
}

void OSDRecTrigger::countStandby()
{
    ++m_stbyCount;
    if (m_stbyCount >= kStandbyScansToStop) {
        m_state = TriggerState::Stopped;
    }
}

QStringList OSDRecTrigger::words(const QString& text)
{
    QStringList result;
    QString current;
    // Walk code points, not UTF-16 units, so letters outside the basic plane stay letters.
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isLetter(c)) {
            current += QString::fromUcs4(&c, 1);
        } else if (!current.isEmpty()) {
            result.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty()) {
        result.append(current);
    }
    return result;
}

bool OSDRecTrigger::isLinkStatusText(const QString& upperText)
{
    // Unicode digits and spaces, as the camera's display may use full-width forms. One per thread:
    // scans of several channels read at once on the recognition pool.
    static thread_local const QRegularExpression radioBand(QStringLiteral("\\d\\s*(MH[Z2]|GH[Z2])"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    if (upperText.contains(QLatin1String("LINK")) || upperText.contains(QLatin1String("RECEIV"))
        || upperText.contains(QLatin1String("SIGNAL"))) {
        return true;
    }
    const QStringList w = words(upperText);
    if (containsWord(w, "POOR") || containsWord(w, "SEARCHING") || containsWord(w, "PAIRING")) {
        return true;
    }
    if (radioBand.match(upperText).hasMatch()) {
        return true;
    }
    return containsWord(w, "MHZ") || containsWord(w, "GHZ");
}

bool OSDRecTrigger::isFpsColorNonWhite(const PixelBuffer& frame, const QRectF& bbox)
{
    const double width = frame.width();
    const double height = frame.height();
    // The box in pixels, inset by 2 on every side, then widened to whole pixels.
    const double left = bbox.x() * width + kColourInsetPixels;
    const double bottom = bbox.y() * height + kColourInsetPixels;
    const double right = (bbox.x() + bbox.width()) * width - kColourInsetPixels;
    const double top = (bbox.y() + bbox.height()) * height - kColourInsetPixels;
    if (!(right > left) || !(top > bottom)) {
        return false;
    }
    const double x0 = std::floor(left), y0 = std::floor(bottom);
    const double x1 = std::ceil(right), y1 = std::ceil(top);
    // A box far outside the picture would not fit an int; it has nothing to average anyway.
    constexpr double kLimit = 1 << 30;
    if (std::abs(x0) > kLimit || std::abs(y0) > kLimit || std::abs(x1) > kLimit || std::abs(y1) > kLimit) {
        return false;
    }
    const QRect rect(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
    const std::optional<RgbAverage> average = areaAverage(frame, rect);
    if (!average) {
        return false;
    }
    // The average is read as 8-bit components, as a rendered average pixel would be.
    auto byte = [](float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; };
    const float r = byte(average->r), g = byte(average->g), b = byte(average->b);
    const float maxC = std::max({r, g, b});
    const float minC = std::min({r, g, b});
    if (!(maxC > kMinBrightness)) {
        return false;
    }
    return (maxC - minC) / maxC > kMinSaturation;
}
