#include "engine/math/collision/pair_dispatch.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/collision/contact_expect.h"
#include "tests/engine/math/math_expect.h"

namespace {

// Runs both orders of a pair over random records; both answers must agree and
// each answer must occur.
template <class A, class B, class MakeA, class MakeB>
void expectOrdersAgree(const char* what, MakeA makeA, MakeB makeB)
{
    int overlaps = 0;
    constexpr int kCount = 400;
    for (int i = 0; i < kCount; ++i) {
        const A a = makeA();
        const B b = makeB();
        const bool forward = KxCollision::testPair(a, b);
        ASSERT_EQ(forward, KxCollision::testPair(b, a)) << what << " sample " << i;
        overlaps += forward ? 1 : 0;
    }
    EXPECT_GT(overlaps, 0) << what;
    EXPECT_LT(overlaps, kCount) << what;
}

TEST(PairDispatch, BothOrdersOfEverySharedOverlapAgree)
{
    RandomShapes r(20240607u, 2.0f);
    auto box = [&] { return r.box(); };
    auto sphere = [&] { return r.sphere(); };
    auto capsule = [&] { return r.capsule(); };
    auto line = [&] { return r.line(); };
    auto segment = [&] { return r.segment(); };
    auto ray = [&] { return r.ray(); };
    auto obb = [&] { return r.obb(); };
    expectOrdersAgree<KxAABB, KxLine>("box-line", box, line);
    expectOrdersAgree<KxAABB, KxLineSegment>("box-segment", box, segment);
    expectOrdersAgree<KxAABB, KxRay>("box-ray", box, ray);
    expectOrdersAgree<KxAABB, KxSphere>("box-sphere", box, sphere);
    expectOrdersAgree<KxAABB, KxCapsule>("box-capsule", box, capsule);
    expectOrdersAgree<KxSphere, KxLine>("sphere-line", sphere, line);
    expectOrdersAgree<KxSphere, KxLineSegment>("sphere-segment", sphere, segment);
    expectOrdersAgree<KxSphere, KxRay>("sphere-ray", sphere, ray);
    expectOrdersAgree<KxSphere, KxOBB>("sphere-obb", sphere, obb);
    expectOrdersAgree<KxSphere, KxCapsule>("sphere-capsule", sphere, capsule);
    expectOrdersAgree<KxCapsule, KxLine>("capsule-line", capsule, line);
    expectOrdersAgree<KxCapsule, KxLineSegment>("capsule-segment", capsule, segment);
    expectOrdersAgree<KxCapsule, KxRay>("capsule-ray", capsule, ray);
    auto triangle = [&] { return r.triangle(); };
    expectOrdersAgree<KxTriangle, KxSphere>("triangle-sphere", triangle, sphere);
    expectOrdersAgree<KxTriangle, KxCapsule>("triangle-capsule", triangle, capsule);

    // Thin shapes touch only on purpose: every other one passes through the
    // origin, where the fixed segment lies.
    int rays = 0, lines = 0;
    auto segmentThroughOrigin = [&] { return KxLineSegment{{-1, 0, 0}, {1, 0, 0}}; };
    auto rayFromOrigin = [&] { return KxRay{{0, 0, (rays++ % 2) ? 0.0f : 0.5f}, r.direction()}; };
    auto lineThroughOrigin = [&] { return KxLine{{0, 0, (lines++ % 2) ? 0.0f : 0.5f}, r.direction()}; };
    expectOrdersAgree<KxLineSegment, KxRay>("segment-ray", segmentThroughOrigin, rayFromOrigin);
    expectOrdersAgree<KxLine, KxLineSegment>("line-segment", lineThroughOrigin, segmentThroughOrigin);
    auto rayFromExactOrigin = [&] { return KxRay{{0, 0, 0}, r.direction()}; };
    expectOrdersAgree<KxLine, KxRay>("line-ray", lineThroughOrigin, rayFromExactOrigin);
}

TEST(PairDispatch, UnservedPairsAnswerFalseAndLeaveTheRecordUntouched)
{
    const KxPlane ground{0, 1, 0, 0};
    const KxLineSegment crossing{{0, -1, 0}, {0, 1, 0}};
    const KxRayY down{0.2f, 5, 0.2f, -1};
    const KxTriangle flat{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    // The served order answers true ...
    ASSERT_TRUE(KxCollision::testPair(crossing, ground));
    ASSERT_TRUE(KxCollision::testPair(down, flat));
    // ... the unserved ones false.
    EXPECT_FALSE(KxCollision::testPair(ground, crossing));
    EXPECT_FALSE(KxCollision::testPair(KxPlaneXZ{0}, crossing));
    EXPECT_FALSE(KxCollision::testPair(crossing, KxPlaneXZ{0}));
    EXPECT_FALSE(KxCollision::testPair(flat, ground));
    EXPECT_FALSE(KxCollision::testPair(down, KxSphere{0, 0, 0, 10}));

    KxContactInfo info;
    info.set({1, 2, 3}, {0, 0, 1}, 4.0f, 5.0f, true);
    const KxContactInfo before = info;
    auto expectUntouched = [&](bool answer, const char* what) {
        EXPECT_FALSE(answer) << what;
        EXPECT_TRUE(vectorNear(info.point, before.point, 0.0f)) << what;
        EXPECT_TRUE(vectorNear(info.normal, before.normal, 0.0f)) << what;
        EXPECT_EQ(info.depth, before.depth) << what;
        EXPECT_EQ(info.travelled, before.travelled) << what;
        EXPECT_TRUE(info.hit) << what;
    };
    expectUntouched(KxCollision::contactPair(ground, crossing, &info), "plane-segment");
    expectUntouched(KxCollision::contactPair(KxPlaneXZ{0}, crossing, &info), "planeXZ-segment");
    expectUntouched(KxCollision::contactPair(down, flat, &info), "vertical ray-triangle");
    expectUntouched(KxCollision::contactPair(KxLine{{0, 0, 0}, {1, 0, 0}}, KxPlaneXZ{0}, &info), "line-planeXZ");
    expectUntouched(KxCollision::contactPair(flat, flat, &info), "triangle-triangle");
}

TEST(PairDispatch, ThinContactsFillOnlyTheirOwnRecord)
{
    const KxLine line{{1, 0, 0}, {0, 1, 0}};
    KxContactInfo info;
    info.set({9, 9, 9}, {9, 9, 9}, 9.0f, 9.0f, false);
    // A point on the line: hit, distance 0, its parameter along the line.
    EXPECT_TRUE(KxCollision::contactPair(line, KxVector3{1, 3, 0}, &info));
    EXPECT_TRUE(info.hit);
    EXPECT_EQ(info.depth, 0.0f);
    EXPECT_FLOAT_EQ(info.travelled, 3.0f);
    EXPECT_TRUE(vectorNear(info.point, {0, 0, 0}, 0.0f));
    EXPECT_TRUE(vectorNear(info.normal, {0, 0, 0}, 0.0f));

    // A segment and a ray crossing at (2, 0, 0): each side records its own
    // parameter, 2 along the segment from p0 and 4 along the ray.
    const KxLineSegment segment{{0, 0, 0}, {4, 0, 0}};
    const KxRay ray{{2, -4, 0}, {0, 1, 0}};
    KxContactInfo segmentInfo, rayInfo;
    EXPECT_TRUE(KxCollision::contactPair(segment, ray, &segmentInfo));
    EXPECT_TRUE(KxCollision::contactPair(ray, segment, &rayInfo));
    EXPECT_FLOAT_EQ(segmentInfo.travelled, 2.0f);
    EXPECT_FLOAT_EQ(rayInfo.travelled, 4.0f);

    // Missing still records the parameter, with the flag clear; no record is fine.
    const KxRay away{{2, -4, 1}, {0, 1, 0}};
    EXPECT_FALSE(KxCollision::contactPair(segment, away, &segmentInfo));
    EXPECT_FALSE(segmentInfo.hit);
    EXPECT_FLOAT_EQ(segmentInfo.travelled, 2.0f);
    EXPECT_TRUE(KxCollision::contactPair(ray, segment, nullptr));
}

// A line, segment or ray against a volume or a plane: the other shape's test
// measures, and the thin shape's record is the other side of that contact at
// its own nearest point, with its parameter as the travelled value.
TEST(PairDispatch, ThinShapesTakeTheOtherSideOfTheContact)
{
    const KxAABB box{{0, 0, 0}, {10, 10, 10}};
    const KxPlane ground{0, 0, 1, 0};
    KxContactInfo info;
    EXPECT_FALSE(KxCollision::contactPair(KxLineSegment{{12, 5, 5}, {15, 5, 5}}, box, &info));
    EXPECT_TRUE(recordNear(info, {{12, 5, 5}, {-1, 0, 0}, 2, false}));
    EXPECT_EQ(info.travelled, 0.0f);

    EXPECT_TRUE(KxCollision::contactPair(KxLine{{-5, 5, 5}, {1, 0, 0}}, box, &info));
    EXPECT_TRUE(recordNear(info, {{0, 5, 5}, {1, 0, 0}, 0, true}));
    EXPECT_EQ(info.travelled, 5.0f);

    EXPECT_FALSE(KxCollision::contactPair(KxRay{{0, 3, 0}, {1, 0, 0}}, KxSphere{4, 0, 0, 1}, &info));
    EXPECT_TRUE(recordNear(info, {{4, 3, 0}, {0, -1, 0}, 2, false}));
    EXPECT_EQ(info.travelled, 4.0f);

    // Crossing the plane: pushed out the shorter way, its p0 the point concerned.
    EXPECT_TRUE(KxCollision::contactPair(KxLineSegment{{1, 0, -1}, {1, 0, 3}}, ground, &info));
    EXPECT_TRUE(recordNear(info, {{1, 0, -1}, {0, 0, -1}, -1, true}));

    // The ray against a plane reports the crossing with the plane's normal as stored.
    EXPECT_TRUE(KxCollision::contactPair(KxRay{{1, 1, 5}, {0, 0, -1}}, ground, &info));
    EXPECT_TRUE(recordNear(info, {{1, 1, 0}, {0, 0, 1}, 0, true}));
    EXPECT_EQ(info.travelled, 5.0f);
}

} // namespace
