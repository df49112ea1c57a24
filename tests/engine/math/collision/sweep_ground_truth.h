#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/collision/triangle_distance.h"
#include "tests/engine/math/collision/collision_samples.h"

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

inline std::string describeMover(const KxSphere& s)
{
    std::ostringstream out;
    out << "sphere (" << s.x << ", " << s.y << ", " << s.z << ", " << s.r << ")";
    return out.str();
}

inline std::string describeMover(const KxCapsule& c)
{
    std::ostringstream out;
    out << "capsule (" << c.p0.x << ", " << c.p0.y << ", " << c.p0.z << ") (" << c.p1.x << ", " << c.p1.y << ", "
        << c.p1.z << ") r " << c.r;
    return out.str();
}

// Random casts of a moving shape against the sampled reference. Each cast
// draws a partner, then the moving shape, then a move of length 0.5 to 6,
// from a fresh RandomShapes(seed); clearance(partner, mover, shift) is the
// signed clearance with the mover displaced by shift, and sweep(mover,
// partner, move, &travelled) the moving test. Nine in ten casts must be
// compared, not skipped as grazes.
template <class MakePartner, class MakeMover, class Sweep, class Clearance>
void checkCastsAgainstSampling(const char* partnerName, uint32_t seed, int casts, MakePartner makePartner,
                               MakeMover makeMover, Sweep sweep, Clearance clearance)
{
    constexpr int kSteps = 1000;
    RandomShapes random(seed);
    int compared = 0;
    for (int i = 0; i < casts; ++i) {
        const auto partner = makePartner(random);
        const auto mover = makeMover(random);
        const KxVector3 move = random.direction() * random.uniform(0.5f, 6.0f);
        const float length = move.length();
        const auto truth = sampleFirstContact([&](float f) { return clearance(partner, mover, move * f); }, length,
                                              kSteps, std::fmax(1e-3f, 1.5f * length / kSteps));
        float travelled = -1.0f;
        const bool hit = sweep(mover, partner, move, &travelled);
        if (truth.kind != SampledContact::Kind::GRAZE)
            ++compared;
        EXPECT_TRUE(agreesWithSampling(truth, hit, travelled, 2e-3f))
            << partnerName << " cast " << i << " " << describeMover(mover) << " move (" << move.x << ", " << move.y
            << ", " << move.z << ")";
    }
    EXPECT_GT(compared, casts * 9 / 10);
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

// The static overlap answers a stepped cast compares with: the shape's and
// those of the shape grown by a small margin (SteppedCastCheck).
struct SteppedOverlaps {
    SteppedCastCheck::Inside exact;
    SteppedCastCheck::Inside grown;
};

// Point overlap, the margin 0.01.
inline SteppedOverlaps pointOverlaps(const KxSphere& sphere)
{
    const KxSphere wide{sphere.x, sphere.y, sphere.z, sphere.r + 0.01f};
    return {[sphere](const KxVector3& p) { return KxCollision::testSpherePoint(sphere, p); },
            [wide](const KxVector3& p) { return KxCollision::testSpherePoint(wide, p); }};
}

inline SteppedOverlaps pointOverlaps(const KxCapsule& capsule)
{
    const KxCapsule wide{capsule.p0, capsule.p1, capsule.r + 0.01f};
    return {[capsule](const KxVector3& p) { return KxCollision::testCapsulePoint(capsule, p); },
            [wide](const KxVector3& p) { return KxCollision::testCapsulePoint(wide, p); }};
}

inline SteppedOverlaps pointOverlaps(const KxAABB& box)
{
    const KxVector3 margin{0.01f, 0.01f, 0.01f};
    const KxAABB wide{box.minpos - margin, box.maxpos + margin};
    return {[box](const KxVector3& p) { return KxCollision::distSqPointAABB(box, p) == 0.0f; },
            [wide](const KxVector3& p) { return KxCollision::distSqPointAABB(wide, p) == 0.0f; }};
}

inline SteppedOverlaps pointOverlaps(const KxOBB& box)
{
    const KxVector3 margin{0.01f, 0.01f, 0.01f};
    const KxOBB wide{box.coord, box.extent + margin};
    const auto inside = [](const KxOBB& b) {
        return [b](const KxVector3& p) {
            KxVector3 closest;
            return KxCollision::closestPointOBB(b, p, &closest) == 0.0f;
        };
    };
    return {inside(box), inside(wide)};
}

// A thin shape: whether the step ending at p, on a path from origin along
// dir, touches the triangle (within 0.05 for the grown answer). Compare
// with minSpan 0.
inline SteppedOverlaps stepOverlaps(const KxTriangle& triangle, const KxVector3& origin, const KxVector3& dir)
{
    const auto stepTouches = [&](float margin) {
        return [triangle, origin, dir, margin](const KxVector3& p) {
            const KxLineSegment step{p - dir * SteppedCastCheck::kStep, p};
            return (p - origin).dot(dir) > 0.0f &&
                   KxCollision::distSqTriangleSegment(triangle, step) <= margin * margin;
        };
    };
    return {stepTouches(0.0f), stepTouches(0.05f)};
}

// The path a caster follows: a ray for kRayLength, past every shape
// RandomShapes makes; a segment from p0 to p1.
struct CastPath {
    static constexpr float kRayLength = 20.0f;

    KxVector3 origin;
    KxVector3 dir;
    float length;
};

inline CastPath pathOf(const KxRay& ray)
{
    return {ray.from, ray.dir, CastPath::kRayLength};
}

inline CastPath pathOf(const KxLineSegment& segment)
{
    const KxVector3 d = segment.p1 - segment.p0;
    return {segment.p0, d.getNormalized(), d.length()};
}

// Random casters aimed near random shapes, each first hit compared with the
// stepped overlap answers (SteppedCastCheck); the test aims the casters.
template <class Caster>
class SteppedCastTest : public ::testing::Test {
protected:
    static constexpr float kMinSpan = 10 * SteppedCastCheck::kStep;

    using Cast = std::function<bool(const Caster&, float*)>;

    explicit SteppedCastTest(uint32_t seed) : mShapes(seed) {}

    void compare(const Caster& caster, const SteppedOverlaps& overlaps, const Cast& cast, float minSpan = kMinSpan,
                 bool timeStartInside = true)
    {
        const CastPath path = pathOf(caster);
        mCheck.compare(
            path.origin, path.dir, path.length, overlaps.exact, overlaps.grown,
            [&](float* distance) { return cast(caster, distance); }, minSpan, timeStartInside);
    }

    void expectEnoughCompared(int minHits, int minMisses)
    {
        EXPECT_GT(mCheck.hits, minHits);
        EXPECT_GT(mCheck.misses, minMisses);
    }

    RandomShapes mShapes;
    SteppedCastCheck mCheck;
};
