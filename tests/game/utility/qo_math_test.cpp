#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/property/property_list.h"
#include "game/utility/qo_math.h"

namespace {

constexpr float kPi = 3.14159265358979f;

void expectNear(const KxVector3& a, const KxVector3& b, float tolerance, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

KxVector3 row(const KxMatrix44& m, int r)
{
    return {m.m[r][0], m.m[r][1], m.m[r][2]};
}

KxMatrix44 rotationY(float angle)
{
    KxMatrix44 m;
    m.setEulerTranslation({0.0f, angle, 0.0f}, {0.0f, 0.0f, 0.0f});
    return m;
}

TEST(QoMath, WrapsAnglesIntoTheHalfOpenRange)
{
    const struct {
        float in;
        float out;
    } radians[] = {
        {kPi, -kPi},  {-kPi, -kPi},   {7.0f, 7.0f - 2.0f * kPi},      {-7.0f, -7.0f + 2.0f * kPi},
        {0.0f, 0.0f}, {-0.5f, -0.5f}, {100.0f, 100.0f - 32.0f * kPi},
    };
    for (const auto& c : radians) {
        const float a = qoMath::adjustAngle(c.in);
        EXPECT_NEAR(a, c.out, 1e-4f) << c.in;
        EXPECT_GE(a, -kPi) << c.in;
        EXPECT_LT(a, kPi) << c.in;
    }
    const struct {
        float in;
        float out;
    } degrees[] = {{180.0f, -180.0f}, {-180.0f, -180.0f}, {540.0f, -180.0f}, {-190.0f, 170.0f}, {359.0f, -1.0f}};
    for (const auto& c : degrees)
        EXPECT_FLOAT_EQ(qoMath::adjustAngleDeg(c.in), c.out) << c.in;
}

TEST(QoMath, HeadingsAndPitches)
{
    EXPECT_FLOAT_EQ(qoMath::getAngleY({0.0f, 0.0f, -1.0f}), -kPi);
    EXPECT_NEAR(qoMath::getAngleYRaw({0.0f, 0.0f, -1.0f}), kPi, 1e-6f) << "the raw heading is not wrapped";
    EXPECT_NEAR(qoMath::getAngleY({1.0f, 0.0f, 0.0f}), kPi / 2, 1e-6f);
    EXPECT_NEAR(qoMath::getAngleYTo({1.0f, 5.0f, 1.0f}, {0.0f, 0.0f, 1.0f}), -kPi / 2, 1e-6f);
    // Up is a negative pitch.
    EXPECT_NEAR(qoMath::getAngleX({0.0f, 1.0f, 1.0f}), -kPi / 4, 1e-6f);
    EXPECT_NEAR(qoMath::getAngleXTo({0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}), kPi / 4, 1e-6f);
    // A heading in a frame turned a quarter about Y: world +X lies along the
    // frame's +Z.
    EXPECT_NEAR(qoMath::getAngleYInMatrix({1.0f, 0.0f, 0.0f}, rotationY(kPi / 2)), 0.0f, 1e-5f);
    KxMatrix44 flat;
    flat.m[0][0] = flat.m[1][1] = flat.m[2][2] = 0.0f;
    EXPECT_NEAR(qoMath::getAngleYInMatrix({1.0f, 0.0f, 0.0f}, flat), kPi / 2, 1e-6f) << "no inverse: the identity";
}

TEST(QoMath, AnglesBetweenVectors)
{
    EXPECT_NEAR(qoMath::getAngleBetween({1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}), kPi / 2, 1e-6f);
    // Rounding past 1 must not give NaN.
    EXPECT_NEAR(qoMath::getAngleBetween({0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}), 0.0f, 1e-3f);
    EXPECT_NEAR(qoMath::getAngleBetween({1.0f, 0.0f, 0.0f}, {-3.0f, 0.0f, 0.0f}), kPi, 1e-6f);
    const KxVector3 up(0.0f, 1.0f, 0.0f);
    // From +Z to +X about +Y is a positive turn; the other way negative;
    // the parts along the axis do not count.
    EXPECT_NEAR(qoMath::getSignedAngleAround({0.0f, 5.0f, 1.0f}, {1.0f, -3.0f, 0.0f}, up), kPi / 2, 1e-5f);
    EXPECT_NEAR(qoMath::getSignedAngleAround({1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, up), -kPi / 2, 1e-5f);
}

TEST(QoMath, FansAroundAHeading)
{
    const KxVector3 origin(0.0f, 0.0f, 0.0f);
    const struct {
        const char* what;
        bool (*test)(const KxVector3&, const KxVector3&, float, float);
        KxVector3 to;
        float heading;
        float fan;
        bool inside;
    } cases[] = {
        {"ahead, zero fan", qoMath::isInFan, {0.0f, 0.0f, 1.0f}, 0.0f, 0.0f, true},
        {"slightly off, zero fan", qoMath::isInFan, {0.01f, 0.0f, 1.0f}, 0.0f, 0.0f, false},
        {"edge of a quarter fan", qoMath::isInFan, {1.0f, 0.0f, 1.0f}, 0.0f, kPi / 2 + 1e-5f, true},
        {"outside a quarter fan", qoMath::isInFan, {1.0f, 0.0f, 0.9f}, 0.0f, kPi / 2, false},
        {"across the wrap", qoMath::isInFan, {-0.1f, 0.0f, -1.0f}, kPi - 0.05f, 0.4f, true},
        {"straight behind", qoMath::isInFanBack, {0.0f, 0.0f, -1.0f}, 0.0f, 0.1f, true},
        {"ahead is not behind", qoMath::isInFanBack, {0.0f, 0.0f, 1.0f}, 0.0f, 0.1f, false},
        {"right is +X", qoMath::isInFanRight, {1.0f, 0.0f, 0.0f}, 0.0f, 0.1f, true},
        {"left is -X", qoMath::isInFanLeft, {-1.0f, 0.0f, 0.0f}, 0.0f, 0.1f, true},
        {"left is not right", qoMath::isInFanRight, {-1.0f, 0.0f, 0.0f}, 0.0f, 0.1f, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.test(origin, c.to, c.heading, c.fan), c.inside) << c.what;
}

TEST(QoMath, BoxCylinderAndZeroTests)
{
    EXPECT_TRUE(qoMath::isNearBox({1.0f, -1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, 1.0f));
    EXPECT_FALSE(qoMath::isNearBox({1.0f, -1.01f, 1.0f}, {0.0f, 0.0f, 0.0f}, 1.0f));
    EXPECT_TRUE(qoMath::isInCylinder({3.0f, 2.0f, 4.0f}, {0.0f, 0.0f, 0.0f}, 5.0f, 2.0f));
    EXPECT_FALSE(qoMath::isInCylinder({3.0f, 2.1f, 4.0f}, {0.0f, 0.0f, 0.0f}, 5.0f, 2.0f));
    EXPECT_FALSE(qoMath::isInCylinder({3.0f, 0.0f, 4.1f}, {0.0f, 0.0f, 0.0f}, 5.0f, 2.0f));
    EXPECT_TRUE(qoMath::isZeroVector({1e-4f, 0.0f, 0.0f}));
    EXPECT_FALSE(qoMath::isZeroVector({1e-3f, 0.0f, 0.0f}));
}

TEST(QoMath, ReflectionMirrorsAVectorRunningIntoThePlane)
{
    const struct {
        KxVector3 v;
        KxVector3 n;
        KxVector3 out;
    } cases[] = {
        {{1.0f, -1.0f, 0.0f}, {0.0f, 5.0f, 0.0f}, {1.0f, 1.0f, 0.0f}},
        // Leaving the plane it is pushed further out (absolute value).
        {{1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 3.0f, 0.0f}},
        {{0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, -2.0f}},
    };
    for (const auto& c : cases) {
        KxVector3 out;
        qoMath::reflect(out, c.v, c.n);
        expectNear(out, c.out, 1e-6f, "reflect");
    }
}

// The distance across the plane, against the length of the difference
// without its part along up.
TEST(QoMath, DistanceOnAPlaneAgreesWithTheProjection)
{
    const KxVector3 a(1.0f, 2.0f, 3.0f);
    const KxVector3 b(-2.0f, 0.5f, 7.0f);
    const KxVector3 ups[] = {{0.0f, 1.0f, 0.0f},  {0.0f, 0.0f, 0.0f},   {1.0f, 0.0f, 0.0f}, {0.3f, 0.8f, -0.2f},
                             {0.0f, -1.0f, 0.0f}, {0.05f, -1.0f, 0.0f}, {0.0f, 0.0f, -3.0f}};
    for (const KxVector3& up : ups) {
        float expected = 0.0f;
        if (up.lengthSq() == 0.0f) {
            expected = std::hypot(a.x - b.x, a.z - b.z);
        } else {
            const KxVector3 n = up.getNormalized();
            const KxVector3 d = a - b;
            expected = (d - n * d.dot(n)).length();
        }
        EXPECT_NEAR(qoMath::getDistanceOnPlane(a, b, up), expected, 1e-4f) << up.x << " " << up.y << " " << up.z;
    }
    // Nearly opposite to +Y: a half turn about X or Z, so the XZ distance
    // up to the tilt.
    EXPECT_NEAR(qoMath::getDistanceOnPlane(a, b, {0.0f, -1.0f, 0.02f}), 5.0f, 1e-4f);
    EXPECT_NEAR(qoMath::getDistanceOnPlane(a, b, {0.02f, -1.0f, 0.0f}), 5.0f, 1e-4f);
}

TEST(QoMath, ScaledAxesAreNormalised)
{
    KxMatrix44 m;
    m.setEulerTranslation({0.3f, 0.2f, 0.1f}, {4.0f, 5.0f, 6.0f});
    const KxMatrix44 unit = m;
    for (int c = 0; c < 3; ++c) {
        m.m[0][c] *= 2.0f;
        m.m[2][c] *= 0.5f;
    }
    qoMath::normalizeMatrixScale(m);
    for (int r = 0; r < 4; ++r)
        expectNear(row(m, r), row(unit, r), 1e-6f, "row");
}

TEST(QoMath, BlendMatrixInterpolatesRotationSphericallyAndPositionLinearly)
{
    KxMatrix44 a = rotationY(0.0f);
    KxMatrix44 b = rotationY(kPi / 2);
    b.setRow(3, {10.0f, 0.0f, -4.0f, 1.0f});
    KxMatrix44 out;
    qoMath::blendMatrix(out, a, b, 0.5f, 0.25f);
    const KxMatrix44 half = rotationY(kPi / 4);
    for (int r = 0; r < 3; ++r)
        expectNear(row(out, r), row(half, r), 1e-5f, "half turn");
    expectNear(row(out, 3), {2.5f, 0.0f, -1.0f}, 1e-6f, "position");
    // Nearly the same rotation (the linear path) and a rotation of the
    // other sign of quaternion both land between their ends.
    qoMath::blendMatrix(out, rotationY(0.1f), rotationY(0.1f + 1e-5f), 0.5f, 0.0f);
    EXPECT_TRUE(std::isfinite(out.m[0][0]));
    expectNear(row(out, 0), row(rotationY(0.1f), 0), 1e-4f, "near-parallel");
    qoMath::blendMatrix(out, rotationY(kPi - 0.1f), rotationY(-kPi + 0.1f), 0.5f, 0.0f);
    expectNear(row(out, 2), row(rotationY(kPi), 2), 1e-4f, "short way across pi");
}

TEST(QoMath, FramesFromAnAxisAreOrthonormal)
{
    const KxVector3 pos(1.0f, 2.0f, 3.0f);
    KxMatrix44 m;
    qoMath::makeMatrixY(m, {0.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, pos);
    expectNear(row(m, 0), {1.0f, 0.0f, 0.0f}, 1e-6f, "Y: X");
    expectNear(row(m, 2), {0.0f, 0.0f, 1.0f}, 1e-6f, "Y: Z");
    expectNear(row(m, 3), pos, 0.0f, "Y: position");
    qoMath::makeMatrixZ(m, {0.0f, 0.0f, 2.0f}, {1.0f, 0.0f, 0.0f}, pos);
    expectNear(row(m, 1), {0.0f, 1.0f, 0.0f}, 1e-6f, "Z: Y");
    expectNear(row(m, 0), {1.0f, 0.0f, 0.0f}, 1e-6f, "Z: X");
    qoMath::makeMatrixLook(m, {1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, pos);
    const float s = std::sqrt(0.5f);
    expectNear(row(m, 2), {s, 0.0f, s}, 1e-6f, "look: Z");
    expectNear(row(m, 0), {s, 0.0f, -s}, 1e-6f, "look: X");
    expectNear(row(m, 1), {0.0f, 1.0f, 0.0f}, 1e-6f, "look: Y");
    EXPECT_EQ(m.m[3][3], 1.0f);
}

TEST(QoMathSwing, DrawsWithinItsRangesAndRegistersItsMembers)
{
    qoMath::Swing swing;
    EXPECT_EQ(swing.mPeriod, 1.0f) << "the default range is one value";
    swing.mPeriodRange[0] = 2.0f;
    swing.mPeriodRange[1] = 4.0f;
    swing.mAmplitudeRange[1] = 0.5f;
    bool sawMinus = false;
    bool sawPlus = false;
    for (int i = 0; i < 64; ++i) {
        swing.resetRandom();
        EXPECT_GE(swing.mPeriod, 2.0f);
        EXPECT_LE(swing.mPeriod, 4.0f);
        EXPECT_GE(swing.mAmplitude, 0.0f);
        EXPECT_LE(swing.mAmplitude, 0.5f);
        EXPECT_LE(swing.mTimer, swing.mPeriod * 0.5f);
        EXPECT_EQ(swing.mTotal, 0.0f);
        (swing.mSign < 0 ? sawMinus : sawPlus) = true;
    }
    EXPECT_TRUE(sawMinus && sawPlus);
    swing.reset();
    EXPECT_EQ(swing.mTimer, 0.0f);
    EXPECT_EQ(swing.mSign, 1);
    KxPropertyList list;
    swing.registerProperties(&list);
    const char* names[] = {"mTimer", "mTotal", "mSign", "mAmplitude", "mPeriod", "mAmplitudeRange", "mPeriodRange"};
    ASSERT_EQ(list.getCount(), 7u);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_STREQ(list.getAt(i)->mName, names[i]);
    EXPECT_STREQ(swing.getDTI()->getName(), "qoMath::Swing");
}

} // namespace
