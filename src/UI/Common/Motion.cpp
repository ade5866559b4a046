// The damped spring behind the views' motion.
#include "UI/Common/Motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Motion {

// Evaluates the closed-form motion of a damped spring and the time it is given to settle, keeping
// no state between calls.
double spring(double seconds, double response, double dampingFraction)
{
    if (seconds <= 0.0)
        return 0.0;
    const double omega = 2.0 * std::numbers::pi / response;
    const double zeta = std::clamp(dampingFraction, 0.0, 1.0);
    const double decay = std::exp(-zeta * omega * seconds);
    if (zeta >= 1.0)
        return 1.0 - decay * (1.0 + omega * seconds); // critically damped: no oscillation left
    // zeta is below 1 here, so omegaD is above zero and can divide.
    const double omegaD = omega * std::sqrt(1.0 - zeta * zeta);
    return 1.0 - decay * (std::cos(omegaD * seconds) + zeta * omega / omegaD * std::sin(omegaD * seconds));
}

int springDurationMs(double response)
{
    // A response of 0.35 s gives 4 * 0.35 * 1000 = 1400 ms.
    return static_cast<int>(std::lround(4.0 * response * 1000.0));
}

} // namespace Motion
