#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>

#include "engine/math/collision/contact_info.h"
#include "tests/engine/math/collision/contact_expect.h"
#include "tests/engine/math/math_expect.h"

// Checks shared by the ray, segment, line and vertical-ray cast tests.

// What a cast should report: the answer and, on a hit, the distance, the
// point, the caster's normal (into the partner) and the partner's travelled
// value. The caster's travelled value is the distance.
struct CastExpect {
    bool hit;
    float distance = 0.0f;
    KxVector3 point{};
    KxVector3 normal{};
    float partnerTravelled = 0.0f;
};

// A cast under test: (distance out, caster record, partner record) -> answer.
using CastCall = std::function<bool(float*, KxContactInfo*, KxContactInfo*)>;

// Runs the cast with every output and with none; on an expected hit checks
// the distance, both records (same point, opposite normals, depth 0) and the
// travelled values.
inline ::testing::AssertionResult castMatches(const CastCall& cast, const CastExpect& expected, float tolerance = 1e-4f)
{
    float distance = -1.0f;
    KxContactInfo caster;
    KxContactInfo partner;
    const bool answer = cast(&distance, &caster, &partner);
    if (answer != expected.hit) {
        return ::testing::AssertionFailure() << "answer " << answer << " expected " << expected.hit;
    }
    if (cast(nullptr, nullptr, nullptr) != answer) {
        return ::testing::AssertionFailure() << "answer differs with null outputs";
    }
    if (!answer)
        return ::testing::AssertionSuccess();
    if (!(std::fabs(distance - expected.distance) <= tolerance)) {
        return ::testing::AssertionFailure() << "distance " << distance << " expected " << expected.distance;
    }
    if (auto r = recordNear(caster, {expected.point, expected.normal, 0.0f, true}, tolerance); !r) {
        return r << " (caster record)";
    }
    if (auto r = recordNear(partner, {caster.point, -caster.normal, 0.0f, true}, tolerance); !r) {
        return r << " (partner record)";
    }
    if (caster.travelled != distance) {
        return ::testing::AssertionFailure() << "caster travelled " << caster.travelled;
    }
    if (!(std::fabs(partner.travelled - expected.partnerTravelled) <= tolerance)) {
        return ::testing::AssertionFailure()
               << "partner travelled " << partner.travelled << " expected " << expected.partnerTravelled;
    }
    return ::testing::AssertionSuccess();
}

// Ground truth of a cast by stepping along its path: inside(t) is the static
// overlap answer at parameter t. Finds the first step at which the answer
// differs from the answer at 0 and how long the new answer then holds.
struct SampledChange {
    bool startInside = false;
    bool found = false;
    float t = 0.0f;    // middle of the step in which the answer changed
    float span = 0.0f; // length over which the changed answer held
};

inline SampledChange sampleFirstChange(const std::function<bool(float)>& inside, float length, float step)
{
    SampledChange result;
    result.startInside = inside(0.0f);
    // The last sample lies on the end of the path.
    const int count = static_cast<int>(std::ceil(length / step));
    const auto at = [&](int i) { return std::fmin(i * step, length); };
    for (int i = 1; i <= count; ++i) {
        if (inside(at(i)) == result.startInside)
            continue;
        result.found = true;
        result.t = (at(i - 1) + at(i)) * 0.5f;
        int j = i + 1;
        while (j <= count && inside(at(j)) != result.startInside)
            ++j;
        result.span = at(j - 1) - at(i - 1);
        return result;
    }
    return result;
}

// Compares casts with the stepped ground truth and counts what it compared.
// A path is ambiguous at the step size, and skipped, when the shape grown by
// a small margin disagrees with the shape about the start or about being hit
// at all, or when, starting outside, the path stays in the shape for less
// than minSpan (a graze, or an end just past the surface).
class SteppedCastCheck {
public:
    static constexpr float kStep = 0.004f;
    // Half a step plus rounding.
    static constexpr float kTolerance = kStep / 2 + 1e-3f;

    using Inside = std::function<bool(const KxVector3&)>;
    using Cast = std::function<bool(float*)>;

    // The path origin + dir·t, t in [0, length]. A path that starts inside and
    // never leaves expects a hit at its end; with timeStartInside clear, one
    // that starts inside is only expected to hit.
    void compare(const KxVector3& origin, const KxVector3& dir, float length, const Inside& exact, const Inside& grown,
                 const Cast& cast, float minSpan, bool timeStartInside = true)
    {
        const auto along = [&](const Inside& inside) {
            return sampleFirstChange([&](float t) { return inside(origin + dir * t); }, length, kStep);
        };
        const SampledChange truth = along(exact);
        const SampledChange wide = along(grown);
        if (truth.startInside != wide.startInside)
            return;
        float distance = -1.0f;
        const bool hit = cast(&distance);
        if (!truth.startInside) {
            if (!wide.found) {
                EXPECT_FALSE(hit) << "cast hit at " << distance << " where sampling found nothing";
                ++misses;
                return;
            }
            if (!truth.found || truth.span < minSpan)
                return;
        }
        ASSERT_TRUE(hit) << "sampling found " << (truth.found ? truth.t : length);
        ++hits;
        if (truth.startInside && !timeStartInside)
            return;
        EXPECT_NEAR(distance, truth.found ? truth.t : length, kTolerance);
    }

    int hits = 0;
    int misses = 0;
};
