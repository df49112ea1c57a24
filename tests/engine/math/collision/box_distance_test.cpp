#include "engine/math/collision/box_distance.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/math/collision/closest_point.h"
#include "tests/engine/math/math_expect.h"

namespace {

const KxAABB kBox{{0, 0, 0}, {2, 2, 2}};

int countSet(const uint8_t (&mask)[KxCollision::kAABBEdgeCount])
{
    int n = 0;
    for (const uint8_t byte : mask)
        n += byte;
    return n;
}

bool onBoxSurface(const KxVector3& p)
{
    return KxCollision::distSqPointAABB(kBox, p) < 1e-10f &&
           (p.x == 0 || p.x == 2 || p.y == 0 || p.y == 2 || p.z == 0 || p.z == 2);
}

TEST(OutcodeAABB, SetsOneBitPerAxisOutsideTheBox)
{
    struct Case {
        KxVector3 point;
        uint32_t code;
    };
    const Case cases[] = {
        {{1, 1, 1}, 0},   {{2, 2, 0}, 0},  {{-1, 1, 1}, 1},  {{3, 1, 1}, 2},  {{1, -1, 1}, 4},   {{1, 3, 1}, 8},
        {{1, 1, -1}, 16}, {{1, 1, 3}, 32}, {{-1, -1, 1}, 5}, {{3, 3, 3}, 42}, {{-1, 3, -1}, 25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxCollision::outcodeAABB(kBox, c.point), c.code);
}

TEST(BoxFeatures, EdgeMasksSelectTheFourEdgesOfEachNamedFace)
{
    uint8_t mask[KxCollision::kAABBEdgeCount];
    KxCollision::edgeMaskOfAABB(0, mask);
    EXPECT_EQ(countSet(mask), 12);
    KxCollision::edgeMaskOfAABB(1 | 2, mask); // both x faces: the eight y and z edges
    EXPECT_EQ(countSet(mask), 8);
    // Every edge of a face's mask has both ends on that face.
    for (uint32_t face = 0; face < 6; ++face) {
        KxCollision::edgeMaskOfAABB(1u << face, mask);
        EXPECT_EQ(countSet(mask), 4);
        for (uint32_t i = 0; i < KxCollision::kAABBEdgeCount; ++i) {
            KxLineSegment edge;
            if (!KxCollision::edgeOfAABBByIndex(kBox, mask, i, &edge))
                continue;
            EXPECT_NE(KxCollision::outcodeAABB({{0.5f, 0.5f, 0.5f}, {1.5f, 1.5f, 1.5f}}, edge.p0) & (1u << face), 0u)
                << "face bit " << (1u << face) << " edge " << i;
            EXPECT_NEAR((edge.p1 - edge.p0).length(), 2.0f, 0.0f);
        }
    }
}

TEST(BoxFeatures, EdgeByIndexRefusesAClearMaskByteOrAnIndexPastTheEnd)
{
    uint8_t mask[KxCollision::kAABBEdgeCount] = {};
    mask[0] = 1;
    KxLineSegment edge{{9, 9, 9}, {9, 9, 9}};
    EXPECT_FALSE(KxCollision::edgeOfAABBByIndex(kBox, mask, 1, &edge));
    EXPECT_FALSE(KxCollision::edgeOfAABBByIndex(kBox, mask, 12, &edge));
    EXPECT_TRUE(vectorNear(edge.p0, {9, 9, 9}, 0.0f));
    ASSERT_TRUE(KxCollision::edgeOfAABBByIndex(kBox, mask, 0, &edge));
    EXPECT_TRUE(vectorNear(edge.p0, {0, 2, 2}, 0.0f));
    EXPECT_TRUE(vectorNear(edge.p1, {2, 2, 2}, 0.0f));
}

TEST(BoxFeatures, EdgesCornersAndFacesByOutcode)
{
    KxLineSegment edge;
    ASSERT_TRUE(KxCollision::edgeOfAABB(kBox, 5, &edge)); // x min, y min: along z
    EXPECT_TRUE(vectorNear(edge.p0, {0, 0, 0}, 0.0f));
    EXPECT_TRUE(vectorNear(edge.p1, {0, 0, 2}, 0.0f));
    ASSERT_TRUE(KxCollision::edgeOfAABB(kBox, 40, &edge)); // y max, z max: along x
    EXPECT_TRUE(vectorNear(edge.p0, {0, 2, 2}, 0.0f));
    EXPECT_TRUE(vectorNear(edge.p1, {2, 2, 2}, 0.0f));

    KxVector3 corner;
    ASSERT_TRUE(KxCollision::cornerOfAABB(kBox, 42, &corner));
    EXPECT_TRUE(vectorNear(corner, {2, 2, 2}, 0.0f));
    ASSERT_TRUE(KxCollision::cornerOfAABB(kBox, 21, &corner));
    EXPECT_TRUE(vectorNear(corner, {0, 0, 0}, 0.0f));

    KxVector3 corners[4];
    ASSERT_TRUE(KxCollision::faceCornersOfAABB(kBox, 1, corners));
    const KxVector3 expected[4] = {{0, 0, 0}, {0, 0, 2}, {0, 2, 2}, {0, 2, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(vectorNear(corners[i], expected[i], 0.0f));
    // Every face cycles: consecutive corners differ in one coordinate.
    for (uint32_t face = 0; face < 6; ++face) {
        ASSERT_TRUE(KxCollision::faceCornersOfAABB(kBox, 1u << face, corners));
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ((corners[(i + 1) % 4] - corners[i]).lengthSq(), 4.0f);
        }
    }

    // Each query refuses codes of the wrong bit count and impossible codes.
    const uint32_t wrongForEdge[] = {0, 1, 3, 21, 64};
    for (const uint32_t code : wrongForEdge)
        EXPECT_FALSE(KxCollision::edgeOfAABB(kBox, code, &edge));
    const uint32_t wrongForCorner[] = {0, 5, 63, 23};
    for (const uint32_t code : wrongForCorner) {
        EXPECT_FALSE(KxCollision::cornerOfAABB(kBox, code, &corner));
    }
    const uint32_t wrongForFace[] = {0, 3, 5, 128};
    for (const uint32_t code : wrongForFace) {
        EXPECT_FALSE(KxCollision::faceCornersOfAABB(kBox, code, corners));
    }
}

// The face as a, b, c, d: a-b and a-c are edges of the face (at right angles
// along the box's sizes), d lies opposite a; codes of no face are refused.
TEST(BoxFeatures, FaceOfRegionNamesItsTwoEdgesFromOneCorner)
{
    const KxAABB box{{-1, -2, -3}, {1, 2, 3}};
    const struct {
        uint32_t code;
        int axis;
        float at;
    } faces[] = {{0x01, 0, -1}, {0x02, 0, 1}, {0x04, 1, -2}, {0x08, 1, 2}, {0x10, 2, -3}, {0x20, 2, 3}};
    for (const auto& f : faces) {
        KxVector3 a, b, c, d;
        ASSERT_TRUE(KxCollision::boxFaceOfRegion(box, f.code, &a, &b, &c, &d)) << f.code;
        for (const KxVector3* p : {&a, &b, &c, &d})
            EXPECT_EQ((&p->x)[f.axis], f.at) << f.code;
        EXPECT_EQ((b - a).dot(c - a), 0.0f) << f.code;
        EXPECT_GT((b - a).length(), 0.0f) << f.code;
        EXPECT_GT((c - a).length(), 0.0f) << f.code;
        EXPECT_TRUE(vectorNear(d, b + c - a, 0.0f)) << f.code;
        KxVector3 corners[4];
        ASSERT_TRUE(KxCollision::faceCornersOfAABB(box, f.code, corners));
        EXPECT_TRUE(vectorNear(a, corners[0], 0.0f)) << f.code;
    }
    KxVector3 a, b, c, d;
    for (const uint32_t code : {0u, 0x03u, 0x05u, 0x15u})
        EXPECT_FALSE(KxCollision::boxFaceOfRegion(box, code, &a, &b, &c, &d)) << code;
}

TEST(BoxFeatures, NearFeaturesAreTheEdgesAroundARegion)
{
    KxLineSegment features[4];
    EXPECT_EQ(KxCollision::nearFeaturesOfAABB(kBox, 8, features), 4u);
    for (const KxLineSegment& f : features) {
        EXPECT_EQ(f.p0.y, 2.0f);
        EXPECT_EQ(f.p1.y, 2.0f);
    }
    EXPECT_EQ(KxCollision::nearFeaturesOfAABB(kBox, 6, features), 1u);
    EXPECT_TRUE(vectorNear(features[0].p0, {2, 0, 0}, 0.0f));
    EXPECT_TRUE(vectorNear(features[0].p1, {2, 0, 2}, 0.0f));
    ASSERT_EQ(KxCollision::nearFeaturesOfAABB(kBox, 42, features), 3u);
    const KxVector3 far[3] = {{0, 2, 2}, {2, 0, 2}, {2, 2, 0}}; // along x, y, z
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(vectorNear(features[i].p0, {2, 2, 2}, 0.0f));
        EXPECT_TRUE(vectorNear(features[i].p1, far[i], 0.0f));
    }
    EXPECT_EQ(KxCollision::nearFeaturesOfAABB(kBox, 0, features), 0u);
    EXPECT_EQ(KxCollision::nearFeaturesOfAABB(kBox, 3, features), 0u);
}

TEST(DistSqAABBLine, IsZeroThroughTheBoxAndTheNearestEdgeOtherwise)
{
    const float r = 0.70710678f;
    struct Case {
        const char* what;
        KxLine line;
        float distSq, param;
    };
    const Case cases[] = {
        {"through: the entry", {{-3, 1, 1}, {1, 0, 0}}, 0.0f, 3.0f},
        {"through from inside", {{1, 1, 1}, {1, 0, 0}}, 0.0f, -1.0f},
        {"along x beside an edge", {{5, 3, 3}, {1, 0, 0}}, 2.0f, NAN},
        {"along z before a face", {{3, 1, 0}, {0, 0, 1}}, 1.0f, NAN},
        {"slanted past an edge", {{3, 3, 1}, {r, -r, 0}}, 2.0f, NAN},
    };
    for (const Case& c : cases) {
        float param = NAN;
        const float distSq = KxCollision::distSqAABBLine(kBox, c.line, &param);
        EXPECT_NEAR(distSq, c.distSq, 1e-5f) << c.what;
        if (c.distSq == 0.0f) {
            EXPECT_NEAR(param, c.param, 1e-5f) << c.what;
        } else {
            // The parameter names a point at that distance.
            const KxVector3 p = c.line.from + c.line.dir * param;
            EXPECT_NEAR(KxCollision::distSqPointAABB(kBox, p), distSq, 1e-4f) << c.what;
        }
    }
}

TEST(DistSqAABBRay, MeasuresTheGapOfAnOriginThatPointsAway)
{
    struct Case {
        const char* what;
        KxRay ray;
        float distSq, param;
    };
    const Case cases[] = {
        {"into the box", {{-3, 1, 1}, {1, 0, 0}}, 0.0f, 3.0f},
        {"from inside: negative entry", {{1, 1, 1}, {1, 0, 0}}, 0.0f, -1.0f},
        {"away from a face", {{3, 1, 1}, {1, 0, 0}}, 1.0f, 0.0f},
        {"along an edge", {{3, 3, 1}, {0, 0, 1}}, 2.0f, NAN},
        {"passing beside an edge", {{3, -1, 3}, {0, 1, 0}}, 2.0f, NAN},
    };
    for (const Case& c : cases) {
        float param = NAN;
        const float distSq = KxCollision::distSqAABBRay(kBox, c.ray, &param);
        EXPECT_NEAR(distSq, c.distSq, 1e-5f) << c.what;
        if (std::isnan(c.param)) {
            // An edge decides: the parameter names a point at the reported distance.
            const KxVector3 p = c.ray.from + c.ray.dir * param;
            EXPECT_GE(param, 0.0f) << c.what;
            EXPECT_NEAR(KxCollision::distSqPointAABB(kBox, p), distSq, 1e-5f) << c.what;
        } else {
            EXPECT_NEAR(param, c.param, 1e-5f) << c.what;
        }
    }
}

TEST(DistSqAABBSegment, MeasuresFacesEdgesCornersAndCrossings)
{
    struct Case {
        const char* what;
        KxLineSegment segment;
        float distSq, position;
    };
    const Case cases[] = {
        {"through: the entry", {{-1, 1, 1}, {3, 1, 1}}, 0.0f, 1.0f},
        {"from inside", {{1, 1, 1}, {5, 1, 1}}, 0.0f, -1.0f},
        {"in front of a face, p0 nearer", {{3, 0.5f, 1}, {4, 1.5f, 1}}, 1.0f, 0.0f},
        {"in front of a face, p1 nearer", {{4, 0.5f, 1}, {3, 1.5f, 1}}, 1.0f, std::sqrt(2.0f)},
        {"in front of a face, equal gaps", {{3, 0.5f, 1}, {3, 1.5f, 1}}, 1.0f, 1.0f},
        {"beside an edge", {{3, 3, 0.5f}, {3, 3, 1.5f}}, 2.0f, 0.0f},
        {"beyond a corner", {{3, 3, 3}, {4, 4, 4}}, 3.0f, 0.0f},
        {"across two regions: p1's gap", {{-1, 3, 1}, {1, 3, 1}}, 1.0f, 2.0f},
        {"ending exactly on a face", {{-2, 1, 1}, {0, 1, 1}}, 0.0f, 2.0f},
        {"a point outside", {{3, 1, 1}, {3, 1, 1}}, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float position = NAN;
        EXPECT_NEAR(KxCollision::distSqAABBSegment(kBox, c.segment, &position), c.distSq, 1e-5f) << c.what;
        EXPECT_NEAR(position, c.position, 1e-5f) << c.what;
        EXPECT_NEAR(KxCollision::distSqAABBSegment(kBox, c.segment), c.distSq, 1e-5f) << c.what;
    }
}

TEST(DistSqAABBSegment, FindsAnEdgeBesideTheMiddleOfTheSegment)
{
    // From beside edge (x max, y max) to beside edge (y min, z min), passing
    // closest to edge (x max, z min): the end codes 10 and 20 name neither it
    // nor does the point nearest the centre, which lies beside (y min, z min).
    const KxAABB flat{{0.465f, -3.0f, -0.614f}, {2.41f, -2.518f, 1.452f}};
    const KxLineSegment segment{{3.728f, -2.17f, -0.479f}, {1.548f, -3.243f, -1.17f}};
    float position = NAN;
    EXPECT_NEAR(KxCollision::distSqAABBSegment(flat, segment, &position), 0.0726586f, 1e-5f);
    EXPECT_NEAR(position, 1.43293f, 1e-3f);
}

TEST(DistSqAABBSegment, ParameterNamesAPointAtTheReportedDistance)
{
    // Across regions whose nearest edges tie: whichever edge supplies the
    // position, it names a point at the reported distance.
    const KxLineSegment segment{{-1, 3, 1}, {3, 3, 1}};
    float position = NAN;
    const float distSq = KxCollision::distSqAABBSegment(kBox, segment, &position);
    EXPECT_NEAR(distSq, 1.0f, 1e-6f);
    const KxVector3 p = segment.p0 + (segment.p1 - segment.p0).getNormalized() * position;
    EXPECT_NEAR(KxCollision::distSqPointAABB(kBox, p), 1.0f, 1e-5f);
    EXPECT_TRUE(onBoxSurface({p.x, 2, p.z}));
}

} // namespace
