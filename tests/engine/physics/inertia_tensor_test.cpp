#include "engine/physics/inertia_tensor.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/physics/physics_test_util.h"

namespace {

using nPhysics::InertiaTensor;
using physics_test::axisAngle;

// Rows 0-2 as {xx, xy, xz, yx, yy, yz, zx, zy, zz}.
struct Block {
    float v[9];
};

void expectBlock(const KxMatrix44& m, const Block& expected, float tolerance = 1e-5f)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.m[r][c], expected.v[r * 3 + c], tolerance * std::max(1.0f, std::fabs(expected.v[r * 3 + c])))
                << "element " << r << "," << c;
}

void expectLastRowIsUnit(const KxMatrix44& m)
{
    EXPECT_EQ(m.m[3][0], 0.0f);
    EXPECT_EQ(m.m[3][1], 0.0f);
    EXPECT_EQ(m.m[3][2], 0.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
}

KxGeomSphere sphere(const KxVector3& c, float r)
{
    KxGeomSphere s;
    s.mSphere = {c.x, c.y, c.z, r};
    return s;
}

KxGeomCapsule capsule(const KxVector3& p0, const KxVector3& p1, float r)
{
    KxGeomCapsule s;
    s.mCapsule = {p0, p1, r};
    return s;
}

KxGeomCylinder cylinder(const KxVector3& p0, const KxVector3& p1, float r)
{
    KxGeomCylinder s;
    s.mCylinder = {p0, p1, r};
    return s;
}

KxGeomOBB box(const KxQuaternion& rotation, const KxVector3& centre, const KxVector3& extent)
{
    KxGeomOBB s;
    s.mOBB.coord.setQuaternion(rotation);
    s.mOBB.coord.setRow(3, KxVector4(centre, 1.0f));
    s.mOBB.extent = extent;
    return s;
}

TEST(PhysicsInertiaTensor, ShapeTensorsMatchTheWorkedValues)
{
    const KxVector3 origin;
    const KxQuaternion quarterZ = axisAngle({0.0f, 0.0f, 1.0f}, 1.5707964f);
    struct Case {
        const char* what;
        KxMatrix44 tensor;
        Block expected;
    };
    const Case cases[] = {
        {"sphere at the origin", InertiaTensor::calcSphere(sphere(origin, 2.0f), 5.0f), {8, 0, 0, 0, 8, 0, 0, 0, 8}},
        {"sphere shifted to (1, 2, 3)",
         InertiaTensor::calcSphere(sphere({1, 2, 3}, 2.0f), 5.0f),
         {73, -10, -15, -10, 58, -30, -15, -30, 33}},
        {"box 2 x 4 x 6", InertiaTensor::calcBox(box({}, origin, {1, 2, 3}), 12.0f), {52, 0, 0, 0, 40, 0, 0, 0, 20}},
        {"box turned a quarter about Z and raised by 1",
         InertiaTensor::calcBox(box(quarterZ, {0, 0, 1}, {1, 2, 3}), 12.0f),
         {52, 0, 0, 0, 64, 0, 0, 0, 20}},
        {"cylinder along +Y",
         InertiaTensor::calcCylinder(cylinder({0, 1, 0}, {0, -1, 0}, 1.0f), 6.0f),
         {3.5f, 0, 0, 0, 3, 0, 0, 0, 3.5f}},
        {"cylinder along -Y: half turn about -Z keeps the diagonal",
         InertiaTensor::calcCylinder(cylinder({0, -1, 0}, {0, 1, 0}, 1.0f), 6.0f),
         {3.5f, 0, 0, 0, 3, 0, 0, 0, 3.5f}},
        {"cylinder along X",
         InertiaTensor::calcCylinder(cylinder({1, 0, 0}, {-1, 0, 0}, 1.0f), 6.0f),
         {3, 0, 0, 0, 3.5f, 0, 0, 0, 3.5f}},
        {"cylinder of length 0.001 has no inertia",
         InertiaTensor::calcCylinder(cylinder({0, 0, 0}, {0, 0.001f, 0}, 1.0f), 6.0f),
         {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"capsule along Y",
         InertiaTensor::calcCapsule(capsule({0, 1, 0}, {0, -1, 0}, 1.0f), 10.0f),
         {9.1f, 0, 0, 0, 4.6f, 0, 0, 0, 9.1f}},
        {"capsule along -Y",
         InertiaTensor::calcCapsule(capsule({0, -1, 0}, {0, 1, 0}, 1.0f), 10.0f),
         {9.1f, 0, 0, 0, 4.6f, 0, 0, 0, 9.1f}},
        {"capsule along Z, centred at (0, 0, 2)",
         InertiaTensor::calcCapsule(capsule({0, 0, 3}, {0, 0, 1}, 1.0f), 10.0f),
         {49.1f, 0, 0, 0, 49.1f, 0, 0, 0, 4.6f}},
        {"capsule of no length: a sphere of the whole mass at p0",
         InertiaTensor::calcCapsule(capsule({1, 2, 3}, {1, 2, 3}, 1.0f), 10.0f),
         {134, -20, -30, -20, 104, -60, -30, -60, 54}},
        {"capsule shorter than 0.001: caps offset but no cylinder, centred at p0",
         InertiaTensor::calcCapsule(capsule({0, 0.0005f, 0}, {0, 0, 0}, 1.0f), 10.0f),
         {3.9985037f, 0, 0, 0, 3.9985006f, 0, 0, 0, 3.9985037f}},
        {"capsule of no size at all is a point mass",
         InertiaTensor::calcCapsule(capsule({1, 0, 0}, {1, 0, 0}, 0.0f), 3.0f),
         {0, 0, 0, 0, 3, 0, 0, 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectBlock(c.tensor, c.expected);
        if (c.expected.v[0] != 0.0f) {
            expectLastRowIsUnit(c.tensor);
        }
    }
}

TEST(PhysicsInertiaTensor, ShortestArcFromYTurnsYOntoTheTarget)
{
    struct Case {
        const char* what;
        KxVector3 target;
        KxQuaternion expected;
    };
    const float h = 0.70710677f;
    const Case cases[] = {
        {"Y itself", {0, 1, 0}, {0, 0, 0, 1}},
        {"-Y: half turn about (0, 0, -1)", {0, -1, 0}, {0, 0, -1, 0}},
        {"within 0.999 of -Y", KxVector3(0.04f, -0.9992f, 0.0f).getNormalized(), {0, 0, -1, 0}},
        {"X: a quarter about -Z", {1, 0, 0}, {0, 0, -h, h}},
        {"Z: a quarter about X", {0, 0, 1}, {h, 0, 0, h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KxQuaternion q = InertiaTensor::shortestArcFromY(c.target);
        EXPECT_NEAR(q.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(q.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(q.z, c.expected.z, 1e-5f);
        EXPECT_NEAR(q.w, c.expected.w, 1e-5f);
    }
}

TEST(PhysicsInertiaTensor, SetForcesTheLastRowAndInvertsOrFallsBackToIdentity)
{
    struct Case {
        const char* what;
        Block tensor;
        Block inverse;
    };
    const Case cases[] = {
        {"diagonal", {2, 0, 0, 0, 4, 0, 0, 0, 8}, {0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f}},
        {"full symmetric", {2, 1, 0, 1, 2, 0, 0, 0, 1}, {2.0f / 3, -1.0f / 3, 0, -1.0f / 3, 2.0f / 3, 0, 0, 0, 1}},
        {"singular: identity inverse", {1, 1, 0, 1, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"zero: identity inverse", {0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KxMatrix44 m;
        for (int r = 0; r < 3; ++r)
            m.setRow(r, {c.tensor.v[r * 3], c.tensor.v[r * 3 + 1], c.tensor.v[r * 3 + 2], 0.0f});
        m.setRow(3, {7.0f, 7.0f, 7.0f, 7.0f}); // replaced by (0, 0, 0, 1)
        InertiaTensor t;
        t.set(m);
        expectLastRowIsUnit(t.mLocal);
        expectBlock(t.mLocal, c.tensor);
        expectBlock(t.mLocalInverse, c.inverse);
        // set leaves the world pair at the identity orientation.
        expectBlock(t.mWorld, c.tensor);
        expectBlock(t.mWorldInverse, c.inverse);
    }
}

TEST(PhysicsInertiaTensor, StartsZeroAndAddAccumulatesRowsZeroToTwo)
{
    InertiaTensor t;
    for (const KxMatrix44* m : {&t.mLocal, &t.mLocalInverse, &t.mWorld, &t.mWorldInverse})
        for (const auto& row : m->m)
            for (float v : row)
                EXPECT_EQ(v, 0.0f);

    KxMatrix44 a = InertiaTensor::calcSphere(sphere({0, 0, 0}, 1.0f), 5.0f); // diag 2
    a.setRow(3, {9.0f, 9.0f, 9.0f, 9.0f});
    t.add(a);
    t.add(InertiaTensor::calcSphere(sphere({0, 0, 0}, 1.0f), 10.0f)); // diag 4
    expectBlock(t.mLocal, {6, 0, 0, 0, 6, 0, 0, 0, 6});
    expectLastRowIsUnit(t.mLocal);
    expectBlock(t.mLocalInverse, {1.0f / 6, 0, 0, 0, 1.0f / 6, 0, 0, 0, 1.0f / 6});
}

TEST(PhysicsInertiaTensor, SetRotationTurnsTensorAndInverseIntoTheWorld)
{
    KxMatrix44 m;
    m.setRow(0, {1, 0, 0, 0});
    m.setRow(1, {0, 2, 0, 0});
    m.setRow(2, {0, 0, 3, 0});
    InertiaTensor t;
    t.set(m);
    // A quarter turn about Z puts the body's X axis on world Y.
    t.setRotation(axisAngle({0, 0, 1}, 1.5707964f));
    expectBlock(t.mWorld, {2, 0, 0, 0, 1, 0, 0, 0, 3});
    expectBlock(t.mWorldInverse, {0.5f, 0, 0, 0, 1, 0, 0, 0, 1.0f / 3});
    expectBlock(t.mLocal, {1, 0, 0, 0, 2, 0, 0, 0, 3});

    // An eighth turn mixes the X and Y moments symmetrically.
    t.setRotation(axisAngle({0, 0, 1}, 0.78539819f));
    expectBlock(t.mWorld, {1.5f, -0.5f, 0, -0.5f, 1.5f, 0, 0, 0, 3});
}

// Tensor of a solid sampled as point masses on a grid: sum of
// dm·(|p|²·1 − p·pᵀ), independent of the closed forms.
Block sampledTensor(float mass, int n, const std::function<bool(float, float, float, KxVector3&)>& pointAt)
{
    double sum[9] = {};
    int count = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                KxVector3 p;
                if (!pointAt((i + 0.5f) / n, (j + 0.5f) / n, (k + 0.5f) / n, p))
                    continue;
                const double c[3] = {p.x, p.y, p.z};
                const double r2 = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
                for (int r = 0; r < 3; ++r)
                    for (int s = 0; s < 3; ++s)
                        sum[r * 3 + s] += (r == s ? r2 : 0.0) - c[r] * c[s];
                ++count;
            }
    Block b{};
    for (int i = 0; i < 9; ++i)
        b.v[i] = static_cast<float>(sum[i] * mass / count);
    return b;
}

TEST(PhysicsInertiaTensor, TurnedAndShiftedShapesMatchSampledSolids)
{
    const KxQuaternion turn = physics_test::axisAngle(KxVector3(1, 2, 3).getNormalized(), 0.7f);
    const KxGeomOBB b = box(turn, {1.0f, -2.0f, 0.5f}, {0.5f, 1.0f, 1.5f});
    const Block boxSample = sampledTensor(3.0f, 60, [&](float u, float v, float w, KxVector3& p) {
        const KxOBB& o = b.mOBB;
        p = o.coord.transformPoint({(2 * u - 1) * o.extent.x, (2 * v - 1) * o.extent.y, (2 * w - 1) * o.extent.z});
        return true;
    });

    const KxVector3 p0(0.5f, 2.0f, -1.0f), p1(-1.0f, 0.0f, 1.0f);
    const float radius = 0.6f;
    const KxVector3 axis = (p0 - p1).getNormalized();
    const KxVector3 e1 = axis.cross({0, 0, 1}).getNormalized();
    const KxVector3 e2 = axis.cross(e1);
    const Block cylinderSample = sampledTensor(2.0f, 120, [&](float u, float v, float w, KxVector3& p) {
        const float a = 2 * u - 1, c = 2 * v - 1;
        if (a * a + c * c > 1.0f)
            return false;
        p = p1 + (p0 - p1) * w + e1 * (a * radius) + e2 * (c * radius);
        return true;
    });

    struct Case {
        const char* what;
        KxMatrix44 tensor;
        Block sampled;
    };
    const Case cases[] = {
        {"box", InertiaTensor::calcBox(b, 3.0f), boxSample},
        {"cylinder", InertiaTensor::calcCylinder(cylinder(p0, p1, radius), 2.0f), cylinderSample},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(c.tensor.m[i / 3][i % 3], c.sampled.v[i], 0.01f * std::fabs(c.sampled.v[0])) << "element " << i;
    }
}

} // namespace
