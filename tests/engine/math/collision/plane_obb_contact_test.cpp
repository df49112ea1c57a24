#include "engine/math/collision/plane_obb_contact.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/collision/contact_expect.h"
#include "tests/engine/math/collision/obb_samples.h"

namespace {

TEST(ContactLinePlane, CrossingParallelAndInPlane)
{
    const KxPlane plane{0, 1, 0, -2}; // y = 2
    struct Case {
        const char* what;
        KxLine line;
        bool result;
        float t;
        ExpectedRecord record;
    };
    const Case cases[] = {
        {"crossing", {{0, 5, 0}, {0, -1, 0}}, true, 3, {{0, 2, 0}, {0, 1, 0}, 0, false}},
        {"parallel, in the plane", {{1, 2.0005f, 0}, {1, 0, 0}}, true, 0, {{1, 2.0005f, 0}, {0, 1, 0}, 0, false}},
        {"parallel, just below", {{1, 1.9995f, 0}, {1, 0.0005f, 0}}, true, 0, {{1, 1.9995f, 0}, {0, 1, 0}, 0, false}},
        {"parallel, above", {{1, 5, 0}, {1, 0, 0}}, false, 0, {{1, 2, 0}, {0, 1, 0}, 3, false}},
        {"parallel, below", {{1, -1, 0}, {0, 0, 1}}, false, 0, {{1, 2, 0}, {0, 1, 0}, 3, false}},
    };
    for (const Case& c : cases) {
        KxContactInfo info;
        float t = -7;
        EXPECT_EQ(KxCollision::contactLinePlane(c.line, plane, &t, &info), c.result) << c.what;
        EXPECT_NEAR(t, c.t, 1e-5f) << c.what;
        EXPECT_EQ(info.travelled, t) << c.what;
        EXPECT_TRUE(recordNear(info, c.record)) << c.what;
        EXPECT_EQ(KxCollision::contactLinePlane(c.line, plane, nullptr, nullptr), c.result) << c.what;
    }
}

TEST(ContactSegmentPlaneXZ, CrossingTouchingAndApart)
{
    const KxPlaneXZ plane{-1}; // y = 1
    struct Case {
        const char* what;
        KxLineSegment segment;
        bool result;
        float position;
        ExpectedRecord record;
    };
    const Case cases[] = {
        {"crossing, lower end first and nearer", {{0, 0, 0}, {0, 4, 0}}, true, 0, {{0, 1, 0}, {0, 1, 0}, -1, true}},
        {"crossing, upper end nearer", {{0, 4, 0}, {0, 0.5f, 0}}, true, 3.5f, {{0, 1, 0}, {0, 1, 0}, -0.5f, true}},
        {"an end in the plane, the other above", {{2, 1, 0}, {2, 3, 0}}, true, 0, {{2, 1, 0}, {0, 1, 0}, 0, true}},
        {"the second end in the plane", {{0, 3, 0}, {0, 1, 0}}, true, 2, {{0, 1, 0}, {0, 1, 0}, 0, true}},
        {"wholly above", {{0, 2, 0}, {0, 4, 0}}, false, 0, {{0, 1, 0}, {0, 1, 0}, 1, false}},
        {"wholly below, second end nearer", {{0, -3, 0}, {0, 0, 0}}, false, 3, {{0, 1, 0}, {0, -1, 0}, 1, false}},
        {"horizontal above", {{0, 3, 0}, {5, 3, 0}}, false, 0, {{0, 1, 0}, {0, 1, 0}, 2, false}},
        {"horizontal below", {{0, -1, 0}, {5, -1, 0}}, false, 0, {{0, 1, 0}, {0, -1, 0}, 2, false}},
        {"horizontal in the plane", {{0, 1.0005f, 0}, {5, 1.0005f, 0}}, true, 0, {{0, 1.0005f, 0}, {0, 1, 0}, 0, true}},
    };
    for (const Case& c : cases) {
        KxContactInfo info;
        float position = -7;
        EXPECT_EQ(KxCollision::contactSegmentPlaneXZ(c.segment, plane, &position, &info), c.result) << c.what;
        EXPECT_NEAR(position, c.position, 1e-5f) << c.what;
        EXPECT_TRUE(recordNear(info, c.record)) << c.what;
    }
}

TEST(ContactOBBPlane, PushesBackToTheLargerSide)
{
    // Unit cube turned about z; its corners reach ±√2 along y.
    const KxOBB box = makeOBB(axisRotation(2, 0.785398163f), {0, 0, 0}, {1, 1, 1});
    // Height of the top corner (0, h, −1); the bottom one is (0, −h, −1).
    const float h = box.coord.m[0][1] + box.coord.m[1][1];
    struct Case {
        const char* what;
        float d; // the plane y = −d
        bool hit;
        ExpectedRecord boxRecord;
        KxVector3 planePoint;
    };
    const Case cases[] = {
        {"resting on the plane", h, false, {{0, -h, -1}, {0, -1, 0}, 0, false}, {0, -h, -1}},
        {"above", h + 1, false, {{0, -h, -1}, {0, -1, 0}, 1, false}, {0, -h - 1, -1}},
        {"below", -h - 1, false, {{0, h, -1}, {0, 1, 0}, 1, false}, {0, h + 1, -1}},
        {"crossing, more above", 1, true, {{0, -h, -1}, {0, -1, 0}, 1 - h, true}, {0, -1, -1}},
        {"crossing, more below", -1, true, {{0, h, -1}, {0, 1, 0}, 1 - h, true}, {0, 1, -1}},
        {"crossing at the middle: the lower corner", 0, true, {{0, -h, -1}, {0, -1, 0}, -h, true}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        KxContactInfo boxInfo, planeInfo;
        EXPECT_EQ(KxCollision::contactOBBPlane(box, {0, 1, 0, c.d}, &boxInfo, &planeInfo), c.hit) << c.what;
        EXPECT_TRUE(recordNear(boxInfo, c.boxRecord, 1e-5f)) << c.what;
        EXPECT_TRUE(vectorNear(planeInfo.point, c.planePoint, 1e-5f)) << c.what;
        EXPECT_TRUE(recordsMirror(boxInfo, planeInfo)) << c.what;

        KxContactInfo xzBox, xzPlane;
        EXPECT_EQ(KxCollision::contactOBBPlaneXZ(box, {c.d}, &xzBox, &xzPlane), c.hit) << c.what;
        EXPECT_TRUE(recordNear(xzBox, c.boxRecord, 1e-5f)) << c.what;
        EXPECT_TRUE(vectorNear(xzPlane.point, c.planePoint, 1e-5f)) << c.what;
    }
}

TEST(ContactOBBPlane, ScaledAndDegenerateInputsStayFinite)
{
    // A scaled box: corners taken through the box matrix, distances in world units.
    const KxOBB scaled = makeScaledOBB(2.0f, {0, 0, 0}, {1, 1, 1});
    KxContactInfo boxInfo, planeInfo;
    EXPECT_TRUE(KxCollision::contactOBBPlane(scaled, {0, 1, 0, -1}, &boxInfo, &planeInfo));
    EXPECT_NEAR(boxInfo.depth, -1.0f, 1e-5f);
    EXPECT_NEAR(boxInfo.point.y, 2.0f, 1e-5f);

    // A zero plane normal, a singular box: no NaN.
    KxOBB flat = makeOBB({0, 0, 0}, {1, 1, 1});
    flat.coord.setRow(1, {0, 0, 0, 0});
    const KxPlane zero{0, 0, 0, 1};
    for (const KxOBB& box : {scaled, flat}) {
        KxCollision::contactOBBPlane(box, zero, &boxInfo, &planeInfo);
        EXPECT_TRUE(finiteVector(boxInfo.point) && finiteVector(planeInfo.point));
        KxCollision::contactOBBPlane(box, {0, 1, 0, 0.5f}, &boxInfo, &planeInfo);
        EXPECT_TRUE(finiteVector(boxInfo.point) && std::isfinite(boxInfo.depth));
    }
    EXPECT_FALSE(KxCollision::contactOBBPlane(scaled, {0, 1, 0, -9}, nullptr, nullptr));
}

} // namespace
