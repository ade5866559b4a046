// Exact arithmetic on media times.
#include "Platform/MediaTime.h"

#include <algorithm>

// Carries out time arithmetic on 128-bit products, so the intermediate steps cannot overflow. Sums
// and differences first bring both times to one scale through convertScale, which relies on
// rescaleRounded; comparison skips that rounding by cross-multiplying.
int64_t rescaleRounded(int64_t value, int64_t num, int64_t den)
{
    const __int128 product = __int128(value) * num;
    __int128 quotient = product / den;
    const __int128 remainder = product % den;
    const __int128 magnitude = remainder < 0 ? -remainder : remainder;
    // Half or more of the divisor left over rounds away from zero.
    if (magnitude * 2 >= den) {
        // For −7 / 2 the quotient is −3 and the remainder −1; 1 × 2 reaches 2, so the result is
        // −4.
        quotient += product < 0 ? -1 : 1;
    }
    return int64_t(quotient);
}

MediaTime MediaTime::convertScale(int32_t newScale) const
{
    if (!isValid() || newScale <= 0) {
        return invalid();
    }
    if (newScale == timeScale) {
        return *this;
    }
    return {rescaleRounded(value, newScale, timeScale), newScale};
}

MediaTime operator-(MediaTime a, MediaTime b)
{
    if (!a.isValid() || !b.isValid()) {
        return MediaTime::invalid();
    }
    // The larger scale is the finer one: 1/25 + 1/50 becomes 2/50 + 1/50 = 3/50.
    const int32_t scale = std::max(a.timeScale, b.timeScale);
    return {a.convertScale(scale).value - b.convertScale(scale).value, scale};
}

MediaTime operator+(MediaTime a, MediaTime b)
{
    if (!a.isValid() || !b.isValid()) {
        return MediaTime::invalid();
    }
    const int32_t scale = std::max(a.timeScale, b.timeScale);
    return {a.convertScale(scale).value + b.convertScale(scale).value, scale};
}

std::strong_ordering operator<=>(MediaTime a, MediaTime b)
{
    if (!a.isValid() || !b.isValid()) {
        return a.isValid() <=> b.isValid();
    }
    // Cross-multiplying in 128 bits compares the instants exactly.
    const __int128 left = __int128(a.value) * b.timeScale;
    // Both scales are positive here, so multiplying keeps the order: 1/25 and 2/50 both give 50.
    const __int128 right = __int128(b.value) * a.timeScale;
    if (left < right) {
        return std::strong_ordering::less;
    }
    return left == right ? std::strong_ordering::equal : std::strong_ordering::greater;
}
