#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <sstream>

#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

// Component-wise comparisons with a failure message that shows both values.

inline ::testing::AssertionResult floatsNear(std::span<const float> actual, std::span<const float> expected,
                                             float tolerance)
{
    for (size_t i = 0; i < actual.size(); ++i) {
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance)) {
            std::ostringstream text;
            text << "component " << i << ": actual (";
            for (size_t j = 0; j < actual.size(); ++j)
                text << (j ? ", " : "") << actual[j];
            text << ") expected (";
            for (size_t j = 0; j < expected.size(); ++j)
                text << (j ? ", " : "") << expected[j];
            text << ") tolerance " << tolerance;
            return ::testing::AssertionFailure() << text.str();
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult vectorNear(const KxVector3& actual, const KxVector3& expected,
                                             float tolerance = 1e-5f)
{
    const float a[3] = {actual.x, actual.y, actual.z};
    const float e[3] = {expected.x, expected.y, expected.z};
    return floatsNear(a, e, tolerance);
}

inline ::testing::AssertionResult vectorNear(const KxVector4& actual, const KxVector4& expected,
                                             float tolerance = 1e-5f)
{
    const float a[4] = {actual.x, actual.y, actual.z, actual.w};
    const float e[4] = {expected.x, expected.y, expected.z, expected.w};
    return floatsNear(a, e, tolerance);
}

inline ::testing::AssertionResult matrixNear(const KxMatrix44& actual, const KxMatrix44& expected,
                                             float tolerance = 1e-5f)
{
    float a[16];
    float e[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = actual.m[i / 4][i % 4];
        e[i] = expected.m[i / 4][i % 4];
    }
    return floatsNear(a, e, tolerance);
}

inline KxMatrix44 translationMatrix(const KxVector3& t)
{
    KxMatrix44 m;
    m.setRow(3, {t, 1.0f});
    return m;
}

// Rotation about one axis (0 X, 1 Y, 2 Z) by the engine's own builder.
inline KxMatrix44 axisRotation(int axis, float angle)
{
    const KxVector3 angles{axis == 0 ? angle : 0.0f, axis == 1 ? angle : 0.0f, axis == 2 ? angle : 0.0f};
    KxMatrix44 m;
    m.setEulerTranslation(angles, KxVector3::ZERO);
    return m;
}
