// A stepped device's scenario timeline, counted in its frames.
#include "FrameTimeline.h"

#include <algorithm>
#include <cmath>

namespace vcard {
namespace {

// Times come from JSON as decimal fractions: 0.3 s at 25 fps is 7.5 frames, 1.0 s is 25.000000000004.
// A difference this small is rounding, not a later frame.
constexpr double kFrameSlack = 1e-6;

// An event without a numeric time counts as 0, the scenario's start.
double atOf(const QJsonObject& event) { return event.value(QStringLiteral("at")).toDouble(); }

} // namespace

FrameTimeline::FrameTimeline(std::vector<QJsonObject> events, double origin, double repeatSeconds,
                             int64_t frameDuration, int64_t timeScale, Apply apply)
    : m_events(std::move(events)), m_origin(origin), m_repeat(repeatSeconds), m_frameDuration(frameDuration),
      m_timeScale(timeScale), m_apply(std::move(apply))
{
    // dueFrame and runDue rely on this order; being stable, it runs events with equal times in the
    // order they were given.
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](const QJsonObject& a, const QJsonObject& b) { return atOf(a) < atOf(b); });
}

int64_t FrameTimeline::frameAt(double seconds, int64_t frameDuration, int64_t timeScale)
{
    if (seconds <= 0 || frameDuration <= 0 || timeScale <= 0) {
        return 0;
    }
    const double frames = seconds * double(timeScale) / double(frameDuration);
    // Rounds up, so an event never lands before its time: at 25 fps, 0.3 s gives 7.5 and so frame
    // 8, while 1.0 s stays at frame 25 thanks to the slack.
    return int64_t(std::ceil(frames - kFrameSlack));
}

int64_t FrameTimeline::dueFrame(size_t index, int cycle) const
{
    // With origin 5 and repeat 10, an event at 2 s lies at -3 s in round 0 and is skipped, then at
    // 7 s in round 1.
    const double seconds = atOf(m_events[index]) + m_repeat * cycle - m_origin;
    if (seconds < 0) {
        return -1;
    }
    return frameAt(seconds, m_frameDuration, m_timeScale);
}

void FrameTimeline::runDue(int64_t frame)
{
    while (!m_events.empty()) {
        if (m_next == m_events.size()) {
            if (m_repeat <= 0) {
                return;
            }
            // The new round may begin before it is due; the position is kept, and later calls wait
            // at its first event.
            m_next = 0;
            ++m_cycle;
        }
        const int64_t due = dueFrame(m_next, m_cycle);
        if (due > frame) {
            return;
        }
        const QJsonObject& event = m_events[m_next++];
        // A due of -1 passes the test above, so an event from before the origin is stepped over
        // without being applied.
        if (due >= 0) {
            m_apply(event, m_cycle);
        }
    }
}

} // namespace vcard
