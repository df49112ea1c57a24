#include "engine/math/collision/box_contact.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "tests/engine/math/collision/contact_expect.h"

namespace {

const KxAABB kBox{{0, 0, 0}, {10, 10, 10}};
constexpr float kR2 = 0.70710678f; // 1/√2

TEST(SeparateAABBPoint, MeasuresOutsidePointsAndLeavesTheRecordForPointsOnTheBox)
{
    KxContactInfo info;
    info.set({1, 2, 3}, {0, 1, 0}, 7.0f, 0.0f, true);
    EXPECT_TRUE(KxCollision::separateAABBPoint(kBox, {10, 5, 5}, &info)); // on a face
    EXPECT_TRUE(KxCollision::separateAABBPoint(kBox, {5, 5, 5}, &info));  // inside
    EXPECT_TRUE(recordNear(info, {{1, 2, 3}, {0, 1, 0}, 7.0f, true}));
    EXPECT_FALSE(KxCollision::separateAABBPoint(kBox, {13, 5, 14}, &info));
    EXPECT_TRUE(recordNear(info, {{10, 5, 10}, {0.6f, 0, 0.8f}, 5.0f, false}));
    EXPECT_FALSE(KxCollision::separateAABBPoint(kBox, {13, 5, 14}, nullptr));
}

TEST(ContactAABBPoint, InsidePointsTakeTheNearestFaceAndOutsideOnesTheNearestPoint)
{
    struct Case {
        const char* what;
        KxVector3 point;
        bool result;
        ExpectedRecord record;
    };
    const Case cases[] = {
        {"centre: z wins the three-way tie", {5, 5, 5}, true, {{5, 5, 10}, {0, 0, 1}, -5, true}},
        {"y and z tie: z wins", {5, 0.5f, 9.5f}, true, {{5, 0.5f, 10}, {0, 0, 1}, -0.5f, true}},
        {"near the minimum x face", {1, 5, 5}, true, {{0, 5, 5}, {-1, 0, 0}, -1, true}},
        {"on a face", {10, 5, 5}, true, {{10, 5, 5}, {1, 0, 0}, 0, true}},
        {"a hair outside", {10.0001f, 5, 5}, true, {{10, 5, 5}, {1, 0, 0}, 0.0001f, true}},
        {"outside an edge", {12, 12, 5}, false, {{10, 10, 5}, {kR2, kR2, 0}, 2.8284271f, false}},
    };
    for (const Case& c : cases) {
        KxContactInfo info;
        EXPECT_EQ(KxCollision::contactAABBPoint(kBox, c.point, &info), c.result) << c.what;
        EXPECT_TRUE(recordNear(info, c.record)) << c.what;
        EXPECT_EQ(KxCollision::contactAABBPoint(kBox, c.point, nullptr), c.result) << c.what;
    }
}

TEST(ContactAABBLineAndRay, AnswerWithThePointContactAtTheReportedParameter)
{
    struct Case {
        const char* what;
        bool isRay;
        KxVector3 from, dir;
        bool result;
        float t;
        ExpectedRecord record;
    };
    const Case cases[] = {
        {"line entering", false, {-5, 5, 5}, {1, 0, 0}, true, 5, {{0, 5, 5}, {-1, 0, 0}, 0, true}},
        {"line passing above", false, {15, 12, 5}, {1, 0, 0}, false, -15, {{0, 10, 5}, {0, 1, 0}, 2, false}},
        {"ray passing above, pointing away",
         true,
         {15, 12, 5},
         {1, 0, 0},
         false,
         0,
         {{10, 10, 5}, {0.92847669f, 0.37139068f, 0}, 5.3851648f, false}},
        {"line with a long dir", false, {5, 5, 20}, {0, 0, -2}, true, 5, {{5, 5, 10}, {0, 0, 1}, 0, true}},
        {"ray from inside", true, {5, 5, 5}, {1, 0, 0}, true, -5, {{0, 5, 5}, {-1, 0, 0}, 0, true}},
        {"ray pointing away", true, {20, 5, 5}, {1, 0, 0}, false, 0, {{10, 5, 5}, {1, 0, 0}, 10, false}},
    };
    for (const Case& c : cases) {
        KxContactInfo info;
        float t = NAN;
        const bool result = c.isRay ? KxCollision::contactAABBRay(kBox, {c.from, c.dir}, &info, &t)
                                    : KxCollision::contactAABBLine(kBox, {c.from, c.dir}, &info, &t);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_FLOAT_EQ(t, c.t) << c.what;
        EXPECT_TRUE(recordNear(info, c.record)) << c.what;
        // Without a record the squared distance decides alone.
        const bool bare = c.isRay ? KxCollision::contactAABBRay(kBox, {c.from, c.dir}, nullptr, nullptr)
                                  : KxCollision::contactAABBLine(kBox, {c.from, c.dir}, nullptr, nullptr);
        EXPECT_EQ(bare, c.result) << c.what;
    }
}

TEST(ContactAABBSegment, MissesUseThePointContactAndCrossingsArePushedOut)
{
    struct Case {
        const char* what;
        KxLineSegment segment;
        bool result;
        float t;
        ExpectedRecord record;
    };
    const Case cases[] = {
        {"beside a face", {{12, 5, 5}, {15, 5, 5}}, false, 0, {{10, 5, 5}, {1, 0, 0}, 2, false}},
        {"a point beside a face", {{12, 5, 5}, {12, 5, 5}}, false, 0, {{10, 5, 5}, {1, 0, 0}, 2, false}},
        {"poking 1 into the top", {{5, 5, 9}, {5, 5, 20}}, true, 0, {{5, 5, 10}, {0, 0, 1}, -1, true}},
        {"cutting the vertical edge",
         {{7.5f, 12, 5}, {12, 7.5f, 5}},
         true,
         3.1819806f,
         {{10, 10, 5}, {kR2, kR2, 0}, -0.35355339f, true}},
        {"the same, reversed",
         {{12, 7.5f, 5}, {7.5f, 12, 5}},
         true,
         3.1819806f,
         {{10, 10, 5}, {kR2, kR2, 0}, -0.35355339f, true}},
        {"passing the edge y = z = 10",
         {{5, 12, 9.5f}, {5, 7.5f, 14}},
         false,
         1.7677670f,
         {{5, 10, 10}, {0, kR2, kR2}, 1.0606602f, false}},
    };
    for (const Case& c : cases) {
        KxContactInfo info;
        float t = NAN;
        EXPECT_EQ(KxCollision::contactAABBSegment(kBox, c.segment, &info, &t), c.result) << c.what;
        EXPECT_NEAR(t, c.t, 1e-5f) << c.what;
        EXPECT_TRUE(recordNear(info, c.record)) << c.what;
        EXPECT_EQ(KxCollision::contactAABBSegment(kBox, c.segment, nullptr, nullptr), c.result) << c.what;
    }
}

// A flat box with the segment lying in its plane: the axes across the box
// measure nothing and are left out, the rest decides.
TEST(ContactAABBSegment, AxesWithoutADepthAreLeftOut)
{
    const KxAABB flat{{0, 0, 5}, {10, 10, 5}};
    struct Case {
        const char* what;
        KxLineSegment segment;
        ExpectedRecord record;
    };
    const Case cases[] = {
        {"lying inside", {{2, 5, 5}, {8, 5, 5}}, {{2, 5, 5}, {0, 0, 1}, 0, true}},
        {"entering across an edge", {{-2, 5, 5}, {3, 5, 5}}, {{0, 5, 5}, {0, 0, 1}, 0, true}},
    };
    for (const Case& c : cases) {
        KxContactInfo info;
        float t = NAN;
        EXPECT_TRUE(KxCollision::contactAABBSegment(flat, c.segment, &info, &t)) << c.what;
        EXPECT_TRUE(std::isfinite(t)) << c.what;
        EXPECT_TRUE(recordNear(info, c.record)) << c.what;
    }
}

TEST(ContactAABBCapsule, SubtractsTheRadiusFromTheAxisContact)
{
    struct Case {
        const char* what;
        KxCapsule capsule;
        bool result;
        ExpectedRecord box, capsuleRecord;
    };
    const Case cases[] = {
        {"apart",
         {{12, 5, 5}, {15, 5, 5}, 1},
         false,
         {{10, 5, 5}, {1, 0, 0}, 1, false},
         {{11, 5, 5}, {-1, 0, 0}, 1, false}},
        {"reaching in",
         {{12, 5, 5}, {15, 5, 5}, 3},
         true,
         {{10, 5, 5}, {1, 0, 0}, -1, true},
         {{9, 5, 5}, {-1, 0, 0}, -1, true}},
        {"axis shorter than √0.001: a sphere",
         {{12, 5, 5}, {12.01f, 5, 5}, 3},
         true,
         {{10, 5, 5}, {1, 0, 0}, -1, true},
         {{9, 5, 5}, {-1, 0, 0}, -1, true}},
    };
    for (const Case& c : cases) {
        KxContactInfo box, capsule;
        EXPECT_EQ(KxCollision::contactAABBCapsule(kBox, c.capsule, &box, &capsule), c.result) << c.what;
        EXPECT_TRUE(recordNear(box, c.box)) << c.what;
        EXPECT_TRUE(recordNear(capsule, c.capsuleRecord)) << c.what;
        EXPECT_TRUE(recordsMirror(box, capsule)) << c.what;
    }
}

} // namespace
