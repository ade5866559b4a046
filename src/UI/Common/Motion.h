// The motion of the views: springs as easing curves for Qt's animations. An animation moves only the
// drawing; the value it draws has already changed in the model.
#pragma once

#include <QEasingCurve>

namespace Motion {

// The position at `seconds` of a damped spring let go from 0 towards 1: response is its period in seconds,
// dampingFraction below 1 overshoots, 1 is critically damped.
double spring(double seconds, double response, double dampingFraction);

// How long a spring of this response runs before it is taken as settled (four periods).
int springDurationMs(double response);

// The spring as an easing of an animation's progress 0…1 over springDurationMs(response). QEasingCurve
// takes a plain function, so each spring the views use is an instance of this template.
template <int ResponseMs, int DampingPermille>
qreal springEasing(qreal progress)
{
    if (progress >= 1.0)
        return 1.0;
    const double response = ResponseMs / 1000.0;
    return spring(progress * springDurationMs(response) / 1000.0, response, DampingPermille / 1000.0);
}

template <int ResponseMs, int DampingPermille>
QEasingCurve springCurve()
{
    QEasingCurve curve;
    curve.setCustomType(&springEasing<ResponseMs, DampingPermille>);
    return curve;
}

template <int ResponseMs>
int springDurationMs()
{
    return springDurationMs(ResponseMs / 1000.0);
}

} // namespace Motion
