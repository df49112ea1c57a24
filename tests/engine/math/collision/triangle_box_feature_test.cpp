#include "engine/math/collision/triangle_box_feature.h"

#include <gtest/gtest.h>

#include "engine/math/collision/closest_point.h"
#include "tests/engine/math/collision/contact_expect.h"

namespace {

// Horizontal, normal +y, spanning x and z from −5 to 5.
const KxTriangle kFloor{{-5, 0, -5}, {0, 0, 5}, {5, 0, -5}};

KxAABB boxAround(const KxVector3& centre, float half)
{
    return {centre - KxVector3{half, half, half}, centre + KxVector3{half, half, half}};
}

TEST(TriangleBoxFeature, FaceEdgeAndVertexRegions)
{
    struct Case {
        const char* what;
        KxAABB box;
        KxVector3 trianglePoint; // where the triangle's record must lie
    };
    const Case cases[] = {
        // The plane point under the box's lowest corner lies over the face.
        {"2 above the face", {{-0.5f, 2, -0.5f}, {0.5f, 3, 0.5f}}, {}},
        // Beside edge p0-p1: the point on that edge at the box test's distance.
        {"beside edge p0-p1", boxAround({-5, 1.5f, 3}, 0.5f), {}},
        {"beyond vertex p0", boxAround({-8, 1.5f, -8}, 0.5f), kFloor.p0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KxContactInfo triangleInfo, boxInfo;
        EXPECT_FALSE(KxCollision::contactTriangleAABBFeature(kFloor, c.box, &triangleInfo, &boxInfo));
        EXPECT_GT(triangleInfo.depth, 0.0f);
        EXPECT_TRUE(recordsMirror(triangleInfo, boxInfo));
        EXPECT_FALSE(boxInfo.hit);
        // The records join the triangle's point and the box's across the gap.
        EXPECT_TRUE(vectorNear(triangleInfo.point + triangleInfo.normal * triangleInfo.depth, boxInfo.point, 1e-4f));
    }

    KxContactInfo face, faceBox;
    KxCollision::contactTriangleAABBFeature(kFloor, cases[0].box, &face, &faceBox);
    EXPECT_TRUE(recordNear(face, {{faceBox.point.x, 0, faceBox.point.z}, {0, 1, 0}, 2.0f, false}));

    KxContactInfo edge;
    KxCollision::contactTriangleAABBFeature(kFloor, cases[1].box, &edge, nullptr);
    EXPECT_LT(KxCollision::distSqPointSegment({kFloor.p0, kFloor.p1}, edge.point), 1e-8f);

    KxContactInfo vertex;
    KxCollision::contactTriangleAABBFeature(kFloor, cases[2].box, &vertex, nullptr);
    EXPECT_TRUE(vectorNear(vertex.point, kFloor.p0));
}

TEST(TriangleBoxFeature, HitsOnlyAtADistanceOfExactlyZero)
{
    struct Case {
        const char* what;
        KxAABB box;
        bool expected;
    };
    const Case cases[] = {
        {"resting on the face", {{-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}}, true},
        {"just above", {{-0.5f, 0.001f, -0.5f}, {0.5f, 1, 0.5f}}, false},
        {"cutting the plane", {{-0.5f, -0.25f, -0.5f}, {0.5f, 1, 0.5f}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KxContactInfo triangleInfo, boxInfo;
        EXPECT_EQ(KxCollision::contactTriangleAABBFeature(kFloor, c.box, &triangleInfo, &boxInfo), c.expected);
        EXPECT_EQ(triangleInfo.hit, c.expected);
        EXPECT_EQ(boxInfo.hit, c.expected);
    }
    EXPECT_TRUE(KxCollision::contactTriangleAABBFeature(kFloor, cases[0].box, nullptr, nullptr));
}

} // namespace
