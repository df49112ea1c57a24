#include "engine/math/ease_curve.h"

#include <gtest/gtest.h>

namespace {

TEST(KxEaseCurve, EvaluatesTheBezierOfItsControlValuesWithoutClamping)
{
    struct Case {
        float a, b, t, expected;
    };
    const Case cases[] = {
        {1.0f / 3.0f, 2.0f / 3.0f, 0.25f, 0.25f}, // the identity
        {1.0f / 3.0f, 2.0f / 3.0f, 0.8f, 0.8f},
        {0.0f, 0.0f, 0.5f, 0.125f}, // t³
        {0.0f, 0.0f, 2.0f, 8.0f},   // no clamp beyond 1
        {0.25f, 0.75f, 0.5f, 0.5f},
        {0.9f, 0.1f, 0.0f, 0.0f},
        {0.9f, 0.1f, 1.0f, 1.0f},
        // Control values outside [0, 1] overshoot: 3·0.5·1.5·0.25 + 0.125 at t = 0.5.
        {1.5f, 1.5f, 0.5f, 1.25f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR((KxEaseCurve{c.a, c.b}.evaluate(c.t)), c.expected, 1e-6f) << c.a << " " << c.b << " " << c.t;
    }
}

} // namespace
