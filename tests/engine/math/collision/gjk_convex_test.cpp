#include "engine/math/collision/gjk_convex.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_sphere.h"

namespace {

// Stand-in for the convex hull shape (type 10): a point set with a support
// point and a centre.
class PointHull : public KxGeomConvex {
public:
    explicit PointHull(std::vector<KxVector3> points)
        : KxGeomConvex(static_cast<uint32_t>(KxGeomType::CONVEX_HULL)), mPoints(std::move(points))
    {}

    KxVector3 getSupport(const KxVector3& dir) const override
    {
        KxVector3 best = mPoints.front();
        for (const KxVector3& p : mPoints)
            if (p.dot(dir) > best.dot(dir))
                best = p;
        return best;
    }
    KxVector3 getCenter() const override
    {
        KxVector3 sum;
        for (const KxVector3& p : mPoints)
            sum += p;
        return sum * (1.0f / float(mPoints.size()));
    }

private:
    std::vector<KxVector3> mPoints;
};

PointHull makeCube(const KxVector3& centre, float half)
{
    std::vector<KxVector3> corners;
    for (int i = 0; i < 8; ++i) {
        corners.push_back(centre + KxVector3{i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half});
    }
    return PointHull(corners);
}

KxGeomSphere unitSphere(float x)
{
    return KxGeomSphere(KxSphere{x, 0, 0, 1});
}

TEST(GjkConvex, SpheresApartGiveDistanceAndNormals)
{
    KxCollisionGjk solver = KxCollisionConvex::makeSolver();
    const KxGeomSphere a = unitSphere(0), b = unitSphere(3);
    KxContactInfo ra, rb;
    EXPECT_FALSE(solver.contactConvex(a, b, &ra, &rb));
    EXPECT_NEAR(ra.depth, 1.0f, 0.05f);
    EXPECT_NEAR(rb.depth, 1.0f, 0.05f);
    EXPECT_NEAR(ra.normal.x, 1.0f, 1e-3f);
    EXPECT_NEAR(rb.normal.x, -1.0f, 1e-3f);
    EXPECT_NEAR(ra.point.x, 1.0f, 0.05f);
    EXPECT_FALSE(ra.hit);
}

TEST(GjkConvex, OverlappingSpheresGivePenetration)
{
    KxCollisionGjk solver = KxCollisionConvex::makeSolver();
    const KxGeomSphere a = unitSphere(0), b = unitSphere(1.9f);
    KxContactInfo ra, rb;
    ASSERT_TRUE(solver.contactConvex(a, b, &ra, &rb));
    EXPECT_LT(ra.depth, 0.0f);
    EXPECT_LT(rb.depth, 0.0f);
    EXPECT_NEAR(ra.normal.x, 1.0f, 0.05f);
    // Without records only the answer is computed.
    EXPECT_TRUE(solver.contactConvex(a, b, nullptr, nullptr));
    EXPECT_FALSE(solver.contactConvex(a, unitSphere(3), nullptr, nullptr));
}

TEST(GjkConvex, SweepFindsTheFractionOfTheMotion)
{
    KxCollisionGjk solver = KxCollisionConvex::makeSolver();
    const PointHull cube = makeCube({5, 0, 0}, 1);
    const KxGeomSphere sphere = unitSphere(0);
    KxContactInfo rs, rc;
    ASSERT_TRUE(solver.sweepConvex(sphere, cube, {6, 0, 0}, &rs, &rc, true));
    // The gap of 3 (less the 0.08 margin) out of 6.
    EXPECT_NEAR(rs.travelled, (3.0f - 0.08f) / 6.0f, 0.01f);
    EXPECT_NEAR(rs.point.x, 1.0f + 6.0f * rs.travelled, 0.05f);
    EXPECT_NEAR(rs.normal.x, 1.0f, 1e-3f);
    EXPECT_NEAR(rc.normal.x, -1.0f, 1e-3f);
    EXPECT_TRUE(rs.hit);
}

TEST(GjkConvex, SweepMissesAwayAndShort)
{
    KxCollisionGjk solver = KxCollisionConvex::makeSolver();
    const PointHull cube = makeCube({5, 0, 0}, 1);
    const KxGeomSphere sphere = unitSphere(0);
    KxContactInfo rs;
    rs.hit = true;
    EXPECT_FALSE(solver.sweepConvex(sphere, cube, {-6, 0, 0}, &rs, nullptr, true));
    EXPECT_FALSE(rs.hit);
    EXPECT_FALSE(solver.sweepConvex(sphere, cube, {2, 0, 0}, &rs, nullptr, true));
}

TEST(GjkConvex, OverlapAtTheStartGivesTheContact)
{
    KxCollisionGjk solver = KxCollisionConvex::makeSolver();
    const PointHull cube = makeCube({1.5f, 0, 0}, 1);
    const KxGeomSphere sphere = unitSphere(0);
    KxContactInfo swept, still;
    ASSERT_TRUE(solver.sweepConvex(sphere, cube, {1, 0, 0}, &swept, nullptr, true));
    ASSERT_TRUE(solver.contactConvex(sphere, cube, &still, nullptr));
    EXPECT_EQ(swept.travelled, 0.0f);
    EXPECT_EQ(swept.depth, still.depth);
    EXPECT_LT(swept.depth, 0.0f);
}

TEST(GjkConvex, BothMovingUsesTheRelativeMotion)
{
    KxCollisionGjk solver = KxCollisionConvex::makeSolver();
    const PointHull cube = makeCube({6, 0, 0}, 1);
    const KxGeomSphere sphere = unitSphere(0);
    KxContactInfo rs, rc;
    ASSERT_TRUE(solver.sweepBothConvex(sphere, cube, {4, 0, 0}, {-4, 0, 0}, &rs, &rc));
    EXPECT_NEAR(rs.travelled, (4.0f - 0.08f) / 8.0f, 0.01f);
    EXPECT_NEAR(rs.point.x, 1.0f + 4.0f * rs.travelled, 0.05f);
    EXPECT_NEAR(rc.point.x, 5.0f - 4.0f * rs.travelled, 0.05f);
    EXPECT_FALSE(solver.sweepBothConvex(sphere, cube, {1, 0, 0}, {-1, 0, 0}, &rs, &rc));
}

// The shape dispatchers reach the solvers for a hull partner.
TEST(GjkConvex, DispatchersSolveAHullPartner)
{
    const PointHull cube = makeCube({2.5f, 0, 0}, 1);
    const KxGeomSphere near = unitSphere(0.6f), far = unitSphere(-2);
    EXPECT_TRUE(near.test(cube));
    EXPECT_FALSE(far.test(cube));
    KxContactInfo out;
    ASSERT_TRUE(near.contact(cube, &out));
    EXPECT_LT(out.depth, 0.0f);
    ASSERT_TRUE(far.sweep(cube, {4, 0, 0}, &out));
    EXPECT_NEAR(out.travelled, (2.5f - 0.08f) / 4.0f, 0.01f);
    KxContactInfo other;
    ASSERT_TRUE(far.sweepBoth(cube, {2, 0, 0}, {-2, 0, 0}, &out, &other));
    EXPECT_NEAR(out.travelled, (2.5f - 0.08f) / 4.0f, 0.01f);
    // A box reaches it too; a hull partner of a hull as well.
    KxGeomAABB box;
    box.mAABB = {{0, -1, -1}, {1.6f, 1, 1}};
    EXPECT_TRUE(box.test(cube));
    EXPECT_TRUE(cube.test(makeCube({3.0f, 0, 0}, 1)));
}

} // namespace
