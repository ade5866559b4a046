// A scenario timeline counted in the frames of one stepped device: each event's time becomes a frame
// number at the device's rate, so the event lands on the same frame however fast the machine runs.
#pragma once

#include <QJsonObject>

#include <functional>
#include <vector>

namespace vcard {

class FrameTimeline {
public:
    // Runs one event on the device; cycle counts the rounds of a repeating timeline from 0.
    using Apply = std::function<void(const QJsonObject& event, int cycle)>;

    // events: those of the scenario that name this device, with their times in seconds from the
    // scenario's start. origin: when the device joined the timeline (0 for a device of the scenario, the
    // time of the event that added it otherwise); its first frame is frame 0 of that moment. An event
    // due before the origin never runs in the first round. repeatSeconds 0 plays the events once.
    // frameDuration / timeScale: the device's frame rate (both above 0).
    FrameTimeline(std::vector<QJsonObject> events, double origin, double repeatSeconds, int64_t frameDuration,
                  int64_t timeScale, Apply apply);

    // Runs, in time order, every event whose frame number is frame or earlier and that has not run yet.
    // Called with frame 0, 1, 2 … before each frame of the device is made.
    void runDue(int64_t frame);

    // The frame number of the first frame at or after seconds from the origin (none below 0).
    static int64_t frameAt(double seconds, int64_t frameDuration, int64_t timeScale);

private:
    // The frame number of event index in round cycle; -1 when it falls before the origin.
    int64_t dueFrame(size_t index, int cycle) const;

    std::vector<QJsonObject> m_events; // sorted by time, stable
    const double m_origin;
    const double m_repeat;
    const int64_t m_frameDuration;
    const int64_t m_timeScale;
    const Apply m_apply;
    size_t m_next = 0; // the next event of m_cycle
    int m_cycle = 0;
};

} // namespace vcard
