#include "engine/math/collision/box_plane_contact.h"

#include <gtest/gtest.h>

#include "tests/engine/math/collision/contact_expect.h"

namespace {

const KxAABB kBox{{0, 0, 0}, {10, 10, 10}};

struct Case {
    const char* what;
    float height; // of the plane y = height
    bool result;
    ExpectedRecord box, plane;
};

// The plane y = height as a general plane and as the horizontal plane.
const Case kHorizontalCases[] = {
    {"cut, larger part above", 3, true, {{0, 0, 0}, {0, -1, 0}, -3, true}, {{0, 3, 0}, {0, 1, 0}, -3, true}},
    {"cut, larger part below", 8, true, {{0, 10, 0}, {0, 1, 0}, -2, true}, {{0, 8, 0}, {0, -1, 0}, -2, true}},
    {"cut in halves: the positive side", 5, true, {{0, 0, 0}, {0, -1, 0}, -5, true}, {{0, 5, 0}, {0, 1, 0}, -5, true}},
    {"clear above the plane", -2, false, {{0, 0, 0}, {0, -1, 0}, 2, false}, {{0, -2, 0}, {0, 1, 0}, 2, false}},
    {"clear below the plane", 12, false, {{0, 10, 0}, {0, 1, 0}, 2, false}, {{0, 12, 0}, {0, -1, 0}, 2, false}},
    {"touching the top face is no hit",
     10,
     false,
     {{0, 10, 0}, {0, 1, 0}, 0, false},
     {{0, 10, 0}, {0, -1, 0}, 0, false}},
};

TEST(ContactAABBPlane, TwoSidedPlaneCutsAndClearances)
{
    for (const Case& c : kHorizontalCases) {
        KxContactInfo box, plane;
        EXPECT_EQ(KxCollision::contactAABBPlane(kBox, {0, 1, 0, -c.height}, &box, &plane, false), c.result) << c.what;
        EXPECT_TRUE(recordNear(box, c.box)) << c.what;
        EXPECT_TRUE(recordNear(plane, c.plane)) << c.what;
        EXPECT_TRUE(recordsMirror(box, plane)) << c.what;
    }
}

TEST(ContactAABBPlane, HorizontalPlaneGivesTheGeneralPlanesRecords)
{
    for (const Case& c : kHorizontalCases) {
        KxContactInfo box, plane;
        EXPECT_EQ(KxCollision::contactAABBPlaneXZ(kBox, {-c.height}, &box, &plane), c.result) << c.what;
        EXPECT_TRUE(recordNear(box, c.box, 0.0f)) << c.what;
        EXPECT_TRUE(recordNear(plane, c.plane, 0.0f)) << c.what;
        EXPECT_TRUE(recordsMirror(box, plane)) << c.what;
    }
}

TEST(ContactAABBPlane, SlantedPlaneUsesTheExtremeCorners)
{
    const float k = 0.70710678f;
    KxContactInfo box, plane;
    EXPECT_TRUE(KxCollision::contactAABBPlane(kBox, {-k, k, 0, -1}, &box, &plane, false));
    EXPECT_TRUE(recordNear(box, {{0, 10, 0}, {-k, k, 0}, -6.0710678f, true}));
    EXPECT_TRUE(recordNear(plane, {{4.2928932f, 5.7071068f, 0}, {k, -k, 0}, -6.0710678f, true}));
}

TEST(ContactAABBPlane, SkipCutTreatsACuttingBoxAsClearAndNullRecordsAreSkipped)
{
    KxContactInfo box;
    EXPECT_FALSE(KxCollision::contactAABBPlane(kBox, {0, 1, 0, -3}, &box, nullptr, true));
    EXPECT_TRUE(recordNear(box, {{0, 0, 0}, {0, -1, 0}, -3, false}));
    EXPECT_TRUE(KxCollision::contactAABBPlane(kBox, {0, 1, 0, -3}, nullptr, nullptr, false));
}

} // namespace
