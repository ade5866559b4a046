// The virtual machine's card registry, discovery notifications and scenario timeline.
#include "VirtualSystem.h"

#include "NotificationThread.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <chrono>

namespace vcard {
namespace {

using namespace CardSDK;

constexpr const char* kScenarioVariable = "TAKEKEEPER_VIRTUAL_SCENARIO";
constexpr const char* kDefaultVersion = "16.1";
constexpr auto kNotifyTimeout = std::chrono::seconds(5);  // uninstall waits at most this for a running notification
constexpr auto kTimelineJoinTimeout = std::chrono::seconds(5);

// Two inputs whose cameras roll for about 20 s every 40 s; camera A holds up a slate as each take starts.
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

uint32_t parseColour(const QJsonValue& value, uint32_t fallback)
{
    if (value.isDouble()) {
        return uint32_t(value.toInteger());
    }
    QString text = value.toString();
    if (text.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const uint32_t rgb = text.mid(1).toUInt(&ok, 16);
        return ok ? rgb : fallback;
    }
    return fallback;
}

bool parsePacket(const QJsonObject& json, AncData& packet)
{
    packet.did = uint8_t(json.value(QStringLiteral("did")).toInt());
    packet.sdid = uint8_t(json.value(QStringLiteral("sdid")).toInt());
    packet.line = uint32_t(json.value(QStringLiteral("line")).toInt(9));
    const QString space = json.value(QStringLiteral("space")).toString(QStringLiteral("vanc"));
    if (space != QLatin1String("vanc") && space != QLatin1String("hanc")) {
        return false;
    }
    packet.space = space == QLatin1String("hanc") ? kAncillarySpaceHANC : kAncillarySpaceVANC;
    packet.bytes.clear();
    for (const QJsonValue& byte : json.value(QStringLiteral("bytes")).toArray()) {
        packet.bytes.push_back(uint8_t(byte.toInt()));
    }
    return true;
}

} // namespace

const char* VirtualSystem::defaultScenario() { return kDefaultScenario; }

VirtualSystem& VirtualSystem::shared()
{
    // Never destroyed: capture threads may still run while the process exits.
    static VirtualSystem* system = [] {
        auto* created = new VirtualSystem;
        const QByteArray path = qgetenv(kScenarioVariable);
        QJsonObject scenario;
        if (path.isEmpty()) {
            scenario = QJsonDocument::fromJson(kDefaultScenario).object();
        } else {
            QFile file(QString::fromLocal8Bit(path));
            QJsonParseError error{};
            if (file.open(QIODevice::ReadOnly)) {
                scenario = QJsonDocument::fromJson(file.readAll(), &error).object();
            }
            if (scenario.isEmpty()) {
                qWarning("virtual card: scenario %s unreadable (%s); no devices", path.constData(),
                         qPrintable(error.errorString()));
            }
        }
        if (!created->loadScenario(scenario)) {
            qWarning("virtual card: scenario %s is malformed; no devices", path.constData());
        }
        return created;
    }();
    return *system;
}

VirtualSystem::VirtualSystem()
    : m_version(QString::fromLatin1(kDefaultVersion)),
      m_notifications(std::make_unique<NotificationThread>())
{
}

bool VirtualSystem::parseSpec(const QJsonObject& json, InputSpec& description)
{
    description.name = json.value(QStringLiteral("name")).toString(description.name);
    description.camera = json.value(QStringLiteral("camera")).toString(description.camera);
    const QString kind = json.value(QStringLiteral("kind")).toString(QStringLiteral("input"));
    if (kind == QLatin1String("input")) {
        description.kind = DeviceKind::Input;
    } else if (kind == QLatin1String("outputOnly")) {
        description.kind = DeviceKind::OutputOnly;
    } else if (kind == QLatin1String("legacy")) {
        description.kind = DeviceKind::Legacy;
    } else if (kind == QLatin1String("other")) {
        description.kind = DeviceKind::Other;
    } else {
        return false;
    }
    description.sdi = json.value(QStringLiteral("sdi")).toBool(description.sdi);
    description.hdmi = json.value(QStringLiteral("hdmi")).toBool(description.hdmi);
    description.formatDetection = json.value(QStringLiteral("formatDetection")).toBool(description.formatDetection);
    description.hanc = json.value(QStringLiteral("hanc")).toBool(description.hanc);
    description.stepped = json.value(QStringLiteral("stepped")).toBool(description.stepped);
    if (json.contains(QStringLiteral("mode"))) {
        const VideoMode* mode = modeByName(json.value(QStringLiteral("mode")).toString());
        if (!mode) {
            return false;
        }
        description.mode = *mode;
    }
    const QJsonObject timecode = json.value(QStringLiteral("timecode")).toObject();
    if (!timecode.isEmpty()) {
        description.timecodeSources = (timecode.value(QStringLiteral("rp188")).toBool(true) ? VCARD_TC_RP188 : 0) |
                               (timecode.value(QStringLiteral("vitc")).toBool(false) ? VCARD_TC_VITC : 0);
        description.recordRun = timecode.value(QStringLiteral("run")).toString() == QLatin1String("record");
        description.dropFrame = timecode.value(QStringLiteral("dropFrame")).toBool(false);
        description.timecodeStart = timecode.value(QStringLiteral("start")).toString(description.timecodeStart);
        description.userBits = uint32_t(timecode.value(QStringLiteral("userBits")).toInteger(0));
    }
    if (json.contains(QStringLiteral("roll"))) {
        description.rollSignals = 0;
        for (const QJsonValue& how : json.value(QStringLiteral("roll")).toArray()) {
            const QString text = how.toString();
            description.rollSignals |= text == QLatin1String("anc")         ? VCARD_ROLL_ANC
                                : text == QLatin1String("timecode")  ? VCARD_ROLL_TC_FLAG
                                : text == QLatin1String("recordRun") ? VCARD_ROLL_RECORD_RUN
                                : text == QLatin1String("osd")       ? VCARD_ROLL_OSD
                                                                     : 0;
        }
    }
    const QJsonObject tone = json.value(QStringLiteral("tone")).toObject();
    description.toneHz = tone.value(QStringLiteral("hz")).toDouble(description.toneHz);
    description.toneLevelDb = tone.value(QStringLiteral("levelDb")).toDouble(description.toneLevelDb);
    for (const QJsonValue& packetJson : json.value(QStringLiteral("anc")).toArray()) {
        AncData packet;
        if (!parsePacket(packetJson.toObject(), packet)) {
            return false;
        }
        description.packets.push_back(packet);
    }
    return true;
}

int VirtualSystem::addDevice(const QJsonObject& json)
{
    InputSpec description;
    return parseSpec(json, description) ? addDevice(description) : -1;
}

int VirtualSystem::addDevice(const InputSpec& description, const SteppedEvents* frameEvents)
{
    // Registered and announced under one lock, so that a discovery installed meanwhile sees it once.
    std::lock_guard lock(m_mutex);
    const int id = m_nextId++;
    auto* device = new VirtualInput(id, description);
    if (frameEvents && !frameEvents->events.empty()) {
        device->setFrameTimeline(std::make_unique<FrameTimeline>(
            frameEvents->events, frameEvents->origin, frameEvents->repeatEvery, frameEvents->mode.frameDuration,
            frameEvents->mode.timeScale, [this, id](const QJsonObject& event, int cycle) { applyToDevice(id, event, cycle); }));
    }
    m_devices[device->id()] = device;
    notifyAll(device, true);
    return device->id();
}

bool VirtualSystem::removeDevice(int id)
{
    VirtualInput* device = nullptr;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_devices.find(id);
        if (found == m_devices.end()) {
            return false;
        }
        device = found->second;
        m_devices.erase(found);
        notifyAll(device, false);
    }
    device->markRemoved();
    device->Release(); // the registry's reference; receivers may hold their own
    return true;
}

VirtualInput* VirtualSystem::device(int id)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_devices.find(id);
    return found == m_devices.end() ? nullptr : found->second;
}

std::vector<IDeckLink*> VirtualSystem::presentDevices()
{
    std::lock_guard lock(m_mutex);
    std::vector<IDeckLink*> devices;
    for (const auto& [id, device] : m_devices) {
        device->AddRef();
        devices.push_back(device->deckLink());
    }
    return devices;
}

void VirtualSystem::setVersion(const char* version)
{
    std::lock_guard lock(m_mutex);
    m_version = version ? std::optional<QString>(QString::fromUtf8(version)) : std::nullopt;
}

std::optional<QString> VirtualSystem::version()
{
    std::lock_guard lock(m_mutex);
    return m_version;
}

void VirtualSystem::notifyAll(IDeckLink* device, bool arrived)
{
    device->AddRef(); // held until the notification ran
    m_notifications->post([this, device, arrived] {
        {
            std::lock_guard lock(m_notifyMutex);
            // A copy: a callback that uninstalls from inside its notification changes the map.
            const auto callbacks = m_callbacks;
            for (const auto& [discovery, callback] : callbacks) {
                if (!m_callbacks.count(discovery)) {
                    continue;
                }
                if (arrived) {
                    callback->DeckLinkDeviceArrived(device);
                } else {
                    callback->DeckLinkDeviceRemoved(device);
                }
            }
        }
        device->Release();
    });
}

void VirtualSystem::install(const void* discovery, IDeckLinkDeviceNotificationCallback* callback)
{
    callback->AddRef();
    // The devices present now arrive on the notification thread; later arrivals and removals are queued
    // behind this (the registry posts them under the same lock), so each device arrives exactly once.
    std::lock_guard registry(m_mutex);
    std::vector<IDeckLink*> present;
    for (const auto& [id, device] : m_devices) {
        device->AddRef();
        present.push_back(device->deckLink());
    }
    m_notifications->post([this, discovery, callback, present] {
        std::lock_guard lock(m_notifyMutex);
        const bool inserted = m_callbacks.emplace(discovery, callback).second;
        for (IDeckLink* device : present) {
            if (inserted) {
                callback->DeckLinkDeviceArrived(device);
            }
            device->Release();
        }
        if (!inserted) {
            callback->Release();
        }
    });
}

void VirtualSystem::uninstall(const void* discovery)
{
    // Queued work for this discovery may still be waiting: mark it gone at once, and wait for a
    // notification that runs right now.
    std::unique_lock lock(m_notifyMutex, std::defer_lock);
    if (!lock.try_lock_for(kNotifyTimeout)) {
        qWarning("virtual card: a discovery notification did not finish in time");
        return;
    }
    const auto found = m_callbacks.find(discovery);
    if (found != m_callbacks.end()) {
        found->second->Release();
        m_callbacks.erase(found);
    }
    lock.unlock();
    // An install still queued behind us would add the callback after this: run the queue to here.
    if (!m_notifications->isCurrent()) {
        m_notifications->waitForPosted(kNotifyTimeout);
        std::lock_guard again(m_notifyMutex);
        const auto late = m_callbacks.find(discovery);
        if (late != m_callbacks.end()) {
            late->second->Release();
            m_callbacks.erase(late);
        }
    }
}

void VirtualSystem::reset()
{
    stopTimeline();
    std::vector<int> ids;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, device] : m_devices) {
            ids.push_back(id);
        }
        m_version = QString::fromLatin1(kDefaultVersion);
    }
    for (int id : ids) {
        removeDevice(id);
    }
}

bool VirtualSystem::parseScenario(const QJsonObject& json, Scenario& scenario)
{
    const QJsonValue version = json.value(QStringLiteral("version"));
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
        InputSpec description;
        if (!device.isObject() || !parseSpec(device.toObject(), description)) {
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

bool VirtualSystem::checkEvent(const QJsonObject& event, size_t reachableDevices)
{
    const QJsonValue at = event.value(QStringLiteral("at"));
    if (!at.isDouble() || !(at.toDouble() >= 0)) {
        return false;
    }
    const QString kind = event.value(QStringLiteral("event")).toString();
    if (kind == QLatin1String("add")) {
        InputSpec description;
        return event.value(QStringLiteral("description")).isObject() &&
               parseSpec(event.value(QStringLiteral("description")).toObject(), description);
    }
    static const QStringList kinds{QStringLiteral("roll"),   QStringLiteral("cut"),    QStringLiteral("unplug"),
                                   QStringLiteral("replug"), QStringLiteral("slate"),  QStringLiteral("osd"),
                                   QStringLiteral("formatChange"), QStringLiteral("remove")};
    if (!kinds.contains(kind)) {
        return false;
    }
    const QJsonValue device = event.value(QStringLiteral("device"));
    if (!device.isDouble() || device.toDouble() != double(device.toInt(-1)) || device.toInt(-1) < 0 ||
        size_t(device.toInt()) >= reachableDevices) {
        return false;
    }
    if (kind == QLatin1String("osd")) {
        const int slot = event.value(QStringLiteral("slot")).toInt(0);
        return slot >= 0 && slot < kOsdSlots;
    }
    if (kind == QLatin1String("formatChange")) {
        const uint32_t events = uint32_t(event.value(QStringLiteral("events")).toInt(int(kFormatChangedDisplayMode)));
        return !(events & kFormatChangedDisplayMode) || modeByName(event.value(QStringLiteral("mode")).toString());
    }
    return true;
}

std::vector<QJsonObject> VirtualSystem::splitTimeline(const Scenario& scenario, SteppedPlaces& stepped)
{
    std::vector<QJsonObject> ordered;
    for (const QJsonValue& event : scenario.timeline) {
        ordered.push_back(event.toObject());
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QStringLiteral("at")).toDouble() < b.value(QStringLiteral("at")).toDouble();
    });

    // Every place a timeline event can name: the scenario's devices from its start, then each device an
    // "add" brings from the moment it comes (adds run in time order, so that is their order of places).
    std::vector<std::pair<InputSpec, double>> places;
    for (const InputSpec& description : scenario.devices) {
        places.emplace_back(description, 0.0);
    }
    for (const QJsonObject& event : ordered) {
        if (event.value(QStringLiteral("event")).toString() == QLatin1String("add")) {
            InputSpec description;
            parseSpec(event.value(QStringLiteral("description")).toObject(), description); // checked already
            places.emplace_back(description, event.value(QStringLiteral("at")).toDouble());
        }
    }
    for (size_t place = 0; place < places.size(); ++place) {
        const auto& [description, origin] = places[place];
        if (description.stepped && description.mode.isValid()) {
            stepped[place] = SteppedEvents{{}, origin, scenario.repeatEvery, description.mode};
        }
    }

    std::vector<QJsonObject> wallClock;
    for (const QJsonObject& event : ordered) {
        const bool add = event.value(QStringLiteral("event")).toString() == QLatin1String("add");
        const auto found = add ? stepped.end() : stepped.find(size_t(event.value(QStringLiteral("device")).toInt()));
        if (found != stepped.end()) {
            found->second.events.push_back(event);
        } else {
            wallClock.push_back(event);
        }
    }
    return wallClock;
}

bool VirtualSystem::loadScenario(const QJsonObject& json)
{
    // Checked whole first: a scenario that is refused leaves the machine as it was.
    Scenario scenario;
    if (!parseScenario(json, scenario)) {
        return false;
    }
    auto stepped = std::make_shared<SteppedPlaces>();
    std::vector<QJsonObject> wallClock = splitTimeline(scenario, *stepped);
    reset();
    if (scenario.setsVersion) {
        setVersion(scenario.version ? scenario.version->toUtf8().constData() : nullptr);
    }
    std::vector<int> ids;
    for (size_t place = 0; place < scenario.devices.size(); ++place) {
        const auto found = stepped->find(place);
        ids.push_back(addDevice(scenario.devices[place], found == stepped->end() ? nullptr : &found->second));
    }
    if (wallClock.empty()) {
        return true;
    }
    std::lock_guard lock(m_timelineMutex);
    const uint64_t generation = ++m_timelineGeneration;
    m_timeline = std::thread([this, events = std::move(wallClock), repeat = scenario.repeatEvery, ids,
                              places = std::shared_ptr<const SteppedPlaces>(std::move(stepped)), generation] {
        runTimeline(events, repeat, ids, places, generation);
    });
    return true;
}

void VirtualSystem::stopTimeline()
{
    std::unique_lock lock(m_timelineMutex);
    ++m_timelineGeneration;
    m_timelineWake.notify_all();
    std::thread timeline = std::move(m_timeline);
    lock.unlock();
    if (timeline.joinable()) {
        if (timeline.get_id() == std::this_thread::get_id()) {
            timeline.detach(); // a timeline event reset the system: it ends after this event
        } else {
            timeline.join(); // it only ever waits on m_timelineWake, which was just signalled
        }
    }
}

void VirtualSystem::runTimeline(std::vector<QJsonObject> ordered, double repeatSeconds, std::vector<int> ids,
                                std::shared_ptr<const SteppedPlaces> stepped, uint64_t generation)
{
    if (ordered.empty()) {
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int cycle = 0;; ++cycle) {
        const double offset = repeatSeconds * cycle;
        for (const QJsonObject& event : ordered) {
            // Absolute deadlines from the scenario's start, whatever the events cost.
            const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                         std::chrono::duration<double>(offset + event.value(QStringLiteral("at")).toDouble()));
            {
                std::unique_lock lock(m_timelineMutex);
                m_timelineWake.wait_until(lock, due, [&] { return m_timelineGeneration != generation; });
                if (m_timelineGeneration != generation) {
                    return;
                }
            }
            apply(event, ids, cycle, *stepped);
        }
        if (repeatSeconds <= 0) {
            return;
        }
    }
}

void VirtualSystem::apply(const QJsonObject& event, std::vector<int>& ids, int cycle, const SteppedPlaces& stepped)
{
    const QString kind = event.value(QStringLiteral("event")).toString();
    if (kind == QLatin1String("add")) {
        InputSpec description;
        if (parseSpec(event.value(QStringLiteral("description")).toObject(), description)) {
            // The first round's adds take the places the timeline names; a stepped one counts its own
            // events in its frames from now on.
            const auto found = stepped.find(ids.size());
            ids.push_back(addDevice(description, found == stepped.end() ? nullptr : &found->second));
        }
        return;
    }
    const int index = event.value(QStringLiteral("device")).toInt(-1);
    if (index < 0 || size_t(index) >= ids.size()) {
        return;
    }
    applyToDevice(ids[size_t(index)], event, cycle);
}

void VirtualSystem::applyToDevice(int id, const QJsonObject& event, int cycle)
{
    const QString kind = event.value(QStringLiteral("event")).toString();
    if (kind == QLatin1String("remove")) {
        removeDevice(id);
        return;
    }
    std::lock_guard lock(m_mutex); // the device stays registered while it is told
    const auto found = m_devices.find(id);
    if (found == m_devices.end()) {
        return;
    }
    VirtualInput* device = found->second;
    // "{n}" in a text is the take of this round of the timeline.
    auto text = [&](const char* key) {
        return event.value(QLatin1String(key)).toString().replace(QStringLiteral("{n}"), QString::number(cycle + 1));
    };
    if (kind == QLatin1String("roll") || kind == QLatin1String("cut")) {
        device->setRolling(kind == QLatin1String("roll"));
    } else if (kind == QLatin1String("unplug") || kind == QLatin1String("replug")) {
        device->setSignal(kind == QLatin1String("replug"));
    } else if (kind == QLatin1String("slate")) {
        SlateContent slate;
        slate.shown = !event.value(QStringLiteral("off")).toBool(false);
        slate.scene = text("scene");
        slate.take = text("take");
        slate.roll = text("roll");
        slate.camera = text("camera");
        slate.imagePath = text("image");
        device->setSlate(slate);
    } else if (kind == QLatin1String("osd")) {
        device->setOsd(event.value(QStringLiteral("slot")).toInt(0),
                       {text("text"), event.value(QStringLiteral("x")).toDouble(0.05),
                        event.value(QStringLiteral("y")).toDouble(0.05), event.value(QStringLiteral("height")).toDouble(0.05),
                        parseColour(event.value(QStringLiteral("color")), 0xFFFFFF)});
    } else if (kind == QLatin1String("formatChange")) {
        device->changeFormat(modeByName(event.value(QStringLiteral("mode")).toString()),
                             uint32_t(event.value(QStringLiteral("events")).toInt(int(kFormatChangedDisplayMode))));
    } else {
        qWarning("virtual card: unknown timeline event %s", qPrintable(kind));
    }
}

} // namespace vcard
