#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// Sampled reference for the moving tests: the moving shape is stepped along
// its displacement and its signed clearance from the partner (distance minus
// radii, negative inside) is measured at each step with the static distance
// routines. Clearance changes by at most one step length per step, so with a
// band of at least one step:
// - no sample within the band: the shapes never touch;
// - a sample at or below −band: they touch, first between the last sample
//   above +band and that sample;
// - otherwise the path only grazes the partner and the case is skipped.
struct SampledContact {
    enum class Kind { MISS, HIT, GRAZE } kind;
    float earliest; // first contact lies in [earliest, latest] (distance along d)
    float latest;
};

inline SampledContact sampleFirstContact(const std::function<float(float)>& clearanceAtFraction, float length,
                                         int steps, float band)
{
    const float step = length / float(steps);
    int firstNear = -1;
    for (int i = 0; i <= steps; ++i) {
        const float clearance = clearanceAtFraction(float(i) / float(steps));
        if (firstNear < 0 && clearance <= band)
            firstNear = i;
        if (clearance <= -band) {
            return {SampledContact::Kind::HIT, std::fmax(0.0f, float(firstNear - 1) * step), float(i) * step};
        }
    }
    if (firstNear < 0)
        return {SampledContact::Kind::MISS, 0.0f, 0.0f};
    return {SampledContact::Kind::GRAZE, 0.0f, 0.0f};
}

// Compares one moving test's answer with the sampled reference; grazes pass.
inline ::testing::AssertionResult agreesWithSampling(const SampledContact& truth, bool hit, float travelled,
                                                     float slack)
{
    switch (truth.kind) {
        case SampledContact::Kind::GRAZE:
            return ::testing::AssertionSuccess();
        case SampledContact::Kind::MISS:
            if (!hit)
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "hit at " << travelled << " but sampling misses";
        case SampledContact::Kind::HIT:
            if (!hit) {
                return ::testing::AssertionFailure()
                       << "missed; sampling touches within [" << truth.earliest << ", " << truth.latest << "]";
            }
            if (travelled < truth.earliest - slack || travelled > truth.latest + slack) {
                return ::testing::AssertionFailure() << "travelled " << travelled << " outside sampled ["
                                                     << truth.earliest << ", " << truth.latest << "]";
            }
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure();
}
