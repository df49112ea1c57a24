#include "engine/math/ease_curve.h"

float KxEaseCurve::evaluate(float t) const
{
    const float c3 = 3.0f * a - 3.0f * b + 1.0f;
    const float c2 = 3.0f * b - 6.0f * a;
    const float c1 = 3.0f * a;
    return ((c3 * t + c2) * t + c1) * t;
}
