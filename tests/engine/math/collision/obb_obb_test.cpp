#include "engine/math/collision/obb_obb.h"

#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "engine/math/collision/obb_overlap.h"
#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/collision/contact_expect.h"
#include "tests/engine/math/collision/obb_samples.h"

namespace {

constexpr float kQuarterPi = std::numbers::pi_v<float> / 4.0f;
constexpr float kRoot2 = 1.41421356f;
const KxVector3 kUnit{1, 1, 1};

TEST(ChooseOBBOBBAxis, FaceTiesGoToTheLaterAxisAndToA)
{
    struct Case {
        const char* what;
        KxOBB b;
        uint32_t code;
        KxVector3 normal;
        float separation;
    };
    // B turned a quarter turn about z: its y face axis ties with A's x face axis.
    const Case cases[] = {
        {"x only", makeOBB({1.5f, 0, 0}, kUnit), 1, {1, 0, 0}, -0.5f},
        {"x and y tie", makeOBB({1.5f, 1.5f, 0}, kUnit), 2, {0, 1, 0}, -0.5f},
        {"x, y and z tie", makeOBB({1.5f, 1.5f, 1.5f}, kUnit), 3, {0, 0, 1}, -0.5f},
        {"B below A: normal turned", makeOBB({0, -1.5f, 0}, kUnit), 2, {0, -1, 0}, -0.5f},
        {"A's face keeps a tie with B's",
         makeOBB(axisRotation(2, 2 * kQuarterPi), {1.5f, 0, 0}, kUnit),
         1,
         {1, 0, 0},
         -0.5f},
        {"separated", makeOBB({0, 0, 3.0f}, kUnit), 3, {0, 0, 1}, 1.0f},
    };
    const KxOBB a = makeOBB({0, 0, 0}, kUnit);
    for (const Case& c : cases) {
        KxCollision::OBBAxis axis;
        EXPECT_EQ(KxCollision::chooseOBBOBBAxis(a, c.b, &axis), c.separation <= 0) << c.what;
        EXPECT_EQ(axis.code, c.code) << c.what;
        EXPECT_TRUE(vectorNear(axis.normal, c.normal)) << c.what;
        EXPECT_NEAR(axis.separation, c.separation, 1e-5f) << c.what;
    }
}

// Four edge axes parallel to z tie exactly (0.49999997 each): no edge axis is
// a candidate, so A's z face stays although 0.49999997 × 1.05 exceeds 0.5.
TEST(ChooseOBBOBBAxis, EqualEdgeAxesLeaveTheFaceAxis)
{
    const KxOBB a = makeOBB({0, 0, 0}, kUnit);
    const KxOBB b = makeOBB(axisRotation(2, kQuarterPi), {0, 0, 2.5f}, kUnit);
    KxCollision::OBBAxis axis;
    EXPECT_FALSE(KxCollision::chooseOBBOBBAxis(a, b, &axis));
    EXPECT_EQ(axis.code, 3u);
    EXPECT_NEAR(axis.separation, 0.5f, 1e-6f);

    KxContactInfo infoA, infoB;
    EXPECT_FALSE(KxCollision::contactOBBOBB(a, b, &infoA, &infoB));
    EXPECT_TRUE(recordNear(infoA, {{1, 0, 1}, {0.6379511f, 0, 0.7700538f}, 0.6493151f, false}, 1e-4f));
    EXPECT_TRUE(recordNear(infoB, {{kRoot2, 0, 1.5f}, {-0.6379511f, 0, -0.7700538f}, 0.6493151f, false}, 1e-4f));
}

// Separations of all fifteen axes in double precision, for boxes with unit axes.
struct ReferenceAxes {
    double face[6];
    double edge[9]; // normalised; -inf where the cross product is too short
};

ReferenceAxes referenceAxes(const KxOBB& a, const KxOBB& b)
{
    auto axisOf = [](const KxOBB& box, int k) {
        const KxVector4 r = box.coord.getRow(k);
        return std::array<double, 3>{r.x, r.y, r.z};
    };
    auto dot = [](const std::array<double, 3>& u, const std::array<double, 3>& v) {
        return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    };
    const KxVector4 ca = a.coord.getRow(3), cb = b.coord.getRow(3);
    const std::array<double, 3> d{double(cb.x) - ca.x, double(cb.y) - ca.y, double(cb.z) - ca.z};
    auto gap = [&](const std::array<double, 3>& n) {
        double reach = 0;
        for (int k = 0; k < 3; ++k) {
            reach += a.extent[k] * std::fabs(dot(n, axisOf(a, k)));
            reach += b.extent[k] * std::fabs(dot(n, axisOf(b, k)));
        }
        return std::fabs(dot(n, d)) - reach;
    };
    ReferenceAxes r;
    for (int k = 0; k < 3; ++k) {
        r.face[k] = gap(axisOf(a, k));
        r.face[3 + k] = gap(axisOf(b, k));
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const auto u = axisOf(a, i), v = axisOf(b, j);
            std::array<double, 3> c{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const double len = std::sqrt(dot(c, c));
            if (len <= 2e-3) {
                r.edge[3 * i + j] = -INFINITY;
                continue;
            }
            for (double& x : c)
                x /= len;
            r.edge[3 * i + j] = gap(c);
        }
    }
    return r;
}

// Random pairs: the chosen code is the face axis of largest separation unless
// the best edge axis beats it by the 1.05 bias. Pairs within a band of a
// decision are left out; both sides of the bias are seen.
TEST(ChooseOBBOBBAxis, EdgeAxesNeedTheFaceBiasToWin)
{
    RandomShapes shapes(12, 2.0f);
    constexpr double kBand = 1e-3;
    int edgeWins = 0, biasKeptFace = 0, separatedEdgeBelowFace = 0;
    for (int n = 0; n < 4000; ++n) {
        const KxOBB a = shapes.obb(), b = shapes.obb();
        const ReferenceAxes r = referenceAxes(a, b);
        double sorted[6];
        std::copy(std::begin(r.face), std::end(r.face), sorted);
        std::sort(sorted, sorted + 6);
        double edges[9];
        std::copy(std::begin(r.edge), std::end(r.edge), edges);
        std::sort(edges, edges + 9);
        const double face = sorted[5], edge = edges[8];
        if (face - sorted[4] < kBand || edge - edges[7] < kBand || std::fabs(edge * 1.05 - face) < kBand) {
            continue;
        }
        const bool edgeWanted = edge * 1.05 > face;
        KxCollision::OBBAxis axis;
        KxCollision::chooseOBBOBBAxis(a, b, &axis);
        const double chosen = axis.code >= 7 ? r.edge[axis.code - 7] : r.face[axis.code - 1];
        ASSERT_EQ(axis.code >= 7, edgeWanted) << n;
        ASSERT_NEAR(chosen, edgeWanted ? edge : face, 1e-4) << n;
        ASSERT_NEAR(axis.separation, chosen, 1e-3) << n;
        edgeWins += edgeWanted;
        biasKeptFace += !edgeWanted && edge > face;
        separatedEdgeBelowFace += edgeWanted && face > 0 && edge < face;
    }
    EXPECT_GT(edgeWins, 0);
    EXPECT_GT(biasKeptFace, 0);
    EXPECT_GT(separatedEdgeBelowFace, 0);
}

TEST(CollideOBBOBB, OverlapModeWritesOnlyTheFlags)
{
    const KxOBB a = makeOBB({0, 0, 0}, kUnit);
    const struct {
        KxVector3 centre;
        bool hit;
    } cases[] = {{{1.5f, 0, 0}, true}, {{2.0f, 0, 0}, true}, {{2.5f, 0.3f, 0}, false}};
    for (const auto& c : cases) {
        const KxOBB b = makeOBB(axisRotation(0, 0.3f), c.centre, kUnit);
        KxContactInfo infoA, infoB;
        infoA.set({1, 2, 3}, {0, 1, 0}, 7.0f, 5.0f, true);
        infoB.set({4, 5, 6}, {0, 0, 1}, 8.0f, 6.0f, true);
        EXPECT_EQ(KxCollision::collideOBBOBB(a, b, &infoA, &infoB, true, false), c.hit);
        EXPECT_TRUE(recordNear(infoA, {{1, 2, 3}, {0, 1, 0}, 7.0f, false}));
        EXPECT_TRUE(recordNear(infoB, {{4, 5, 6}, {0, 0, 1}, 8.0f, false}));
        EXPECT_EQ(infoA.travelled, 5.0f);
        EXPECT_EQ(KxCollision::testOBBOBB(a, b), c.hit);
        EXPECT_EQ(KxCollision::collideOBBOBB(a, b, nullptr, nullptr, false, false), c.hit);
    }
}

TEST(ContactOBBOBB, BuildsOneContactPairOnEachPath)
{
    struct Case {
        const char* what;
        KxOBB a, b;
        bool hit;
        ExpectedRecord recordA;
        KxVector3 pointB;
    };
    const KxOBB cube = makeOBB({0, 0, 0}, kUnit);
    const KxOBB turnedZ = makeOBB(axisRotation(2, kQuarterPi), {0, 0, 0}, kUnit);
    const KxOBB turnedY = makeOBB(axisRotation(1, kQuarterPi), {0, 0, 0}, kUnit);
    const Case cases[] = {
        {"faces, clipped: the first of four equal corners",
         cube,
         makeOBB({1.5f, 0, 0}, kUnit),
         true,
         {{1, 1, -1}, {1, 0, 0}, -0.5f, true},
         {0.5f, 1, -1}},
        {"faces, apart: the nearest corner, the last on a tie",
         cube,
         makeOBB({2.5f, 0, 0}, kUnit),
         false,
         {{1, 1, -1}, {1, 0, 0}, 0.5f, false},
         {1.5f, 1, -1}},
        {"B's face is the reference",
         turnedZ,
         makeOBB({2.2f, 0, 0}, kUnit),
         true,
         {{kRoot2, 0, -1}, {1, 0, 0}, -0.2142136f, true},
         {1.2f, 0, -1}},
        {"edges, crossing",
         turnedY,
         makeOBB(axisRotation(0, kQuarterPi), {0, 0, 2.7f}, kUnit),
         true,
         {{0, 0, kRoot2}, {0, 0, 1}, -0.1284271f, true},
         {0, 0, 1.2857864f}},
        {"edges, apart",
         turnedY,
         makeOBB(axisRotation(0, kQuarterPi), {0, 0, 2.9f}, kUnit),
         false,
         {{0, 0, kRoot2}, {0, 0, 1}, 0.0715729f, false},
         {0, 0, 1.4857864f}},
    };
    for (const Case& c : cases) {
        KxContactInfo infoA, infoB;
        EXPECT_EQ(KxCollision::contactOBBOBB(c.a, c.b, &infoA, &infoB), c.hit) << c.what;
        EXPECT_TRUE(recordNear(infoA, c.recordA, 1e-4f)) << c.what;
        EXPECT_TRUE(vectorNear(infoB.point, c.pointB, 1e-4f)) << c.what;
        EXPECT_TRUE(recordsMirror(infoA, infoB)) << c.what;
        EXPECT_EQ(infoA.travelled, 0.0f) << c.what;
        EXPECT_EQ(KxCollision::testOBBOBB(c.a, c.b), c.hit) << c.what;
        // Each record alone is the same.
        KxContactInfo alone;
        KxCollision::contactOBBOBB(c.a, c.b, nullptr, &alone);
        EXPECT_TRUE(recordNear(alone, {infoB.point, infoB.normal, infoB.depth, c.hit})) << c.what;
    }
}

TEST(ContactAABBOBB, IsTheContactOfTheBoxAsAnOrientedBox)
{
    const KxAABB box{{-1, -2, -3}, {3, 2, 1}};
    const KxOBB asObb = makeOBB({1, 0, -1}, {2, 2, 2});
    RandomShapes shapes(5);
    for (int n = 0; n < 200; ++n) {
        const KxOBB obb = shapes.obb();
        KxContactInfo boxInfo, obbInfo, refA, refB;
        const bool hit = KxCollision::contactAABBOBB(box, obb, &boxInfo, &obbInfo);
        EXPECT_EQ(KxCollision::contactOBBOBB(asObb, obb, &refA, &refB), hit);
        EXPECT_TRUE(recordNear(boxInfo, {refA.point, refA.normal, refA.depth, hit}, 0)) << n;
        EXPECT_TRUE(recordNear(obbInfo, {refB.point, refB.normal, refB.depth, hit}, 0)) << n;
        EXPECT_EQ(KxCollision::testAABBOBB(box, obb), hit) << n;
        EXPECT_EQ(KxCollision::testOBBAABB(obb, box), hit) << n;
    }
}

TEST(ClipPolygonByPlane, KeepsInsidePointsAndAddsCrossings)
{
    const KxVector3 square[4] = {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
    KxVector3 out[5];
    float distances[5];
    uint32_t count = 99;

    // x ≤ 0.5: two crossings; the output starts with the last input point
    // when it is inside (here it is not).
    ASSERT_TRUE(KxCollision::clipPolygonByPlane({-1, 0, 0, 0.5f}, square, out, distances, &count));
    ASSERT_EQ(count, 4u);
    const KxVector3 cut[4] = {{0.5f, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {0.5f, -1, 0}};
    const float cutDistances[4] = {0, 1.5f, 1.5f, 0};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_TRUE(vectorNear(out[k], cut[k])) << k;
        EXPECT_FLOAT_EQ(distances[k], cutDistances[k]) << k;
    }

    // Through two corners (the diagonal x + y = 0 kept side x + y ≤ 0): the
    // corners on the plane appear once each, with no crossing added.
    ASSERT_TRUE(KxCollision::clipPolygonByPlane({-1, -1, 0, 0}, square, out, distances, &count));
    ASSERT_EQ(count, 3u);
    const KxVector3 half[3] = {{1, -1, 0}, {-1, 1, 0}, {-1, -1, 0}};
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_TRUE(vectorNear(out[k], half[k])) << k;

    // Nothing inside; no input.
    EXPECT_FALSE(KxCollision::clipPolygonByPlane({1, 0, 0, -2}, square, out, distances, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(KxCollision::clipPolygonByPlane({1, 0, 0, 0}, {}, out, distances, &count));
    EXPECT_EQ(count, 0u);
}

TEST(ClipPolygonByPlane, ReportsAnOutputTooSmall)
{
    const KxVector3 square[4] = {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
    KxVector3 out[4];
    float distances[4];
    uint32_t count = 99;
    // Cutting off one corner needs five points.
    EXPECT_FALSE(KxCollision::clipPolygonByPlane({-1, -1, 0, 1.5f}, square, out, distances, &count));
    EXPECT_EQ(count, 0u);
    // Room for the points but not for their distances.
    KxVector3 roomy[5];
    EXPECT_FALSE(KxCollision::clipPolygonByPlane({-1, -1, 0, 1.5f}, square, roomy, distances, &count));
    EXPECT_EQ(count, 0u);
    float roomyDistances[5];
    EXPECT_TRUE(KxCollision::clipPolygonByPlane({-1, -1, 0, 1.5f}, square, roomy, roomyDistances, &count));
    EXPECT_EQ(count, 5u);
}

TEST(ContactOBBOBB, DegenerateBoxesGiveFiniteRecords)
{
    KxOBB flat = makeOBB({0, 0, 0}, {1, 1, 0});
    KxOBB singular = makeOBB({0.5f, 0, 0}, kUnit);
    singular.coord.setRow(0, {0, 0, 0, 0});
    const KxOBB pairs[][2] = {{flat, flat},
                              {singular, flat},
                              {flat, singular},
                              {makeOBB({0, 0, 0}, {0, 0, 0}), makeOBB({0, 0, 0}, {0, 0, 0})}};
    for (const auto& pair : pairs) {
        KxContactInfo infoA, infoB;
        KxCollision::contactOBBOBB(pair[0], pair[1], &infoA, &infoB);
        EXPECT_TRUE(finiteVector(infoA.point) && finiteVector(infoA.normal) && std::isfinite(infoA.depth));
        EXPECT_TRUE(finiteVector(infoB.point) && finiteVector(infoB.normal));
    }
}

// The axis (0-5 faces, 6-14 edges) that the selection rule picks from the
// reference separations, and the one Bullet's detector picks: faces in
// order, each only when strictly larger, then every edge axis biased against
// the best so far.
int ruleAxis(const ReferenceAxes& r)
{
    int face = 0;
    for (int k = 1; k < 6; ++k) {
        if (r.face[k] > r.face[face])
            face = k;
    }
    int edge = 0;
    for (int k = 1; k < 9; ++k) {
        if (r.edge[k] > r.edge[edge])
            edge = k;
    }
    return r.edge[edge] * 1.05 > r.face[face] ? 6 + edge : face;
}

// -1 when one of Bullet's comparisons falls within band of its decision.
int bulletAxis(const ReferenceAxes& r, double band)
{
    int axis = 0;
    double best = r.face[0];
    for (int k = 1; k < 6; ++k) {
        if (std::fabs(r.face[k] - best) < band)
            return -1;
        if (r.face[k] > best)
            best = r.face[axis = k];
    }
    for (int k = 0; k < 9; ++k) {
        if (std::fabs(r.edge[k] * 1.05 - best) < band)
            return -1;
        if (r.edge[k] * 1.05 > best)
            best = r.edge[k], axis = 6 + k;
    }
    return axis;
}

// Bullet's box-box detector as the reference: the deepest contact depth and
// its normal, on overlapping random boxes away from axis ties.
struct BulletContacts : btDiscreteCollisionDetectorInterface::Result {
    float deepest = -FLT_MAX;
    btVector3 normal{0, 0, 0};
    int count = 0;
    void setShapeIdentifiersA(int, int) override {}
    void setShapeIdentifiersB(int, int) override {}
    void addContactPoint(const btVector3& normalOnBInWorld, const btVector3&, btScalar depth) override
    {
        ++count;
        if (-depth > deepest) {
            deepest = -depth;
            normal = normalOnBInWorld;
        }
    }
};

btTransform toBullet(const KxOBB& box)
{
    const KxMatrix44& m = box.coord;
    // Bullet's basis takes the axes as columns.
    const btMatrix3x3 basis(m.m[0][0], m.m[1][0], m.m[2][0], m.m[0][1], m.m[1][1], m.m[2][1], m.m[0][2], m.m[1][2],
                            m.m[2][2]);
    return btTransform(basis, btVector3(m.m[3][0], m.m[3][1], m.m[3][2]));
}

TEST(ContactOBBOBB, DepthAndNormalMatchBulletsBoxBoxDetector)
{
    RandomShapes shapes(7, 2.0f);
    constexpr double kBand = 2e-3;
    int compared = 0;
    for (int n = 0; n < 5000; ++n) {
        const KxOBB a = shapes.obb(), b = shapes.obb();
        const ReferenceAxes r = referenceAxes(a, b);
        double best = -INFINITY, second = -INFINITY;
        for (int k = 0; k < 15; ++k) {
            const double s = k < 6 ? r.face[k] : r.edge[k - 6] * 1.05;
            if (s > best) {
                second = best;
                best = s;
            } else if (s > second) {
                second = s;
            }
        }
        if (best - second < kBand || best > -kBand)
            continue;
        // Bullet compares each edge axis, biased, with the best so far even when
        // that is an edge axis, so it may keep a later, deeper edge axis within
        // the bias of an earlier one: such pairs are left out.
        if (bulletAxis(r, kBand) != ruleAxis(r))
            continue;
        KxContactInfo infoA, infoB;
        ASSERT_TRUE(KxCollision::contactOBBOBB(a, b, &infoA, &infoB)) << n;
        btBoxShape shapeA(btVector3(a.extent.x, a.extent.y, a.extent.z));
        btBoxShape shapeB(btVector3(b.extent.x, b.extent.y, b.extent.z));
        btBoxBoxDetector detector(&shapeA, &shapeB);
        btDiscreteCollisionDetectorInterface::ClosestPointInput input;
        input.m_transformA = toBullet(a);
        input.m_transformB = toBullet(b);
        BulletContacts bullet;
        detector.getClosestPoints(input, bullet, nullptr);
        ASSERT_GT(bullet.count, 0) << n;
        EXPECT_NEAR(infoA.depth, -bullet.deepest, 2e-3f) << n;
        // Bullet's normal points from B towards A.
        const KxVector3 expected{-bullet.normal.x(), -bullet.normal.y(), -bullet.normal.z()};
        EXPECT_TRUE(vectorNear(infoA.normal, expected, 2e-3f)) << n;
        ++compared;
    }
    EXPECT_GT(compared, 500) << compared;
}

} // namespace
