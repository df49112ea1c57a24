#include "engine/math/collision/aabb_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "engine/math/collision/box_box_contact.h"
#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/obb_obb.h"
#include "engine/math/collision/obb_overlap.h"
#include "engine/math/collision/overlap_box_sphere.h"
#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/collision/contact_expect.h"
#include "tests/engine/math/math_expect.h"

namespace {

using Sweep = std::function<bool(const KxAABB& box, const KxVector3& move, float* travelled, KxContactInfo* boxInfo,
                                 KxContactInfo* otherInfo)>;
// The pair's static contact, box record first.
using StaticContact = std::function<bool(const KxAABB& box, KxContactInfo* boxInfo, KxContactInfo* otherInfo)>;

// One partner of the moving box, through the moving test and the static
// contact it must run first.
struct Partner {
    std::string name;
    Sweep sweep;
    StaticContact contact;
};

Partner boxPartner(const KxAABB& other)
{
    return {"box",
            [=](const KxAABB& box, const KxVector3& move, float* t, KxContactInfo* a, KxContactInfo* b) {
                return KxCollision::sweepAABBAABB(box, other, move, t, a, b);
            },
            [=](const KxAABB& box, KxContactInfo* a, KxContactInfo* b) {
                return KxCollision::contactAABBAABB(box, other, a, b, true, true);
            }};
}
Partner capsulePartner(const KxCapsule& other)
{
    return {"capsule",
            [=](const KxAABB& box, const KxVector3& move, float* t, KxContactInfo* a, KxContactInfo* b) {
                return KxCollision::sweepAABBCapsule(box, other, move, t, a, b);
            },
            [=](const KxAABB& box, KxContactInfo* a, KxContactInfo* b) {
                return KxCollision::contactAABBCapsule(box, other, a, b);
            }};
}
Partner obbPartner(const KxOBB& other)
{
    return {"oriented box",
            [=](const KxAABB& box, const KxVector3& move, float* t, KxContactInfo* a, KxContactInfo* b) {
                return KxCollision::sweepAABBOBB(box, other, move, t, a, b);
            },
            [=](const KxAABB& box, KxContactInfo* a, KxContactInfo* b) {
                return KxCollision::contactAABBOBB(box, other, a, b);
            }};
}
// The sphere-box contact takes the sphere and its record first.
Partner spherePartner(const KxSphere& other)
{
    return {"sphere",
            [=](const KxAABB& box, const KxVector3& move, float* t, KxContactInfo* a, KxContactInfo* b) {
                return KxCollision::sweepAABBSphere(box, other, move, t, a, b);
            },
            [=](const KxAABB& box, KxContactInfo* a, KxContactInfo* b) {
                return KxCollision::contactSphereAABB(other, box, b, a);
            }};
}

KxOBB turnedBox(const KxVector3& centre)
{
    KxOBB obb;
    obb.coord = axisRotation(0, 0.7f);
    obb.coord.setRow(3, {centre, 1.0f});
    obb.extent = {1, 0.6f, 0.6f};
    return obb;
}

const KxAABB kBox{{-1, -1, -1}, {1, 1, 1}};

// Each partner with its face nearest the box at x = centreX − 1, across the
// box's path along +x.
std::vector<Partner> partnersAt(float centreX)
{
    return {boxPartner({{centreX - 1, -0.5f, -2}, {centreX + 1, 2, 0.5f}}),
            capsulePartner({{centreX, -3, 0.2f}, {centreX, 3, 0.2f}, 1}), obbPartner(turnedBox({centreX, 0.2f, -0.1f})),
            spherePartner({centreX, 0.3f, -0.2f, 1})};
}

bool sameRecord(const KxContactInfo& a, const KxContactInfo& b)
{
    return recordNear(a, {b.point, b.normal, b.depth, b.hit}, 0.0f) && a.travelled == b.travelled;
}

// A record in a state no test writes.
KxContactInfo marked()
{
    KxContactInfo info;
    info.set({7, 7, 7}, {0, 0, 1}, 42.0f, 42.0f, false);
    return info;
}

TEST(SweepAABBByPortal, TouchingAtStartTravelsNothingWhateverTheMotion)
{
    const KxVector3 moves[] = {{0, 0, 0}, {1e-5f, 0, 0}, {8, 0, 0}, {-50, 3, 2}};
    for (const Partner& p : partnersAt(1.5f)) {
        KxContactInfo staticBox, staticOther;
        ASSERT_TRUE(p.contact(kBox, &staticBox, &staticOther)) << p.name;
        for (const KxVector3& move : moves) {
            SCOPED_TRACE(p.name + " moving " + std::to_string(move.x));
            float travelled = 99.0f;
            KxContactInfo box = marked(), other = marked();
            ASSERT_TRUE(p.sweep(kBox, move, &travelled, &box, &other));
            EXPECT_EQ(travelled, 0.0f);
            // The static test's records as it wrote them: for the sphere, its own
            // record (written first by the sphere-first test) is the partner's.
            EXPECT_TRUE(sameRecord(box, staticBox));
            EXPECT_TRUE(sameRecord(other, staticOther));
            EXPECT_LT(box.depth, 0.0f);
        }
    }
}

TEST(SweepAABBByPortal, NoMotionApartAnswersFalse)
{
    // Squared lengths 0 and 9e-8, both below FLT_EPSILON.
    const KxVector3 moves[] = {{0, 0, 0}, {3e-4f, 0, 0}, {0, 0, -3e-4f}};
    for (const Partner& p : partnersAt(6.0f)) {
        KxContactInfo staticBox = marked(), staticOther = marked();
        ASSERT_FALSE(p.contact(kBox, &staticBox, &staticOther)) << p.name;
        for (const KxVector3& move : moves) {
            float travelled = 99.0f;
            KxContactInfo box = marked(), other = marked();
            EXPECT_FALSE(p.sweep(kBox, move, &travelled, &box, &other)) << p.name;
            // Nothing but the static test wrote anything.
            EXPECT_EQ(travelled, 99.0f) << p.name;
            EXPECT_TRUE(sameRecord(box, staticBox)) << p.name;
            EXPECT_TRUE(sameRecord(other, staticOther)) << p.name;
        }
    }
}

TEST(SweepAABBByPortal, MeetingHalfwayTravelsHalfTheMotion)
{
    for (const Partner& p : partnersAt(6.0f)) {
        SCOPED_TRACE(p.name);
        float travelled = 99.0f;
        KxContactInfo box = marked(), other = marked();
        ASSERT_TRUE(p.sweep(kBox, {8, 0, 0}, &travelled, &box, &other));
        EXPECT_NEAR(travelled, 4.0f, 1e-3f);
        EXPECT_EQ(box.travelled, travelled);
        EXPECT_EQ(other.travelled, 0.0f);
        EXPECT_EQ(box.depth, 0.0f);
        EXPECT_EQ(other.depth, 0.0f);
        EXPECT_TRUE(box.hit && other.hit);
        EXPECT_TRUE(vectorNear(box.normal, {1, 0, 0}, 1e-3f));
        EXPECT_TRUE(vectorNear(other.normal, -box.normal, 0.0f));
        EXPECT_NEAR(box.point.x, 5.0f, 1e-3f);
        EXPECT_NEAR(other.point.x, 5.0f, 1e-3f);
    }
}

TEST(SweepAABBByPortal, MotionShortOfThePartnerAnswersFalse)
{
    for (const Partner& p : partnersAt(6.0f)) {
        for (const KxVector3& move : {KxVector3{3.9f, 0, 0}, KxVector3{-8, 0, 0}, KxVector3{0, 8, 0}}) {
            EXPECT_FALSE(p.sweep(kBox, move, nullptr, nullptr, nullptr)) << p.name << " " << move.x;
        }
    }
}

// Every combination of absent outputs gives the same answer and the same
// values in the outputs that are there.
TEST(SweepAABBByPortal, AcceptsAnyNullOutputs)
{
    const KxVector3 moves[] = {{8, 0, 0}, {3, 0, 0}};
    for (const float x : {1.5f, 6.0f}) {
        for (const Partner& p : partnersAt(x)) {
            for (const KxVector3& move : moves) {
                float fullTravelled = 99.0f;
                KxContactInfo fullBox = marked(), fullOther = marked();
                const bool full = p.sweep(kBox, move, &fullTravelled, &fullBox, &fullOther);
                for (int mask = 0; mask < 7; ++mask) {
                    SCOPED_TRACE(p.name + " at " + std::to_string(x) + " mask " + std::to_string(mask));
                    float travelled = 99.0f;
                    KxContactInfo box = marked(), other = marked();
                    const bool result = p.sweep(kBox, move, (mask & 1) ? &travelled : nullptr,
                                                (mask & 2) ? &box : nullptr, (mask & 4) ? &other : nullptr);
                    ASSERT_EQ(result, full);
                    if (!result)
                        continue;
                    if (mask & 1) {
                        EXPECT_EQ(travelled, fullTravelled);
                    }
                    if (mask & 2) {
                        EXPECT_TRUE(sameRecord(box, fullBox));
                    }
                    if (mask & 4) {
                        EXPECT_TRUE(sameRecord(other, fullOther));
                    }
                }
            }
        }
    }
}

// Ground truth by stepping: the box moved by move·s for s = k / kSteps is
// put to the pair's static overlap test.
constexpr int kSteps = 1000;
// Grown or shrunk by this much, the box brackets the first contact: the
// reported time must lie between the sampled first-overlap times of the
// grown box and of the shrunk one.
constexpr float kGrow = 0.01f;

KxAABB moved(const KxAABB& box, const KxVector3& by, float grow)
{
    const KxVector3 g{grow, grow, grow};
    return {box.minpos + by - g, box.maxpos + by + g};
}

// First sampled fraction at which the (grown) box overlaps, if any.
std::optional<float> sampledFirstHit(const std::function<bool(const KxAABB&)>& overlaps, const KxAABB& box,
                                     const KxVector3& move, float grow)
{
    for (int k = 0; k <= kSteps; ++k) {
        const float s = float(k) / kSteps;
        if (overlaps(moved(box, move * s, grow)))
            return s;
    }
    return std::nullopt;
}

// Distance from the point to the shape's surface, inside or out.
float surfaceGapAABB(const KxAABB& box, const KxVector3& p)
{
    const float outside = KxCollision::distSqPointAABB(box, p);
    if (outside > 0.0f)
        return std::sqrt(outside);
    float inside = FLT_MAX;
    for (int i = 0; i < 3; ++i)
        inside = std::min({inside, p[i] - box.minpos[i], box.maxpos[i] - p[i]});
    return inside;
}

struct TruthCase {
    std::string name;
    std::function<bool(const KxAABB&)> overlaps;
    Sweep sweep;
    std::function<float(const KxVector3&)> surfaceGap;
    KxVector3 centre;
};

TruthCase truthCase(RandomShapes& shapes, int kind)
{
    switch (kind) {
        case 0: {
            const KxAABB b = shapes.box();
            return {"box",
                    [=](const KxAABB& a) { return KxCollision::contactAABBAABB(a, b, nullptr, nullptr, false, false); },
                    boxPartner(b).sweep, [=](const KxVector3& p) { return surfaceGapAABB(b, p); },
                    (b.minpos + b.maxpos) * 0.5f};
        }
        case 1: {
            const KxCapsule c = shapes.capsule();
            return {"capsule", [=](const KxAABB& a) { return KxCollision::testCapsuleAABB(c, a); },
                    capsulePartner(c).sweep,
                    [=](const KxVector3& p) {
                        return std::fabs(std::sqrt(KxCollision::distSqPointSegment({c.p0, c.p1}, p)) - c.r);
                    },
                    (c.p0 + c.p1) * 0.5f};
        }
        case 2: {
            const KxOBB o = shapes.obb();
            const KxVector3 e = o.extent;
            return {"oriented box", [=](const KxAABB& a) { return KxCollision::testAABBOBB(a, o); },
                    obbPartner(o).sweep,
                    [=](const KxVector3& p) {
                        // Unit axes: box space keeps distances.
                        const KxVector3 local = o.coord.getInverse().transformPoint(p);
                        return surfaceGapAABB({-1.0f * e, e}, local);
                    },
                    o.coord.getRow(3).getVector3()};
        }
        default: {
            const KxSphere s = shapes.sphere();
            return {"sphere", [=](const KxAABB& a) { return KxCollision::testAABBSphere(a, s); },
                    spherePartner(s).sweep,
                    [=](const KxVector3& p) { return std::fabs((p - s.getPos()).length() - s.r); }, s.getPos()};
        }
    }
}

TEST(SweepAABBByPortal, FirstContactAgreesWithSampledGroundTruth)
{
    RandomShapes shapes(0xb0c5u, 5.0f);
    for (int kind = 0; kind < 4; ++kind) {
        int hits = 0, misses = 0;
        for (int i = 0; hits + misses < 60; ++i) {
            const TruthCase c = truthCase(shapes, kind);
            const KxAABB box = shapes.box();
            if (c.overlaps(moved(box, KxVector3::ZERO, kGrow)))
                continue;
            // Mostly aimed near the partner's centre, reaching short of it or past
            // it; every fourth in any direction, mostly passing by.
            const KxVector3 boxCentre = (box.minpos + box.maxpos) * 0.5f;
            const KxVector3 move = i % 4 == 3
                                       ? shapes.direction() * shapes.uniform(1.0f, 14.0f)
                                       : (c.centre + shapes.point(1.5f) - boxCentre) * shapes.uniform(0.3f, 1.6f);
            SCOPED_TRACE(c.name + " case " + std::to_string(i));

            float travelled = -1.0f;
            KxContactInfo boxInfo, otherInfo;
            const bool hit = c.sweep(box, move, &travelled, &boxInfo, &otherInfo);
            const std::optional<float> grown = sampledFirstHit(c.overlaps, box, move, kGrow);
            const std::optional<float> shrunk = sampledFirstHit(c.overlaps, box, move, -kGrow);
            if (!hit) {
                ++misses;
                EXPECT_FALSE(shrunk.has_value()) << "missed a contact at " << *shrunk;
                continue;
            }
            ++hits;
            const float t = travelled / move.length();
            ASSERT_TRUE(grown.has_value()) << "contact at " << t << " that never happens";
            EXPECT_GE(t, *grown - 1.0f / kSteps);
            if (shrunk) {
                EXPECT_LE(t, *shrunk);
            }
            // The points lie on the two surfaces as they are at that time.
            EXPECT_LE(surfaceGapAABB(moved(box, move * t, 0.0f), boxInfo.point), kGrow);
            EXPECT_LE(c.surfaceGap(otherInfo.point), kGrow);
            EXPECT_NEAR(boxInfo.normal.length(), 1.0f, 1e-4f);
            EXPECT_TRUE(vectorNear(otherInfo.normal, -boxInfo.normal, 0.0f));
            EXPECT_GE(boxInfo.normal.dot(move), 0.0f);
        }
        // Both outcomes are well represented.
        EXPECT_GE(hits, 15) << kind;
        EXPECT_GE(misses, 10) << kind;
    }
}

} // namespace
