// A scenario read whole: the devices it starts with, the driver version it sets, and its timeline of
// camera events, checked before anything of it runs, and split between the wall clock and the frames of
// stepped devices.
#pragma once

#include "InputDescription.h"

#include <QJsonArray>
#include <QJsonObject>

#include <map>
#include <optional>
#include <vector>

namespace vcard {

struct Scenario {
    bool setsVersion = false;
    std::optional<QString> version; // none: the driver reports no version
    std::vector<InputDescription> devices;
    QJsonArray timeline; // every event checked: its kind, its time, the device it names, its mode or description
    double repeatEvery = 0; // seconds; 0 plays the timeline once
};

// The events of one stepped device of a scenario (by its place: the scenario's devices, then those its
// "add" events bring, in time order), to be counted in its frames.
struct SteppedEvents {
    std::vector<QJsonObject> events;
    double origin = 0; // seconds: 0, or the time of the "add" event that brings the device
    double repeatEvery = 0;
    VideoMode mode;    // the rate its times are counted at
};
using SteppedPlaces = std::map<size_t, SteppedEvents>;

// The built-in scenario's JSON: two inputs whose cameras roll for about 20 s every 40 s, camera A holding
// up a slate as each take starts.
const char* defaultScenario();

// False for a scenario of which any part is malformed.
bool parseScenario(const QJsonObject& json, Scenario& scenario);

// Splits the timeline, in time order: the events of stepped devices go to those devices (stepped); the
// rest (those of free-running devices, and every "add") stay on the wall clock and are returned.
std::vector<QJsonObject> splitTimeline(const Scenario& scenario, SteppedPlaces& stepped);

} // namespace vcard
