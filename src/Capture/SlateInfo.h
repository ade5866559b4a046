// What the slate reader read off a clapperboard: scene, take, camera letter and roll.
#pragma once

#include <QString>

#include <optional>

struct SlateInfo {
    std::optional<QString> scene;
    std::optional<QString> take;   // digits only
    std::optional<QString> camera; // one capital letter
    std::optional<QString> roll;

    // The one-line text of the reading for the camera's tile ("S12A · T3 · CAM B"). Any thread.
    QString summaryText() const;

    friend bool operator==(const SlateInfo&, const SlateInfo&) = default;
};
