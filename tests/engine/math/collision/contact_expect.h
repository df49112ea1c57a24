#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "engine/math/collision/contact_info.h"
#include "tests/engine/math/math_expect.h"

// Checks of contact records: against expected values, and the two records of
// one contact against each other.

struct ExpectedRecord {
    KxVector3 point;
    KxVector3 normal;
    float distance;
    bool hit;
};

inline ::testing::AssertionResult recordNear(const KxContactInfo& info, const ExpectedRecord& expected,
                                             float tolerance = 1e-5f)
{
    if (auto point = vectorNear(info.point, expected.point, tolerance); !point) {
        return point << " (point)";
    }
    if (auto normal = vectorNear(info.normal, expected.normal, tolerance); !normal) {
        return normal << " (normal)";
    }
    if (!(std::fabs(info.depth - expected.distance) <= tolerance)) {
        return ::testing::AssertionFailure() << "distance " << info.depth << " expected " << expected.distance;
    }
    if (info.hit != expected.hit) {
        return ::testing::AssertionFailure() << "hit flag " << info.hit << " expected " << expected.hit;
    }
    return ::testing::AssertionSuccess();
}

// Every component of b is a's with the sign bit flipped (so 0 pairs with −0).
inline bool isSignFlipped(const KxVector3& a, const KxVector3& b)
{
    const float ca[3] = {a.x, a.y, a.z};
    const float cb[3] = {b.x, b.y, b.z};
    for (int i = 0; i < 3; ++i) {
        if ((std::bit_cast<uint32_t>(ca[i]) ^ 0x80000000u) != std::bit_cast<uint32_t>(cb[i])) {
            return false;
        }
    }
    return true;
}

// The two records of one contact: opposite normals by a sign-bit flip, the
// same distance and flag, the fourth floats 0.
inline ::testing::AssertionResult recordsMirror(const KxContactInfo& a, const KxContactInfo& b)
{
    if (!isSignFlipped(a.normal, b.normal)) {
        return ::testing::AssertionFailure()
               << "normals (" << a.normal.x << ", " << a.normal.y << ", " << a.normal.z << ") and (" << b.normal.x
               << ", " << b.normal.y << ", " << b.normal.z << ") are no sign flip";
    }
    if (std::bit_cast<uint32_t>(a.depth) != std::bit_cast<uint32_t>(b.depth)) {
        return ::testing::AssertionFailure() << "distances " << a.depth << " and " << b.depth;
    }
    if (a.hit != b.hit)
        return ::testing::AssertionFailure() << "hit flags differ";
    if (a.point.w != 0.0f || a.normal.w != 0.0f || b.point.w != 0.0f || b.normal.w != 0.0f) {
        return ::testing::AssertionFailure() << "a fourth float is not 0";
    }
    return ::testing::AssertionSuccess();
}
