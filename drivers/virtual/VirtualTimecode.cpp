// The camera's timecode, counted and written.
#include "VirtualTimecode.h"

#include <QRegularExpression>

namespace vcard {

using namespace CardSDK;

int64_t timecodeToFrames(const QString& text, int fps, bool dropFrame)
{
    static const QRegularExpression pattern(QStringLiteral("\\A(\\d\\d):(\\d\\d):(\\d\\d)[:;](\\d\\d)\\z"));
    const auto match = pattern.match(text);
    if (!match.hasMatch() || fps <= 0) {
        return 0;
    }
    const int64_t h = match.captured(1).toInt(), m = match.captured(2).toInt(), s = match.captured(3).toInt(),
                  f = match.captured(4).toInt();
    int64_t frames = ((h * 60 + m) * 60 + s) * fps + f;
    if (dropFrame && fps % 30 == 0) {
        // Drop-frame skips numbers, not pictures: fps/15 of them in each minute not divisible by
        // ten. At 30 fps 01:00:00;00 is 108000 - 2 * (60 - 6) = 107892.
        const int64_t minutes = h * 60 + m;
        frames -= (fps / 15) * (minutes - minutes / 10);
    }
    return frames;
}

TimecodeValue framesToTimecode(int64_t frames, int fps, bool dropFrame)
{
    TimecodeValue value;
    if (fps <= 0) {
        return value;
    }
    const bool drop = dropFrame && fps % 30 == 0;
    if (drop) {
        // Put the skipped numbers back: fps/15 at the start of every minute but each tenth.
        const int64_t skip = fps / 15;
        // At 30 fps ten minutes hold 17982 frames and a dropping minute 1798. Frame 1799 gains
        // nothing and reads 00:00:59;29; frame 1800 gains 2 and reads 00:01:00;02. Frame 17982
        // gains 18 and reads 00:10:00;00.
        const int64_t perTenMinutes = int64_t(fps) * 600 - skip * 9;
        const int64_t perMinute = int64_t(fps) * 60 - skip;
        const int64_t tens = frames / perTenMinutes;
        const int64_t rest = frames % perTenMinutes;
        frames += skip * 9 * tens + (rest > skip ? skip * ((rest - skip) / perMinute) : 0);
    }
    // Wrapped after the skipped numbers are back, since only then does a day have fps * 86400
    // numbers. At 30 fps drop-frame, frame 2589408 becomes 2592000 and wraps to 00:00:00;00.
    frames %= int64_t(fps) * 86400;
    value.frames = uint8_t(frames % fps);
    const int64_t totalSeconds = frames / fps;
    value.seconds = uint8_t(totalSeconds % 60);
    value.minutes = uint8_t(totalSeconds / 60 % 60);
    value.hours = uint8_t(totalSeconds / 3600 % 24);
    if (drop) {
        // Set only where numbers were really skipped, so a drop-frame request at 25 fps gives a
        // plain timecode, which timecodeText writes with ':'.
        value.flags |= kTimecodeFlagDropFrame;
    }
    return value;
}

QString timecodeText(const TimecodeValue& tc)
{
    const QChar separator = (tc.flags & kTimecodeFlagDropFrame) ? QLatin1Char(';') : QLatin1Char(':');
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(tc.hours, 2, 10, QLatin1Char('0'))
        .arg(tc.minutes, 2, 10, QLatin1Char('0'))
        .arg(tc.seconds, 2, 10, QLatin1Char('0'))
        .arg(separator)
        .arg(tc.frames, 2, 10, QLatin1Char('0'));
}

} // namespace vcard
