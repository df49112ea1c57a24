#include "engine/math/collision/triangle_box_contact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/math/collision/closest_point.h"
#include "engine/math/collision/triangle_box_feature.h"
#include "tests/engine/math/collision/contact_expect.h"

namespace {

const KxAABB kBox{{-1, -1, -1}, {1, 1, 1}};

// Horizontal at height y with its first edge along X, normal −y.
KxTriangle flatAt(float y)
{
    return {{-0.5f, y, -0.5f}, {0.5f, y, -0.5f}, {0, y, 0.5f}};
}

bool sameRecord(const KxContactInfo& a, const KxContactInfo& b)
{
    return vectorNear(a.point, b.point, 0) && vectorNear(a.normal, b.normal, 0) && a.depth == b.depth &&
           a.travelled == b.travelled && a.hit == b.hit;
}

TEST(TriangleBoxContact, SeparatedAndTouchingPairsAreTheClosestFeatures)
{
    // 1 above the top face: the vertical axis Z × edge separates. On the top
    // face: the interval [1, 1] against [−1, 1] counts as separated too, and
    // the closest features report the touch at distance 0.
    const struct {
        const char* what;
        float height;
        bool hit;
    } cases[] = {{"1 above the top face", 2, false}, {"lying on the top face", 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KxTriangle t = flatAt(c.height);
        KxContactInfo triangleInfo, boxInfo, featureTriangle, featureBox;
        EXPECT_EQ(KxCollision::contactTriangleAABB(t, kBox, &triangleInfo, &boxInfo), c.hit);
        KxCollision::contactTriangleAABBFeature(t, kBox, &featureTriangle, &featureBox);
        EXPECT_TRUE(sameRecord(triangleInfo, featureTriangle));
        EXPECT_TRUE(sameRecord(boxInfo, featureBox));
        EXPECT_FLOAT_EQ(triangleInfo.depth, c.height - 1);
    }
}

TEST(TriangleBoxContact, PenetrationIsSpannedAfterAPushOutOfElevenTenths)
{
    // 0.2 into the top face: the least penetration is 0.2 straight up.
    const KxTriangle t = flatAt(0.8f);
    KxContactInfo triangleInfo, boxInfo;
    ASSERT_TRUE(KxCollision::contactTriangleAABB(t, kBox, &triangleInfo, &boxInfo));
    EXPECT_NEAR(triangleInfo.depth, -0.2f, 1e-5f);
    EXPECT_TRUE(vectorNear(triangleInfo.normal, {0, -1, 0}));
    EXPECT_TRUE(vectorNear(boxInfo.normal, {0, 1, 0}));
    EXPECT_NEAR(triangleInfo.point.y, 0.8f, 1e-5f);
    EXPECT_NEAR(boxInfo.point.y, 1.0f, 1e-5f);
    EXPECT_TRUE(recordsMirror(triangleInfo, boxInfo));
    EXPECT_TRUE(triangleInfo.hit);
    EXPECT_EQ(triangleInfo.travelled, 0.0f);

    // The points are those of the closest features once the triangle is moved
    // up by 1.1 × 0.2, the triangle's then moved back down.
    const KxVector3 push{0, 0.22f, 0};
    KxContactInfo movedTriangle, movedBox;
    KxCollision::contactTriangleAABBFeature({t.p0 + push, t.p1 + push, t.p2 + push}, kBox, &movedTriangle, &movedBox);
    EXPECT_NEAR(movedTriangle.depth, 0.02f, 1e-5f);
    EXPECT_TRUE(vectorNear(boxInfo.point, movedBox.point, 1e-5f));
    EXPECT_TRUE(vectorNear(triangleInfo.point, movedTriangle.point - push, 1e-5f));
}

TEST(TriangleBoxContact, AnEdgeAxisSpanningTheBoxExactlyIsSkipped)
{
    // Edge p0-p1 along X in z = −1, p2 in z = +1: on the axis Y × edge (the z
    // axis) the triangle spans exactly the box's [−1, 1].
    const KxTriangle t{{-0.5f, 0.5f, -1}, {0.5f, 0.5f, -1}, {0, 0.9f, 1}};
    const KxVector3 axis = KxVector3{0, 1, 0}.cross(t.p1 - t.p0).getNormalized();
    const float a = axis.dot(t.p0), b = axis.dot(t.p2);
    float depth = 0.0f;
    uint8_t side = 0;
    ASSERT_EQ(KxCollision::separateIntervals(std::fmin(a, b), std::fmax(a, b), -1, 1, &depth, &side), 2u);

    KxContactInfo triangleInfo, boxInfo;
    ASSERT_TRUE(KxCollision::contactTriangleAABB(t, kBox, &triangleInfo, &boxInfo));
    EXPECT_LT(triangleInfo.depth, 0.0f);
    EXPECT_TRUE(recordsMirror(triangleInfo, boxInfo));
}

TEST(TriangleBoxContact, OrientedBoxRecordsComeBackInTheWorld)
{
    // Extents (2, 1, 0.5) turned 90° about Y: 0.5 along world x, 2 along z.
    KxOBB box;
    box.coord.setEulerTranslation({0, float(M_PI / 2), 0}, {10, 0, 0});
    box.extent = {2, 1, 0.5f};
    // Upright in x = 11.5, facing the box.
    const KxTriangle t{{11.5f, -5, -5}, {11.5f, 0, 5}, {11.5f, 5, -5}};
    KxContactInfo triangleInfo, boxInfo;
    EXPECT_FALSE(KxCollision::contactTriangleOBB(t, box, &triangleInfo, &boxInfo));
    EXPECT_NEAR(triangleInfo.depth, 1.0f, 1e-5f);
    EXPECT_TRUE(vectorNear(triangleInfo.normal, {-1, 0, 0}, 1e-5f));
    EXPECT_TRUE(vectorNear(boxInfo.normal, {1, 0, 0}, 1e-5f));
    EXPECT_NEAR(triangleInfo.point.x, 11.5f, 1e-5f);
    EXPECT_NEAR(boxInfo.point.x, 10.5f, 1e-5f);
    EXPECT_LE(std::fabs(boxInfo.point.z - 0.0f), 2.0f + 1e-5f);

    // Cutting 0.25 into the box's world +x face.
    const KxTriangle cutting{{10.25f, -5, -5}, {10.25f, 0, 5}, {10.25f, 5, -5}};
    ASSERT_TRUE(KxCollision::contactTriangleOBB(cutting, box, &triangleInfo, &boxInfo));
    EXPECT_NEAR(triangleInfo.depth, -0.25f, 1e-4f);
    EXPECT_TRUE(vectorNear(boxInfo.normal, {1, 0, 0}, 1e-4f));
    EXPECT_TRUE(vectorNear(triangleInfo.normal, {-1, 0, 0}, 1e-4f));
}

} // namespace
