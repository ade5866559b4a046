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

// What two scans of one take's slate agree on: none unless both show the same scene and take; then that
// scene and take, with the camera and roll that both show alike (a field they differ on is left out,
// never guessed). A single scan may misread a digit surely; two that agree hardly ever do. Any thread.
std::optional<SlateInfo> agreedSlate(const SlateInfo& first, const SlateInfo& second);
