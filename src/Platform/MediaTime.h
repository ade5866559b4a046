// A media time: a whole number of units of 1/timeScale seconds, exact across time scales.
#pragma once

#ifndef Q_MOC_RUN // moc of Qt 6.4 cannot parse the standard <compare> header
#include <compare>
#endif
#include <cstdint>

struct MediaTime {
    int64_t value = 0;
    int32_t timeScale = 0; // 0 marks an invalid time

    constexpr MediaTime() = default;
    constexpr MediaTime(int64_t v, int32_t scale) : value(v), timeScale(scale) {}

    static constexpr MediaTime invalid() { return {}; }
    static constexpr MediaTime zero(int32_t scale = 1) { return {0, scale}; }

    constexpr bool isValid() const { return timeScale > 0; }
    double seconds() const { return isValid() ? double(value) / double(timeScale) : 0.0; }

    // The same instant in another time scale, rounding half away from zero.
    // An invalid time, or a target scale of 0 or below, gives an invalid time.
    MediaTime convertScale(int32_t newScale) const;

    // a − b in the larger of the two scales (exact where both divide it, rounded otherwise).
    friend MediaTime operator-(MediaTime a, MediaTime b);
    friend MediaTime operator+(MediaTime a, MediaTime b);

    // Compares instants, whatever the scales; invalid times sort first and equal each other.
    friend std::strong_ordering operator<=>(MediaTime a, MediaTime b);
    friend bool operator==(MediaTime a, MediaTime b) { return (a <=> b) == std::strong_ordering::equal; }
};

// value × num / den rounded half away from zero, without overflow in between; den must be > 0.
int64_t rescaleRounded(int64_t value, int64_t num, int64_t den);
