// What the application keeps per capture device, under keys named by the device's display name: its
// input connection, camera name, naming fields and record trigger, typed over a settings store.
#pragma once

#include "Bridge/DLTypes.h"
#include "Trigger/TriggerKind.h"
#include "Values/NamingFields.h"

#include <QString>

#include <optional>

class Settings;

// A light handle: copy it freely. The store outlives every handle on it. Main thread.
class DeviceSettings {
public:
    DeviceSettings(Settings& store, const QString& displayName);

    const QString& displayName() const { return m_displayName; }

    // The stored connection; none when absent or neither SDI (0) nor HDMI (1).
    std::optional<DLInputConnection> connection() const;
    void setConnection(DLInputConnection connection);

    // The stored naming: the camera name stored on its own (cameraName when none is stored as text), and
    // the naming dictionary's entries: scene, season, episode and fps empty and cut "001" when missing,
    // each switch on exactly when it reads "1", the TEST count 1 when missing or not a whole number. A
    // dictionary that is missing or holds anything but texts counts as absent: every field its default.
    NamingFields naming(const QString& cameraName) const;
    // Stores the naming dictionary (every field but the camera name, which setCameraName stores).
    void setNaming(const NamingFields& naming);
    void setCameraName(const QString& name);

    // The kind whose label the stored text is exactly; none for any other text, or none stored.
    std::optional<TriggerKind> triggerKind() const;
    void setTriggerKind(TriggerKind kind);

private:
    QString key(const char* prefix) const;

    Settings* m_store;
    QString m_displayName;
};
