#include "engine/math/hermite_curve.h"

float KxHermiteCurve::evaluate(float t) const
{
    if (t <= x[0])
        return y[0];
    if (t >= 1.0f) {
        for (int i = 0; i < kKeyCount; ++i) {
            if (x[i] == 1.0f)
                return y[i];
        }
    }

    // The first key at or past t ends the segment; past the last key the first
    // segment is extrapolated and the clamp below bounds it.
    int s = 0;
    for (int i = 1; i < kKeyCount; ++i) {
        if (x[i] >= t) {
            s = i - 1;
            break;
        }
    }

    const float width = x[s + 1] - x[s];
    const float rise = y[s + 1] - y[s];

    // A tangent averages this segment's rise with the neighbour's, rescaled to
    // this width. A missing neighbour (the first segment, a segment ending at
    // 1.0 or at the last key) or one of zero width gives the rise alone.
    float m0 = rise;
    if (s > 0) {
        const float prevWidth = x[s] - x[s - 1];
        if (prevWidth != 0.0f)
            m0 = 0.5f * (rise + (width / prevWidth) * (y[s] - y[s - 1]));
    }
    float m1 = rise;
    if (x[s + 1] != 1.0f && s + 2 < kKeyCount) {
        const float nextWidth = x[s + 2] - x[s + 1];
        if (nextWidth != 0.0f)
            m1 = 0.5f * ((width / nextWidth) * (y[s + 2] - y[s + 1]) + rise);
    }

    // Only the extrapolated first segment can have zero width (x0 = x1 < t);
    // it then gives its end key instead of dividing by zero.
    const float u = width != 0.0f ? (t - x[s]) / width : 1.0f;
    const float y0 = y[s], y1 = y[s + 1];
    const float h =
        (2.0f * y0 - 2.0f * y1 + m0 + m1) * u * u * u + (3.0f * y1 - 3.0f * y0 - 2.0f * m0 - m1) * u * u + m0 * u + y0;
    if (h > 1.0f)
        return 1.0f;
    if (h < 0.0f)
        return 0.0f;
    return h;
}
