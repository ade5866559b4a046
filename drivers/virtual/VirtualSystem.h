// The virtual machine's card registry: the devices present, discovery notifications on the driver's own
// thread, the reported driver version, and the scenario timeline that drives the cameras.
#pragma once

#include "VirtualInput.h"
#include "VirtualScenario.h"

#include <QJsonObject>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace vcard {

class NotificationThread;

class VirtualSystem {
public:
    // The process's one system, created at the first use with the scenario named by
    // TAKEKEEPER_VIRTUAL_SCENARIO (a file), else the built-in default scenario. Never destroyed.
    static VirtualSystem& shared();

    // Every method: any thread.
    void reset();
    int addDevice(const QJsonObject& description); // -1 for a malformed description
    bool removeDevice(int id);
    // Replaces every device with the scenario's and starts its timeline; false (and nothing changed)
    // when any part of it is malformed.
    bool loadScenario(const QJsonObject& scenario);
    VirtualInput* device(int id); // no reference added; valid while present
    std::vector<IDeckLink*> presentDevices(); // each with one reference for the caller

    void setVersion(const char* version);
    std::optional<QString> version();

    // Discovery: the callback sees every present device arrive, then later arrivals and removals.
    void install(const void* discovery, IDeckLinkDeviceNotificationCallback* callback);
    // Returns when no notification runs for it any more (except on the notification thread itself).
    void uninstall(const void* discovery);

private:
    VirtualSystem();
    int addDevice(const InputDescription& description, const SteppedEvents* frameEvents = nullptr);
    // The first camera letter from "A" on that no present device shows. Called locked.
    QString freeCameraLetter() const;
    void notifyAll(IDeckLink* device, bool arrived); // called locked (m_mutex)
    void stopTimeline();
    void runTimeline(std::vector<QJsonObject> events, double repeatSeconds, std::vector<int> ids,
                     std::shared_ptr<const SteppedPlaces> stepped, uint64_t generation);
    void apply(const QJsonObject& event, std::vector<int>& ids, int cycle, const SteppedPlaces& stepped);
    void applyToDevice(int id, const QJsonObject& event, int cycle);

    std::mutex m_mutex;
    std::map<int, VirtualInput*> m_devices; // one reference each; guarded by m_mutex
    int m_nextId = 0;                      // guarded by m_mutex
    std::optional<QString> m_version;      // guarded by m_mutex

    std::unique_ptr<NotificationThread> m_notifications;
    std::recursive_timed_mutex m_notifyMutex;     // held while a notification runs
    std::map<const void*, IDeckLinkDeviceNotificationCallback*> m_callbacks; // guarded by m_notifyMutex

    std::mutex m_timelineMutex;
    std::condition_variable m_timelineWake;
    uint64_t m_timelineGeneration = 0; // guarded by m_timelineMutex; a new value ends the running timeline
    std::thread m_timeline;
};

} // namespace vcard
