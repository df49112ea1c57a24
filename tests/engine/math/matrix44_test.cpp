#include "engine/math/matrix44.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/engine/math/math_expect.h"

namespace {

constexpr float kHalfPi = 1.57079637f;
constexpr float kPi = 3.14159265f;

KxMatrix44 rows(KxVector4 r0, KxVector4 r1, KxVector4 r2, KxVector4 r3)
{
    return {r0, r1, r2, r3};
}

TEST(KxMatrix44, ProductAppliesTheLeftMatrixFirst)
{
    const KxMatrix44 move = translationMatrix({1.0f, 0.0f, 0.0f});
    const KxMatrix44 turn = axisRotation(2, kHalfPi); // X axis to Y axis
    EXPECT_TRUE(vectorNear((move * turn).transformPoint(KxVector3::ZERO), {0.0f, 1.0f, 0.0f}));
    EXPECT_TRUE(vectorNear((turn * move).transformPoint(KxVector3::ZERO), {1.0f, 0.0f, 0.0f}));
    // Directions ignore the translation row.
    EXPECT_TRUE(vectorNear((move * turn).transformVector({1.0f, 0.0f, 0.0f}), {0.0f, 1.0f, 0.0f}));
    EXPECT_TRUE(vectorNear((move * turn).transform({0.0f, 0.0f, 0.0f, 1.0f}), {0.0f, 1.0f, 0.0f, 1.0f}));
}

TEST(KxMatrix44, InverseUndoesTheTransformAndIsIdentityWhenSingular)
{
    KxMatrix44 placed;
    placed.setEulerTranslation({0.3f, -1.2f, 2.0f}, {4.0f, -5.0f, 6.0f});
    KxMatrix44 scaled = placed;
    scaled.setRow(0, placed.getRow(0) * 2.0f);
    const KxMatrix44 projection = rows({1.5f, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -1.001f, -1}, {0, 0, -0.1f, 0});
    for (const KxMatrix44& m : {placed, scaled, projection}) {
        EXPECT_TRUE(matrixNear(m * m.getInverse(), KxMatrix44::IDENTITY, 1e-5f));
    }

    const KxMatrix44 singular = rows({1, 2, 3, 0}, {2, 4, 6, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
    EXPECT_TRUE(matrixNear(singular.getInverse(), KxMatrix44::IDENTITY, 0.0f));
}

TEST(KxMatrix44, QuaternionMatrixFollowsTheRowVectorConvention)
{
    KxMatrix44 m = translationMatrix({5.0f, 5.0f, 5.0f});
    m.setQuaternion(KxQuaternion::IDENTITY);
    EXPECT_TRUE(matrixNear(m, KxMatrix44::IDENTITY, 0.0f));

    const float s45 = std::sin(kPi / 4.0f), c45 = std::cos(kPi / 4.0f);
    m.setQuaternion({0.0f, 0.0f, s45, c45});
    EXPECT_TRUE(vectorNear(m.getRow(0), {0.0f, 1.0f, 0.0f, 0.0f}, 1e-6f));

    // A quaternion about each axis builds the same matrix as the elementary rotation.
    const float angle = 0.7f;
    const float s = std::sin(angle / 2.0f), c = std::cos(angle / 2.0f);
    const KxQuaternion about[3] = {{s, 0, 0, c}, {0, s, 0, c}, {0, 0, s, c}};
    for (int axis = 0; axis < 3; ++axis) {
        m.setQuaternion(about[axis]);
        EXPECT_TRUE(matrixNear(m, axisRotation(axis, angle), 1e-6f)) << "axis " << axis;
    }
}

TEST(KxMatrix44, EulerTranslationBuildsRotationsAboutXThenYThenZ)
{
    const KxVector3 angles{0.3f, -0.2f, 1.1f};
    const KxVector3 position{1.0f, 2.0f, 3.0f};
    KxMatrix44 m;
    m.setEulerTranslation(angles, position);
    const KxMatrix44 expected =
        axisRotation(0, angles.x) * axisRotation(1, angles.y) * axisRotation(2, angles.z) * translationMatrix(position);
    EXPECT_TRUE(matrixNear(m, expected, 1e-6f));
    EXPECT_TRUE(vectorNear(m.getEulerXYZ(), angles, 1e-6f));
}

TEST(KxMatrix44, MulEulerTranslationAppendsTheTransform)
{
    KxMatrix44 m = translationMatrix({1.0f, 2.0f, 3.0f});
    m.m[0][3] = 0.5f; // column 3 takes part in the product too
    const KxMatrix44 before = m;
    m.mulEulerTranslation(KxVector3::ZERO, KxVector3::ZERO);
    EXPECT_TRUE(matrixNear(m, before, 0.0f));

    m = translationMatrix({1.0f, 0.0f, 0.0f});
    m.mulEulerTranslation({0.0f, 0.0f, kHalfPi}, {0.0f, 0.0f, 5.0f});
    // The point moves by (1, 0, 0) first, then turns about Z and moves by (0, 0, 5).
    EXPECT_TRUE(vectorNear(m.transformPoint(KxVector3::ZERO), {0.0f, 1.0f, 5.0f}));
}

struct OrderAxes {
    KxRotationOrder order;
    int axis[3]; // applied first to last
};
constexpr OrderAxes kOrders[] = {
    {KxRotationOrder::XYZ, {0, 1, 2}}, {KxRotationOrder::XZY, {0, 2, 1}}, {KxRotationOrder::YXZ, {1, 0, 2}},
    {KxRotationOrder::YZX, {1, 2, 0}}, {KxRotationOrder::ZXY, {2, 0, 1}}, {KxRotationOrder::ZYX, {2, 1, 0}},
};

float component(const KxVector3& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

KxMatrix44 composeInOrder(const OrderAxes& o, const KxVector3& angles)
{
    return axisRotation(o.axis[0], component(angles, o.axis[0])) *
           axisRotation(o.axis[1], component(angles, o.axis[1])) *
           axisRotation(o.axis[2], component(angles, o.axis[2]));
}

// Angles about X, Y, Z from the angles of the first, middle and last rotation.
KxVector3 anglesByRole(const OrderAxes& o, float first, float middle, float last)
{
    float byAxis[3];
    byAxis[o.axis[0]] = first;
    byAxis[o.axis[1]] = middle;
    byAxis[o.axis[2]] = last;
    return {byAxis[0], byAxis[1], byAxis[2]};
}

TEST(KxMatrix44, EulerExtractionRoundTripsInAllSixOrders)
{
    // First and last angles anywhere in (-π, π), the middle one in (-π/2, π/2),
    // where the angles of a rotation are unique.
    const float roles[][3] = {{0.3f, -0.2f, 1.1f}, {-1.2f, 0.7f, 2.5f}, {2.9f, -1.4f, -3.0f}, {0.0f, 0.0f, 0.0f}};
    for (const OrderAxes& o : kOrders) {
        for (const auto& role : roles) {
            const KxVector3 angles = anglesByRole(o, role[0], role[1], role[2]);
            const KxMatrix44 m = composeInOrder(o, angles);
            EXPECT_TRUE(vectorNear(m.getEuler(o.order), angles, 2e-5f))
                << "order " << int(o.order) << " angles " << angles.x << " " << angles.y << " " << angles.z;
            EXPECT_EQ(m.getEuler(o.order).w, 0.0f);
        }
    }
}

TEST(KxMatrix44, EulerExtractionInGimbalLockPutsTheWholeTurnIntoTheFirstAngle)
{
    for (const OrderAxes& o : kOrders) {
        for (const float middle : {kHalfPi, -kHalfPi}) {
            const KxMatrix44 m = composeInOrder(o, anglesByRole(o, 0.4f, middle, -0.9f));
            const KxVector3 got = m.getEuler(o.order);
            SCOPED_TRACE(testing::Message() << "order " << int(o.order) << " middle " << middle);
            EXPECT_EQ(component(got, o.axis[1]), middle);
            EXPECT_EQ(component(got, o.axis[2]), 0.0f);
            EXPECT_TRUE(matrixNear(composeInOrder(o, got), m, 2e-6f));
        }
    }
}

TEST(KxMatrix44, EulerExtractionTakesTheGimbalBranchFromTheKeyElement)
{
    KxMatrix44 m;
    m.m[0][2] = 1.0000001f;
    EXPECT_EQ(m.getEulerXYZ().y, -kHalfPi);
    m.m[0][2] = 0.9999999f;
    EXPECT_NE(m.getEulerXYZ().y, -kHalfPi);
    EXPECT_NEAR(m.getEulerXYZ().y, -std::asin(0.9999999f), 1e-7f);
    m.m[0][2] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(m.getEulerXYZ().y, -kHalfPi);
    EXPECT_EQ(m.getEulerXYZ().z, 0.0f);

    // +90° about X combined with 0.5 about Z, order ZXY: m21 = -1.
    const KxMatrix44 zxy = axisRotation(2, 0.5f) * axisRotation(0, kHalfPi) * axisRotation(1, 0.0f);
    EXPECT_FLOAT_EQ(zxy.m[2][1], -1.0f);
    EXPECT_TRUE(vectorNear(zxy.getEulerZXY(), {kHalfPi, 0.0f, 0.5f}, 1e-6f));
}

TEST(QuaternionToEuler, ReturnsTheSingleAxisAngleInEveryOrderAndZeroForUnknownOrders)
{
    const float angle = 0.7f;
    const float s = std::sin(angle / 2.0f), c = std::cos(angle / 2.0f);
    const KxQuaternion about[3] = {{s, 0, 0, c}, {0, s, 0, c}, {0, 0, s, c}};
    for (int axis = 0; axis < 3; ++axis) {
        const KxVector3 expected{axis == 0 ? angle : 0.0f, axis == 1 ? angle : 0.0f, axis == 2 ? angle : 0.0f};
        for (const OrderAxes& o : kOrders) {
            EXPECT_TRUE(vectorNear(quaternionToEuler(about[axis], o.order), expected, 1e-6f))
                << "axis " << axis << " order " << int(o.order);
        }
    }
    for (uint32_t bad : {6u, 255u}) {
        const KxVector3 zero = quaternionToEuler(about[0], static_cast<KxRotationOrder>(bad));
        EXPECT_TRUE(vectorNear(zero, KxVector3::ZERO, 0.0f));
    }
}

TEST(KxMatrix44, ProjectionsFillTheirElements)
{
    struct Case {
        const char* name;
        KxMatrix44 built;
        KxMatrix44 expected;
    };
    auto build = [](auto fill) {
        KxMatrix44 m = translationMatrix({9.0f, 9.0f, 9.0f}); // overwritten whole
        fill(m);
        return m;
    };
    const float r = 1000.0f / 999.0f;
    const Case cases[] = {
        {"perspective", build([](KxMatrix44& m) { m.setPerspective(1.0f, 1000.0f, kHalfPi, 1.0f); }),
         rows({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -r, -1}, {0, 0, -r, 0})},
        {"perspective LH", build([](KxMatrix44& m) { m.setPerspectiveLH(1.0f, 1000.0f, kHalfPi, 2.0f); }),
         rows({0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, r, 1}, {0, 0, -r, 0})},
        {"perspective size", build([](KxMatrix44& m) { m.setPerspectiveSize(2.0f, 1.0f, 1.0f, 1000.0f); }),
         rows({1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -r, -1}, {0, 0, -r, 0})},
        {"perspective size LH", build([](KxMatrix44& m) { m.setPerspectiveSizeLH(2.0f, 1.0f, 1.0f, 1000.0f); }),
         rows({1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, r, 1}, {0, 0, -r, 0})},
        {"ortho", build([](KxMatrix44& m) { m.setOrtho(4.0f, 2.0f, 1.0f, 11.0f); }),
         rows({0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -0.1f, 0}, {0, 0, -0.1f, 1})},
        {"ortho LH", build([](KxMatrix44& m) { m.setOrthoLH(4.0f, 2.0f, 1.0f, 11.0f); }),
         rows({0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.1f, 0}, {0, 0, -0.1f, 1})},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(matrixNear(c.built, c.expected, 1e-6f)) << c.name;
}

TEST(KxMatrix44, PerspectiveMapsTheNearAndFarPlanesToDepthZeroAndOne)
{
    const float nearZ = 0.5f, farZ = 300.0f;
    KxMatrix44 rh, lh, rhSize, lhSize;
    rh.setPerspective(nearZ, farZ, 1.0f, 1.5f);
    lh.setPerspectiveLH(nearZ, farZ, 1.0f, 1.5f);
    rhSize.setPerspectiveSize(1.0f, 0.75f, nearZ, farZ);
    lhSize.setPerspectiveSizeLH(1.0f, 0.75f, nearZ, farZ);
    auto depth = [](const KxMatrix44& m, float z) {
        const KxVector4 clip = m.transform({0.0f, 0.0f, z, 1.0f});
        return clip.z / clip.w;
    };
    // Right-handed views look down -Z, left-handed down +Z.
    for (const KxMatrix44* m : {&rh, &rhSize}) {
        EXPECT_NEAR(depth(*m, -nearZ), 0.0f, 1e-6f);
        EXPECT_NEAR(depth(*m, -farZ), 1.0f, 1e-6f);
    }
    for (const KxMatrix44* m : {&lh, &lhSize}) {
        EXPECT_NEAR(depth(*m, nearZ), 0.0f, 1e-6f);
        EXPECT_NEAR(depth(*m, farZ), 1.0f, 1e-6f);
    }
}

TEST(KxMatrix44, LookAtPutsTheTargetOnTheViewAxis)
{
    KxMatrix44 view;
    view.lookAt({0.0f, 0.0f, 5.0f}, KxVector3::ZERO, {0.0f, 1.0f, 0.0f});
    EXPECT_TRUE(matrixNear(view, translationMatrix({0.0f, 0.0f, -5.0f}), 0.0f));

    KxMatrix44 viewLH;
    viewLH.lookAtLH({0.0f, 0.0f, 5.0f}, KxVector3::ZERO, {0.0f, 1.0f, 0.0f});
    EXPECT_TRUE(matrixNear(viewLH, rows({-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 5, 1}), 0.0f));

    struct Case {
        KxVector3 eye, target;
    };
    const Case cases[] = {
        {{3.0f, 4.0f, -2.0f}, {-1.0f, 0.5f, 7.0f}},
        {{-10.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {{0.0f, 50.0f, 1.0f}, {0.0f, 0.0f, 0.0f}}, // steep view, up still usable
    };
    const KxVector3 up{0.0f, 1.0f, 0.0f};
    for (const Case& c : cases) {
        const float distance = (c.target - c.eye).length();
        view.lookAt(c.eye, c.target, up);
        viewLH.lookAtLH(c.eye, c.target, up);
        EXPECT_TRUE(vectorNear(view.transformPoint(c.eye), KxVector3::ZERO, 1e-5f));
        EXPECT_TRUE(vectorNear(view.transformPoint(c.target), {0.0f, 0.0f, -distance}, 1e-4f));
        EXPECT_TRUE(vectorNear(viewLH.transformPoint(c.target), {0.0f, 0.0f, distance}, 1e-4f));
        // World up stays up on screen and the viewer's right (forward × up in a
        // right-handed world, up × forward in a left-handed one) stays right.
        EXPECT_GT(view.transformVector(up).y, 0.0f);
        EXPECT_GT(viewLH.transformVector(up).y, 0.0f);
        const KxVector3 forward = c.target - c.eye;
        EXPECT_GT(view.transformVector(forward.cross(up)).x, 0.0f);
        EXPECT_GT(viewLH.transformVector(up.cross(forward)).x, 0.0f);
    }
}

TEST(KxMatrix44, ReflectionMirrorsThroughAnUnnormalisedPlane)
{
    KxMatrix44 m;
    m.setReflection({0.0f, 2.0f, 0.0f, -4.0f}); // the plane y = 2
    EXPECT_TRUE(vectorNear(m.transformPoint(KxVector3::ZERO), {0.0f, 4.0f, 0.0f}));
    EXPECT_TRUE(vectorNear(m.transformPoint({1.0f, 3.0f, 5.0f}), {1.0f, 1.0f, 5.0f}));
    EXPECT_TRUE(vectorNear(m.transformPoint({7.0f, 2.0f, -1.0f}), {7.0f, 2.0f, -1.0f}));

    // A tilted plane: points on it stay, the normal flips.
    m.setReflection({1.0f, 1.0f, 0.0f, -2.0f});
    EXPECT_TRUE(vectorNear(m.transformPoint({1.0f, 1.0f, 3.0f}), {1.0f, 1.0f, 3.0f}));
    EXPECT_TRUE(vectorNear(m.transformVector({1.0f, 1.0f, 0.0f}), {-1.0f, -1.0f, 0.0f}));

    // A plane without a normal gives a finite matrix (the identity), not NaNs.
    m.setReflection({0.0f, 0.0f, 0.0f, 3.0f});
    EXPECT_TRUE(matrixNear(m, KxMatrix44::IDENTITY, 0.0f));
}

TEST(KxMatrix44, BlendMixesTranslationAxesAndScales)
{
    KxMatrix44 result;
    result.blend(translationMatrix({2.0f, 0.0f, 0.0f}), translationMatrix({0.0f, 2.0f, 0.0f}), 0.5f);
    EXPECT_TRUE(matrixNear(result, translationMatrix({1.0f, 1.0f, 0.0f}), 1e-6f));

    // a: 90° about Y at scale 2; b: the identity. Halfway is 45° at scale 1.5.
    KxMatrix44 a = axisRotation(1, kHalfPi);
    for (int r = 0; r < 3; ++r)
        a.setRow(r, a.getRow(r) * 2.0f);
    a.setRow(3, {4.0f, 0.0f, 0.0f, 1.0f});
    const KxMatrix44 b = axisRotation(1, 0.0f);
    KxMatrix44 expected = axisRotation(1, kHalfPi / 2.0f);
    for (int r = 0; r < 3; ++r)
        expected.setRow(r, expected.getRow(r) * 1.5f);
    expected.setRow(3, {2.0f, 0.0f, 0.0f, 1.0f});
    result.blend(a, b, 0.5f);
    EXPECT_TRUE(matrixNear(result, expected, 1e-5f));

    // The ends reproduce the inputs; the output may alias an input.
    result.blend(a, b, 1.0f);
    EXPECT_TRUE(matrixNear(result, a, 1e-5f));
    result.blend(a, b, 0.0f);
    EXPECT_TRUE(matrixNear(result, b, 1e-6f));
    KxMatrix44 aliased = a;
    aliased.blend(aliased, b, 0.5f);
    EXPECT_TRUE(matrixNear(aliased, expected, 1e-5f));
}

TEST(KxMatrix44, SetAxisZBuildsAnUpRightFrame)
{
    KxMatrix44 m;
    m.setAxisZ({0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 2.0f, 3.0f});
    EXPECT_TRUE(matrixNear(m, translationMatrix({1.0f, 2.0f, 3.0f}), 0.0f));

    m.setAxisZ({1.0f, 0.0f, 0.0f}, {0.0f, 5.0f, 0.0f}, KxVector3::ZERO);
    EXPECT_TRUE(matrixNear(m, rows({0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}), 0.0f));

    // The axis is kept as given; the side row is unit length.
    m.setAxisZ({0.0f, 0.0f, 2.0f}, {0.0f, 1.0f, 1.0f}, KxVector3::ZERO);
    EXPECT_TRUE(vectorNear(m.getRow(0), {1, 0, 0, 0}));
    EXPECT_TRUE(vectorNear(m.getRow(1), {0, 2, 0, 0}));
    EXPECT_TRUE(vectorNear(m.getRow(2), {0, 0, 2, 0}));
}

TEST(KxMatrix44, SetAxisZSideAndSetAxisYTurnTheHintIntoXAndZ)
{
    KxMatrix44 m;
    m.setAxisZSide({0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 2.0f, 3.0f});
    EXPECT_TRUE(matrixNear(m, rows({0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}), 0.0f));

    m.setAxisY({0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 2.0f, 3.0f});
    EXPECT_TRUE(matrixNear(m, translationMatrix({1.0f, 2.0f, 3.0f}), 0.0f));

    // The axis keeps its length 2, the normalised row is unit, the last row
    // (the hint's perpendicular part) takes the axis length.
    m.setAxisZSide({0.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 0.0f}, KxVector3::ZERO);
    EXPECT_NEAR(m.getRow(2).length(), 2.0f, 1e-6f);
    EXPECT_NEAR(m.getRow(1).length(), 1.0f, 1e-6f);
    EXPECT_NEAR(m.getRow(0).length(), 2.0f, 1e-6f);
    EXPECT_GT(m.getRow(0).dot({1, 1, 0, 0}), 0.0f);
    m.setAxisY({0.0f, 2.0f, 0.0f}, {0.0f, 1.0f, 1.0f}, KxVector3::ZERO);
    EXPECT_TRUE(vectorNear(m.getRow(0), {1, 0, 0, 0}));
    EXPECT_TRUE(vectorNear(m.getRow(2), {0, 0, 2, 0}));
}

TEST(KxMatrix44, AxisFramesFallBackToTheLeastAlignedWorldAxis)
{
    using Builder = void (KxMatrix44::*)(const KxVector3&, const KxVector3&, const KxVector3&);
    const Builder builders[] = {&KxMatrix44::setAxisZ, &KxMatrix44::setAxisZSide, &KxMatrix44::setAxisY};
    struct Case {
        const char* what;
        KxVector3 axis, hint;
        bool orthonormal;
    };
    const Case cases[] = {
        {"hint along the axis", {0, 1, 0}, {0, 3, 0}, true},
        {"hint against the axis", {0.6f, 0, 0.8f}, {-0.6f, 0, -0.8f}, true},
        {"zero hint", {0, 0, 1}, {0, 0, 0}, true},
        {"zero axis", {0, 0, 0}, {0, 1, 0}, false},
    };
    for (const Builder build : builders) {
        for (const Case& c : cases) {
            KxMatrix44 m;
            (m.*build)(c.axis, c.hint, {1, 2, 3});
            for (int i = 0; i < 16; ++i)
                ASSERT_TRUE(std::isfinite(m.m[i / 4][i % 4])) << c.what;
            if (!c.orthonormal)
                continue;
            const KxVector3 x = m.getRow(0).getVector3(), y = m.getRow(1).getVector3(), z = m.getRow(2).getVector3();
            EXPECT_NEAR(x.length(), 1.0f, 1e-6f) << c.what;
            EXPECT_NEAR(y.length(), 1.0f, 1e-6f) << c.what;
            EXPECT_NEAR(x.dot(y), 0.0f, 1e-6f) << c.what;
            EXPECT_TRUE(vectorNear(x.cross(y), z)) << c.what; // right-handed
        }
    }
    // Along y the x and z components tie at 0: the later axis, z, is the hint.
    KxMatrix44 m;
    m.setAxisZ({0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, KxVector3::ZERO);
    EXPECT_TRUE(vectorNear(m.getRow(1), {0, 0, 1, 0}));
}

} // namespace
