// The session's naming operations: which channels a naming edit reaches, stepping the cut and the scene,
// applying a quick-naming line, and the summary of the new naming in the status message.
#include "App/CaptureSession.h"

#include "App/QuickNaming.h"
#include "Capture/CaptureChannel.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

const QString kAllCameras = QStringLiteral("모든 카메라");
const QString kSummarySeparator = QStringLiteral(" \u00B7 ");
const QString kEmptyValue = QStringLiteral("\u2014"); // em dash

// A number in decimal, left-padded with zeros to width digits.
QString padded(qint64 number, qsizetype width)
{
    return QStringLiteral("%1").arg(number, int(width), 10, QLatin1Char('0'));
}

// Whole ASCII decimal text within the signed 64-bit range.
std::optional<qint64> decimal(QStringView text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QByteArray ascii;
    ascii.reserve(text.size());
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        ascii.append(char(c.unicode()));
    }
    qint64 value = 0;
    const auto [rest, error] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
    if (error != std::errc() || rest != ascii.constData() + ascii.size()) {
        return std::nullopt;
    }
    return value;
}

// The numeric characters of Unicode's number categories (ASCII and other decimal digits, letter numbers
// such as Roman numerals, fractions and circled numbers) as counted by their code points.
struct NumericRun {
    qsizetype units = 0;      // UTF-16 units of the run at the start of the text
    qsizetype characters = 0; // its code points
};

NumericRun leadingNumericRun(const QString& text)
{
    NumericRun run;
    while (run.units < text.size()) {
        char32_t c = text.at(run.units).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && run.units + 1 < text.size() && text.at(run.units + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(run.units), text.at(run.units + 1));
            width = 2;
        }
        if (!QChar::isNumber(c)) {
            break;
        }
        run.units += width;
        ++run.characters;
    }
    return run;
}

} // namespace

QList<std::shared_ptr<CaptureChannel>> CaptureSession::namingTargets() const
{
    if (!m_isGlobalNaming && m_focusedChannelID) {
        if (auto focused = channel(*m_focusedChannelID)) {
            return {focused};
        }
    }
    return m_channels;
}

QString CaptureSession::namingTargetLabel() const
{
    const auto targets = namingTargets();
    if (targets.size() == 1 && m_channels.size() >= 2) {
        const CaptureChannel& target = *targets.first();
        const QString name = target.cameraName();
        return QStringLiteral("CAM ") + (name.isEmpty() ? QString::number(target.index + 1) : name);
    }
    return kAllCameras;
}

void CaptureSession::stepCut(qint64 step)
{
    for (const auto& target : namingTargets()) {
        target->setCut(stepNumber(target->cut(), step)); // written and saved also when unchanged
    }
    namingChanged();
}

void CaptureSession::stepScene(qint64 step)
{
    for (const auto& target : namingTargets()) {
        const QString before = target->scene();
        target->setScene(stepNumber(before, step));
        if (target->scene() != before) {
            // A new scene starts again at cut 1, in the width the cut had (005 gives 001).
            target->setCut(keepWidth(QStringLiteral("1"), target->cut()));
        }
    }
    namingChanged();
}

void CaptureSession::applyQuickNaming(const QuickNaming& naming)
{
    for (const auto& target : namingTargets()) {
        if (naming.season) {
            target->setSeason(keepWidth(*naming.season, target->season()));
        }
        if (naming.episode) {
            target->setEpisode(keepWidth(*naming.episode, target->episode()));
        }
        if (naming.scene) {
            target->setScene(keepWidth(*naming.scene, target->scene())); // the cut stays
        }
        if (naming.cut) {
            target->setCut(keepWidth(*naming.cut, target->cut()));
        }
        if (naming.take) {
            // After the fields, so that the number belongs to the new naming. The counters are int for
            // now: a take beyond their range is held at the largest one they keep.
            const qint64 take = std::min<qint64>(*naming.take, std::numeric_limits<int>::max());
            setNextTakeNumber(int(take), *target);
        }
    }
    namingChanged();
}

QString CaptureSession::namingSummary(CaptureChannel& channel) const
{
    QStringList parts;
    if (!channel.season().isEmpty()) {
        parts.append(QStringLiteral("SE") + channel.season());
    }
    if (!channel.episode().isEmpty()) {
        parts.append(QStringLiteral("EP") + channel.episode());
    }
    parts.append(QStringLiteral("S") + (channel.scene().isEmpty() ? kEmptyValue : channel.scene()));
    parts.append(QStringLiteral("C") + (channel.cut().isEmpty() ? kEmptyValue : channel.cut()));
    parts.append(QStringLiteral("T") + padded(nextTakeNumber(channel), 2));
    return parts.join(kSummarySeparator);
}

void CaptureSession::namingChanged()
{
    setNamingRevision(m_namingRevision + 1); // also with no channel
    const auto targets = namingTargets();
    if (targets.isEmpty()) {
        return;
    }
    setMessage(namingSummary(*targets.first()) + QStringLiteral("  (") + namingTargetLabel() + QStringLiteral(")"));
}

QString CaptureSession::stepNumber(const QString& value, qint64 step)
{
    const NumericRun run = leadingNumericRun(value);
    const std::optional<qint64> number = decimal(QStringView(value).left(run.units));
    if (!number) {
        // No leading number, one in other digits than ASCII, or one beyond the 64-bit range.
        return value.isEmpty() && step > 0 ? QStringLiteral("1") : value;
    }
    qint64 n = *number;
    const bool hasSuffix = run.units < value.size();
    if (!hasSuffix || step >= 0) {
        qint64 stepped = 0;
        if (__builtin_add_overflow(n, step, &stepped)) {
            return value; // past the largest 64-bit number: left as it is
        }
        n = std::max<qint64>(stepped, 1);
    } // a value with a letter stepped down keeps its number and only drops the letter
    const qsizetype width = std::max(run.characters, QString::number(n).size());
    return padded(n, width);
}

QString CaptureSession::keepWidth(const QString& value, const QString& like)
{
    const std::optional<qint64> number = decimal(value);
    if (!number || like.isEmpty()) {
        return value;
    }
    const NumericRun run = leadingNumericRun(like);
    if (run.units != like.size() || value.size() >= run.characters) {
        return value; // like holds a letter, or value is at least as wide
    }
    return padded(*number, run.characters);
}
