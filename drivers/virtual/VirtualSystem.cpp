// The virtual machine's card registry, discovery notifications and scenario timeline.
#include "VirtualSystem.h"

#include "NotificationThread.h"

#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <chrono>

namespace vcard {
namespace {

using namespace CardSDK;

constexpr const char* kScenarioVariable = "TAKEKEEPER_VIRTUAL_SCENARIO";
constexpr const char* kDefaultVersion = "16.1";
constexpr auto kNotifyTimeout = std::chrono::seconds(5);  // uninstall waits at most this for a running notification

// Takes a JSON number as it stands, or a text of hexadecimal digits after '#': "#FF8000" gives
// 0xFF8000. A missing value, a text without '#', or digits that do not parse give the fallback.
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

} // namespace

VirtualSystem& VirtualSystem::shared()
{
    // Never destroyed: capture threads may still run while the process exits.
    static VirtualSystem* system = [] {
        // The static's initialiser runs once, and other threads calling shared() meanwhile wait
        // for it. The work inside goes through created, because calling shared() from here would
        // re-enter the same initialisation.
        auto* created = new VirtualSystem;
        const QByteArray path = qgetenv(kScenarioVariable);
        QJsonObject scenario;
        if (path.isEmpty()) {
            scenario = QJsonDocument::fromJson(defaultScenario()).object();
        } else {
            QFile file(QString::fromLocal8Bit(path));
            QJsonParseError error{};
            if (file.open(QIODevice::ReadOnly)) {
                scenario = QJsonDocument::fromJson(file.readAll(), &error).object();
            }
            // A file that does not open, JSON that does not parse and JSON whose top level is not
            // an object all end here as an empty object.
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

// Parses before the registry is locked. Ids count up from 0, so -1 cannot be mistaken for a
// device.
int VirtualSystem::addDevice(const QJsonObject& json)
{
    InputDescription description;
    return parseDescription(json, description) ? addDevice(description) : -1;
}

int VirtualSystem::addDevice(const InputDescription& description, const SteppedEvents* frameEvents)
{
    // Registered and announced under one lock, so that a discovery installed meanwhile sees it once.
    std::lock_guard lock(m_mutex);
    // Ids are not reused, not even after reset(), which leaves the counter alone. A late event for
    // a removed device therefore finds nothing instead of hitting a newer one.
    const int id = m_nextId++;
    InputDescription placed = description;
    if (placed.camera.isEmpty()) {
        placed.camera = freeCameraLetter(); // called locked
    }
    auto* device = new VirtualInput(id, placed);
    // Attached before the device enters the map, so nobody can reach it through the registry
    // without its timeline. The callback keeps the id and not the pointer: applyToDevice looks it
    // up again and ignores a device that has gone.
    if (frameEvents && !frameEvents->events.empty()) {
        device->setFrameTimeline(std::make_unique<FrameTimeline>(
            frameEvents->events, frameEvents->origin, frameEvents->repeatEvery, frameEvents->mode.frameDuration,
            frameEvents->mode.timeScale, [this, id](const QJsonObject& event, int cycle) { applyToDevice(id, event, cycle); }));
    }
    m_devices[device->id()] = device;
    notifyAll(device, true);
    return device->id();
}

QString VirtualSystem::freeCameraLetter() const
{
    // With A and C shown the answer is B. Once 26 letters are taken, further devices share Z. The
    // device being added is not in the map yet, so it does not count against itself.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const QString candidate(QChar::fromLatin1(letter));
        const bool shown = std::any_of(m_devices.begin(), m_devices.end(),
                                       [&](const auto& entry) { return entry.second->cameraLetter() == candidate; });
        if (!shown) {
            return candidate;
        }
    }
    return QStringLiteral("Z");
}

bool VirtualSystem::removeDevice(int id)
{
    VirtualInput* device = nullptr;
    {
        // Finding and erasing under one lock lets a single caller win when two remove the same id;
        // the other gets false. The removal is queued under the same lock, so it stays behind the
        // device's arrival.
        std::lock_guard lock(m_mutex);
        const auto found = m_devices.find(id);
        if (found == m_devices.end()) {
            return false;
        }
        device = found->second;
        m_devices.erase(found);
        notifyAll(device, false);
    }
    // From here on the work runs without m_mutex, so a timeline callback that needs the registry
    // is not blocked by this call. The pointer is still good, since the registry's reference is
    // dropped last.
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
    // The references are taken while the lock keeps the devices registered, so a removal right
    // afterwards cannot free one the caller is about to use. The order is by ascending id.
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
    // Null is stored as no version at all, which differs from an empty text.
    m_version = version ? std::optional<QString>(QString::fromUtf8(version)) : std::nullopt;
}

std::optional<QString> VirtualSystem::version()
{
    std::lock_guard lock(m_mutex);
    return m_version;
}

// Queues the notification and returns without running any callback. The caller holds m_mutex,
// which puts the queue in the same order as the registry's changes. The queued work itself takes
// m_notifyMutex and not m_mutex, so a callback may call back into the registry.
void VirtualSystem::notifyAll(IDeckLink* device, bool arrived)
{
    device->AddRef(); // held until the notification ran
    m_notifications->post([this, device, arrived] {
        {
            std::lock_guard lock(m_notifyMutex);
            // A copy: a callback that uninstalls from inside its notification changes the map.
            const auto callbacks = m_callbacks;
            for (const auto& [discovery, callback] : callbacks) {
                // Looked up again in the live map, because an earlier callback in this round may
                // have uninstalled this one and released it. If the first of two callbacks
                // uninstalls the second, the second is skipped here.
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
    // Keeps the callback alive until the queued work runs. That work either hands this reference
    // to the map or, for a duplicate, gives it back.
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
        // emplace does not overwrite: a second install for the same discovery keeps the first
        // callback. The loop still runs then, without announcing anything, to give back the device
        // references taken above.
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
    // The mutex is recursive, so a callback that uninstalls from inside its own notification gets
    // the lock at once instead of waiting for itself.
    if (!lock.try_lock_for(kNotifyTimeout)) {
        qWarning("virtual card: a discovery notification did not finish in time");
        return;
    }
    const auto found = m_callbacks.find(discovery);
    if (found != m_callbacks.end()) {
        found->second->Release();
        m_callbacks.erase(found);
    }
    // Queued notifications and installs need this mutex, so holding it through the wait below
    // would stall the very queue being waited for.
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
    // Stopped first, so that the timeline does not add devices while the ids are being collected.
    stopTimeline();
    std::vector<int> ids;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, device] : m_devices) {
            ids.push_back(id);
        }
        m_version = QString::fromLatin1(kDefaultVersion);
    }
    // removeDevice takes m_mutex itself and erases from the map, so the loop runs over copied ids
    // with the lock released. Going through it also announces the removals to installed callbacks.
    for (int id : ids) {
        removeDevice(id);
    }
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
    // A scenario that sets no version keeps the default reset() just restored; one that sets it to
    // nothing passes null. The UTF-8 bytes are a temporary that lives until the call ends, and
    // setVersion makes its own text from them.
    if (scenario.setsVersion) {
        setVersion(scenario.version ? scenario.version->toUtf8().constData() : nullptr);
    }
    std::vector<int> ids;
    // A device's position in ids is its place in the scenario, which is how timeline events name
    // it. Places start at 0 for each scenario while ids go on counting: if earlier devices took
    // ids 0 and 1, place 0 now maps to id 2.
    for (size_t place = 0; place < scenario.devices.size(); ++place) {
        const auto found = stepped->find(place);
        ids.push_back(addDevice(scenario.devices[place], found == stepped->end() ? nullptr : &found->second));
    }
    if (wallClock.empty()) {
        return true;
    }
    // Held while the thread is created and stored, so stopTimeline cannot see the new generation
    // without its thread. reset() has moved the earlier thread out; assigning over a joinable
    // std::thread would terminate the process.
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
    // Changed under the mutex, so the timeline cannot miss it between testing the generation and
    // going to sleep.
    ++m_timelineGeneration;
    m_timelineWake.notify_all();
    // Moving the thread out leaves m_timeline empty, so a second caller has nothing to join. The
    // lock must go before the join, because the timeline needs the mutex to wake up and see the
    // new generation.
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
        // With a repeat of 10 seconds, an event at 2.5 falls due 32.5 seconds after the start in
        // cycle 3. A deadline already past does not wait, so a delayed timeline catches up instead
        // of drifting.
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
            // Runs without m_timelineMutex, because an event may take a while and stopTimeline
            // needs the mutex to signal. An event already under way is finished before the thread
            // ends.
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
        InputDescription description;
        if (parseDescription(event.value(QStringLiteral("description")).toObject(), description)) {
            // The first round's adds take the places the timeline names; a stepped one counts its own
            // events in its frames from now on.
            const auto found = stepped.find(ids.size());
            ids.push_back(addDevice(description, found == stepped.end() ? nullptr : &found->second));
        }
        return;
    }
    // The event names a place, not an id. A missing or non-numeric place becomes -1 and the event
    // is ignored, as is a place that no add has filled yet.
    const int index = event.value(QStringLiteral("device")).toInt(-1);
    if (index < 0 || size_t(index) >= ids.size()) {
        return;
    }
    applyToDevice(ids[size_t(index)], event, cycle);
}

void VirtualSystem::applyToDevice(int id, const QJsonObject& event, int cycle)
{
    const QString kind = event.value(QStringLiteral("event")).toString();
    // Handled before the lock below: removeDevice takes m_mutex itself, and that mutex is not
    // recursive.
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
        // Cycles count from 0 and takes from 1, so "{n}" reads 1 in the first round and 3 in cycle
        // 2. A missing key gives an empty text.
        return event.value(QLatin1String(key)).toString().replace(QStringLiteral("{n}"), QString::number(cycle + 1));
    };
    if (kind == QLatin1String("roll") || kind == QLatin1String("cut")) {
        device->setRolling(kind == QLatin1String("roll"));
    } else if (kind == QLatin1String("unplug") || kind == QLatin1String("replug")) {
        device->setSignal(kind == QLatin1String("replug"));
    } else if (kind == QLatin1String("slate")) {
        // The slate is built afresh from this event, so a field the event leaves out is passed on
        // empty and not carried over from the slate before.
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
        // An event that does not say what changed reports a display mode change.
        device->changeFormat(modeByName(event.value(QStringLiteral("mode")).toString()),
                             uint32_t(event.value(QStringLiteral("events")).toInt(int(kFormatChangedDisplayMode))));
    } else {
        qWarning("virtual card: unknown timeline event %s", qPrintable(kind));
    }
}

} // namespace vcard
