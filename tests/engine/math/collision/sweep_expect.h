#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <initializer_list>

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

// One named cast of a ray, segment or line and what it should report.
template <class Caster>
struct CastCase {
    const char* name;
    Caster caster;
    CastExpect expected;
};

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

// Runs each case's cast, sweep(caster, partner, distance, casterRecord,
// partnerRecord), through castMatches.
template <class Caster, class Partner, class Sweep>
void expectCastCases(const Partner& partner, Sweep sweep, std::initializer_list<CastCase<Caster>> cases)
{
    for (const CastCase<Caster>& c : cases) {
        const CastCall call = [&](float* d, KxContactInfo* a, KxContactInfo* b) {
            return sweep(c.caster, partner, d, a, b);
        };
        EXPECT_TRUE(castMatches(call, c.expected)) << c.name;
    }
}
