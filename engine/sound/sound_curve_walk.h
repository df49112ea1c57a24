#pragma once
#include <cstdint>
#include <utility>

// The piecewise-linear walk shared by every sound curve: from (0, start)
// through the points in order to the first point whose position exceeds x,
// interpolating between it and the point before; past the last point
// towards (1, end). pointAt(i) gives point i as (position, value).
template <class PointAt>
float walkSoundCurve(float x, float start, uint32_t count, PointAt pointAt, float end)
{
    float previousX = 0.0f;
    float previousValue = start;
    for (uint32_t i = 0; i < count; ++i) {
        const std::pair<float, float> point = pointAt(i);
        if (point.first > x) {
            const float t = (x - previousX) / (point.first - previousX);
            return previousValue + (point.second - previousValue) * t;
        }
        previousX = point.first;
        previousValue = point.second;
    }
    if (previousX >= 1.0f)
        return previousValue;
    const float t = (x - previousX) / (1.0f - previousX);
    return previousValue + (end - previousValue) * t;
}
