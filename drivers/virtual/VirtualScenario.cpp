// Reading and checking a scenario, and splitting its timeline between the wall clock and stepped devices.
#include "VirtualScenario.h"

#include "VirtualPicture.h"

#include <QStringList>

#include <algorithm>

namespace vcard {
namespace {

using namespace CardSDK;

// Device numbers are places in the "devices" array. Each take runs from 6 to 26, the slate is up
// from 5 to 10, and the last event falls well before the repeat at 40. The text has to pass
// parseScenario() like any other scenario.
constexpr const char* kDefaultScenario = R"json({
  "devices": [
    {"name": "Virtual Card Duo (1)", "camera": "A", "mode": "1080p23.98", "tone": {"hz": 1000, "levelDb": -18}},
    {"name": "Virtual Card Duo (2)", "camera": "B", "mode": "1080p23.98", "tone": {"hz": 440, "levelDb": -20}}
  ],
  "repeatEvery": 40,
  "timeline": [
    {"at": 5, "event": "slate", "device": 0, "scene": "12", "take": "{n}", "roll": "A001", "camera": "A"},
    {"at": 6, "event": "roll", "device": 0},
    {"at": 6, "event": "roll", "device": 1},
    {"at": 10, "event": "slate", "device": 0, "off": true},
    {"at": 26, "event": "cut", "device": 0},
    {"at": 26, "event": "cut", "device": 1}
  ]
})json";

// One event of a timeline whose places run up to reachableDevices.
bool checkEvent(const QJsonObject& event, size_t reachableDevices)
{
    const QJsonValue at = event.value(QStringLiteral("at"));
    // Written as a negated comparison so that a value that is not a number fails too.
    if (!at.isDouble() || !(at.toDouble() >= 0)) {
        return false;
    }
    const QString kind = event.value(QStringLiteral("event")).toString();
    // An "add" names no device, so it is settled before the device check. The parsed description
    // is thrown away; only whether it parses matters here.
    if (kind == QLatin1String("add")) {
        InputDescription description;
        return event.value(QStringLiteral("description")).isObject() &&
               parseDescription(event.value(QStringLiteral("description")).toObject(), description);
    }
    static const QStringList kinds{QStringLiteral("roll"),   QStringLiteral("cut"),    QStringLiteral("unplug"),
                                   QStringLiteral("replug"), QStringLiteral("slate"),  QStringLiteral("osd"),
                                   QStringLiteral("formatChange"), QStringLiteral("remove")};
    if (!kinds.contains(kind)) {
        return false;
    }
    const QJsonValue device = event.value(QStringLiteral("device"));
    // toInt(-1) gives -1 for a number with a fraction or outside the range of int, so 1.5 is
    // refused and not cut down to 1. The conversion to size_t comes after the sign test.
    if (!device.isDouble() || device.toDouble() != double(device.toInt(-1)) || device.toInt(-1) < 0 ||
        size_t(device.toInt()) >= reachableDevices) {
        return false;
    }
    if (kind == QLatin1String("osd")) {
        // A missing slot means slot 0.
        const int slot = event.value(QStringLiteral("slot")).toInt(0);
        return slot >= 0 && slot < kOsdSlots;
    }
    if (kind == QLatin1String("formatChange")) {
        // Without "events" the change counts as one of display mode, which needs a mode that
        // modeByName() accepts. Other changes may leave the mode out.
        const uint32_t events = uint32_t(event.value(QStringLiteral("events")).toInt(int(kFormatChangedDisplayMode)));
        return !(events & kFormatChangedDisplayMode) || modeByName(event.value(QStringLiteral("mode")).toString());
    }
    return true;
}

} // namespace

const char* defaultScenario() { return kDefaultScenario; }

// Fills the scenario while checking, so after a false return it may be partly filled and should be
// dropped. Devices and events are appended, so it should start out fresh.
bool parseScenario(const QJsonObject& json, Scenario& scenario)
{
    const QJsonValue version = json.value(QStringLiteral("version"));
    // Three cases: no "version" leaves setsVersion false, null sets it without a version string,
    // and a string sets both.
    if (!version.isUndefined()) {
        if (!version.isNull() && !version.isString()) {
            return false;
        }
        scenario.setsVersion = true;
        if (version.isString()) {
            scenario.version = version.toString();
        }
    }
    const QJsonValue devices = json.value(QStringLiteral("devices"));
    if (!devices.isUndefined() && !devices.isArray()) {
        return false;
    }
    for (const QJsonValue& device : devices.toArray()) {
        InputDescription description;
        if (!device.isObject() || !parseDescription(device.toObject(), description)) {
            return false;
        }
        scenario.devices.push_back(description);
    }
    const QJsonValue repeat = json.value(QStringLiteral("repeatEvery"));
    if (!repeat.isUndefined() && !(repeat.isDouble() && repeat.toDouble() >= 0)) {
        return false;
    }
    scenario.repeatEvery = repeat.toDouble(0);
    const QJsonValue timeline = json.value(QStringLiteral("timeline"));
    if (!timeline.isUndefined() && !timeline.isArray()) {
        return false;
    }
    // The timeline names devices by their place: the scenario's own, then those its "add" events bring.
    size_t reachable = scenario.devices.size();
    for (const QJsonValue& event : timeline.toArray()) {
        // Counted ahead of the checks, so an event may stand in the list before the "add" that
        // brings its device. Two devices and one "add" allow places 0 to 2. An entry that is not
        // an object counts as none here and is refused below.
        reachable += event.toObject().value(QStringLiteral("event")).toString() == QLatin1String("add");
    }
    for (const QJsonValue& event : timeline.toArray()) {
        if (!event.isObject() || !checkEvent(event.toObject(), reachable)) {
            return false;
        }
        scenario.timeline.append(event);
    }
    return true;
}

std::vector<QJsonObject> splitTimeline(const Scenario& scenario, SteppedPlaces& stepped)
{
    std::vector<QJsonObject> ordered;
    for (const QJsonValue& event : scenario.timeline) {
        ordered.push_back(event.toObject());
    }
    // The sort must be stable: events with the same time keep the order in which the scenario
    // lists them.
    std::stable_sort(ordered.begin(), ordered.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QStringLiteral("at")).toDouble() < b.value(QStringLiteral("at")).toDouble();
    });

    // Every place a timeline event can name: the scenario's devices from its start, then each device an
    // "add" brings from the moment it comes (adds run in time order, so that is their order of places).
    std::vector<std::pair<InputDescription, double>> places;
    for (const InputDescription& description : scenario.devices) {
        places.emplace_back(description, 0.0);
    }
    for (const QJsonObject& event : ordered) {
        if (event.value(QStringLiteral("event")).toString() == QLatin1String("add")) {
            InputDescription description;
            parseDescription(event.value(QStringLiteral("description")).toObject(), description); // checked already
            places.emplace_back(description, event.value(QStringLiteral("at")).toDouble());
        }
    }
    // A device gets an entry even if no event names it. One without a valid mode has no rate to
    // count frames at, so its events stay on the wall clock.
    for (size_t place = 0; place < places.size(); ++place) {
        const auto& [description, origin] = places[place];
        if (description.stepped && description.mode.isValid()) {
            stepped[place] = SteppedEvents{{}, origin, scenario.repeatEvery, description.mode};
        }
    }

    std::vector<QJsonObject> wallClock;
    for (const QJsonObject& event : ordered) {
        const bool add = event.value(QStringLiteral("event")).toString() == QLatin1String("add");
        // An "add" skips the lookup: its missing "device" would read as 0 and hand the event to
        // the first device. Since the sorted list is walked once, each resulting list is in time
        // order too. The "at" values are passed on unchanged, with the origin kept beside them.
        const auto found = add ? stepped.end() : stepped.find(size_t(event.value(QStringLiteral("device")).toInt()));
        if (found != stepped.end()) {
            found->second.events.push_back(event);
        } else {
            wallClock.push_back(event);
        }
    }
    return wallClock;
}

} // namespace vcard
