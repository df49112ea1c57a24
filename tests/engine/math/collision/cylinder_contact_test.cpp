#include "engine/math/collision/cylinder_contact.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/collision/cylinder_overlap.h"
#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/collision/contact_expect.h"
#include "tests/engine/math/collision/cylinder_oracle.h"

namespace {

using namespace KxCollision;

// Upright from the origin to (0, 4, 0), radius 1.
const KxCylinder kCylinder{{0, 0, 0}, {0, 4, 0}, 1};

TEST(ContactCylinderPoint, NearestFaceAndDistance)
{
    struct Case {
        const char* what;
        KxCylinder cylinder;
        KxVector3 point;
        bool inside;
        ExpectedRecord record;
    };
    const Case cases[] = {
        {"on the side", kCylinder, {1, 2, 0}, false, {{1, 2, 0}, {1, 0, 0}, 0, false}},
        {"beside the side", kCylinder, {0, 2, 3}, false, {{0, 2, 1}, {0, 0, 1}, 2, false}},
        // On the face the gap vanishes and the normal stays zero.
        {"on the p1 face", kCylinder, {0.5f, 4, 0}, false, {{0.5f, 4, 0}, {0, 0, 0}, 0, false}},
        {"over the p0 face", kCylinder, {0.5f, -2, 0}, false, {{0.5f, 0, 0}, {0, -1, 0}, 2, false}},
        {"beyond the p1 rim", kCylinder, {4, 8, 0}, false, {{1, 4, 0}, {0.6f, 0.8f, 0}, 5, false}},
        {"inside, side nearest", kCylinder, {0, 2, 0.5f}, true, {{0, 2, 1}, {0, 0, 1}, -0.5f, true}},
        {"inside, p1 face nearest", kCylinder, {0.2f, 3.8f, 0}, true, {{0.2f, 4, 0}, {0, 1, 0}, -0.2f, true}},
        // No radial direction on the axis: the normal stays zero.
        {"on the axis, side deepest", kCylinder, {0, 2, 0}, true, {{0, 2, 0}, {0, 0, 0}, -1, true}},
        {"side and face equally deep", kCylinder, {0.5f, 3.5f, 0}, true, {{0.5f, 4, 0}, {0, 1, 0}, -0.5f, true}},
        // At the axial middle the p0 face is the one measured.
        {"middle of a short cylinder",
         {{0, 0, 0}, {0, 1, 0}, 1},
         {0.2f, 0.5f, 0},
         true,
         {{0.2f, 0, 0}, {0, -1, 0}, -0.5f, true}},
        // Strictly inside within 0.001 of the p1 face: still inside, pushed out
        // through that face (not taken for the face itself).
        {"inside just below the p1 face",
         kCylinder,
         {0.5f, 3.9995f, 0},
         true,
         {{0.5f, 4, 0}, {0, 1, 0}, -0.0005f, true}},
    };
    for (const Case& c : cases) {
        KxContactInfo info;
        EXPECT_EQ(contactCylinderPoint(c.cylinder, c.point, &info), c.inside) << c.what;
        EXPECT_TRUE(recordNear(info, c.record)) << c.what;
        EXPECT_EQ(info.travelled, 0.0f) << c.what;
    }
}

TEST(ContactCylinderSphere, CentreContactWidenedByTheRadius)
{
    struct Case {
        const char* what;
        KxSphere sphere;
        ExpectedRecord cylinder, sphereRecord;
    };
    const Case cases[] = {
        {"touching the side", {1.5f, 2, 0, 0.5f}, {{1, 2, 0}, {1, 0, 0}, 0, true}, {{1, 2, 0}, {-1, 0, 0}, 0, true}},
        {"apart over p1", {0.5f, 6, 0, 1}, {{0.5f, 4, 0}, {0, 1, 0}, 1, false}, {{0.5f, 5, 0}, {0, -1, 0}, 1, false}},
        {"centre inside",
         {0, 2, 0.5f, 0.2f},
         {{0, 2, 1}, {0, 0, 1}, -0.7f, true},
         {{0, 2, 0.3f}, {0, 0, -1}, -0.7f, true}},
    };
    for (const Case& c : cases) {
        KxContactInfo a, b;
        EXPECT_EQ(contactCylinderSphere(kCylinder, c.sphere, &a, &b), c.cylinder.hit) << c.what;
        EXPECT_TRUE(recordNear(a, c.cylinder)) << c.what;
        EXPECT_TRUE(recordNear(b, c.sphereRecord)) << c.what;
        EXPECT_TRUE(recordsMirror(a, b)) << c.what;
    }
}

TEST(ContactCylinderSegment, SeparatedSegmentsMeasureSideRimOrFace)
{
    struct Case {
        const char* what;
        KxLineSegment segment;
        float position;
        ExpectedRecord record;
    };
    const float slantLength = std::sqrt(0.09f + 1.0f);
    const Case cases[] = {
        {"beside the side", {{2, 1, -1}, {2, 3, 1}}, std::sqrt(2.0f), {{1, 2, 0}, {1, 0, 0}, 1, false}},
        {"touching the side", {{1, 1, -1}, {1, 3, 1}}, std::sqrt(2.0f), {{1, 2, 0}, {1, 0, 0}, 0, false}},
        // Over the p1 disc: the end nearer the face beats the rim.
        {"over p1, first end nearest", {{0.2f, 5, 0}, {0.5f, 6, 0}}, 0, {{0.2f, 4, 0}, {0, 1, 0}, 1, false}},
        {"over p1, second end nearest", {{0.5f, 6, 0}, {0.2f, 5, 0}}, slantLength, {{0.2f, 4, 0}, {0, 1, 0}, 1, false}},
        // Off the disc: its rim is the nearest point.
        {"over p1 beyond the rim",
         {{3, 5, -1}, {3, 5, 1}},
         1,
         {{1, 4, 0}, {0.89442719f, 0.44721360f, 0}, std::sqrt(5.0f), false}},
    };
    for (const Case& c : cases) {
        KxContactInfo info;
        float position = -1.0f;
        EXPECT_FALSE(contactCylinderSegment(kCylinder, c.segment, &info, &position)) << c.what;
        EXPECT_NEAR(position, c.position, 1e-5f) << c.what;
        EXPECT_TRUE(recordNear(info, c.record)) << c.what;
    }
}

TEST(ContactCylinderSegment, PenetrationTakesTheShallowerOfSideAndEndFace)
{
    struct Case {
        const char* what;
        KxLineSegment segment;
        float position;
        ExpectedRecord record;
    };
    const Case cases[] = {
        {"through the side, ends outside",
         {{-3, 1, 0.5f}, {3, 3, 0.5f}},
         std::sqrt(40.0f) * 0.5f,
         {{0, 2, 1}, {0, 0, 1}, -0.5f, true}},
        {"first end inside near p1, heading up",
         {{0.5f, 3.8f, 0}, {0.5f, 6, 0}},
         0,
         {{0.5f, 4, 0}, {0, 1, 0}, -0.2f, true}},
        {"face and side equally deep: the face",
         {{0.5f, 3.5f, 0}, {0.5f, 6, 0}},
         0,
         {{0.5f, 4, 0}, {0, 1, 0}, -0.5f, true}},
        {"second end inside near p0, heading down",
         {{0.5f, -2, 0}, {0.5f, 0.3f, 0}},
         2.3f,
         {{0.5f, 0, 0}, {0, -1, 0}, -0.3f, true}},
    };
    for (const Case& c : cases) {
        KxContactInfo info;
        float position = -1.0f;
        EXPECT_TRUE(contactCylinderSegment(kCylinder, c.segment, &info, &position)) << c.what;
        EXPECT_NEAR(position, c.position, 1e-5f) << c.what;
        EXPECT_TRUE(recordNear(info, c.record)) << c.what;
    }
    // Deeper below the face than into the side: the side, at the crossing.
    KxContactInfo info;
    EXPECT_TRUE(contactCylinderSegment(kCylinder, {{0.5f, 3.4f, 0}, {0.5f, 6, 0}}, &info, nullptr));
    EXPECT_TRUE(vectorNear(info.normal, {1, 0, 0}));
    EXPECT_NEAR(info.depth, -0.5f, 1e-5f);
}

// Rising towards the axis over a wide p1 face, the segment is nearest the
// rim on its way in, not where it is nearest the axis.
TEST(ContactCylinderSegment, AslantPastTheRimFindsTheNearestPoint)
{
    const KxCylinder wide{{0, 0, 0}, {0, 10, 0}, 3};
    const KxLineSegment segment{{5, 10.5f, 0}, {0, 14, 0}};
    KxContactInfo info;
    float position = -1.0f;
    EXPECT_FALSE(contactCylinderSegment(wide, segment, &info, &position));
    EXPECT_TRUE(recordNear(info, {{3, 10, 0}, {0.5734f, 0.8192f, 0}, 1.5566f, false}, 1e-3f));
    EXPECT_NEAR(position, 0.2215f * std::sqrt(25.0f + 12.25f), 2e-3f);
    KxContactInfo a, b;
    EXPECT_TRUE(contactCylinderCapsule(wide, {segment.p0, segment.p1, 1.6f}, &a, &b));
    EXPECT_FALSE(contactCylinderCapsule(wide, {segment.p0, segment.p1, 1.5f}, &a, &b));
}

// Random segments: a miss reports the distance of a segment point (never
// less than the sampled least distance) and no farther than it; a segment
// reaching inside hits.
TEST(ContactCylinderSegment, MatchesSampledReference)
{
    RandomShapes shapes(99, 3.0f);
    for (int i = 0; i < 400; ++i) {
        const KxCylinder cylinder = randomCylinder(shapes);
        const KxLineSegment segment = shapes.segment();
        const Samples samples = sampleSegment(segment.p0, segment.p1, 2000);
        const float least = sampledDistance(cylinder, samples);
        KxContactInfo info;
        const bool hit = contactCylinderSegment(cylinder, segment, &info, nullptr);
        if (least < -0.02f) {
            EXPECT_TRUE(hit) << i;
        } else if (!hit) {
            EXPECT_LE(info.depth, least + 1e-3f) << i;
            EXPECT_GE(info.depth, least - samples.spacing - 1e-3f) << i;
        }
    }
}

// At right angles to the axis the point contact of the segment's point
// nearest the axis answers, whole record included.
TEST(ContactCylinderSegment, RightAnglesGiveThePointContact)
{
    const KxLineSegment segments[] = {{{-3, 2, 0.5f}, {3, 2, 0.5f}}, {{-3, 5, 0.5f}, {3, 5, 0.5f}}};
    for (const KxLineSegment& segment : segments) {
        KxContactInfo info, point;
        info.travelled = 7.0f;
        float position = -1.0f;
        const bool hit = contactCylinderSegment(kCylinder, segment, &info, &position);
        EXPECT_EQ(hit, contactCylinderPoint(kCylinder, {0, segment.p0.y, 0.5f}, &point));
        EXPECT_TRUE(recordNear(info, {point.point, point.normal, point.depth, point.hit}));
        EXPECT_EQ(info.travelled, 0.0f);
        EXPECT_FLOAT_EQ(position, 3.0f);
    }
}

TEST(ContactCylinderCapsule, AxisContactWidenedByTheRadius)
{
    KxContactInfo a, b;
    EXPECT_TRUE(contactCylinderCapsule(kCylinder, {{2, 1, -1}, {2, 3, 1}, 1}, &a, &b));
    EXPECT_TRUE(recordNear(a, {{1, 2, 0}, {1, 0, 0}, 0, true}));
    EXPECT_TRUE(recordNear(b, {{1, 2, 0}, {-1, 0, 0}, 0, true}));
    EXPECT_TRUE(recordsMirror(a, b));
    EXPECT_FALSE(contactCylinderCapsule(kCylinder, {{3, 1, -1}, {3, 3, 1}, 1}, &a, &b));
    EXPECT_TRUE(recordNear(a, {{1, 2, 0}, {1, 0, 0}, 1, false}));
    EXPECT_TRUE(recordNear(b, {{2, 2, 0}, {-1, 0, 0}, 1, false}));
}

// The point contact's distance is the exact signed distance wherever no end
// band is involved.
TEST(ContactCylinderPoint, DistanceMatchesTheReference)
{
    RandomShapes shapes(77, 3.0f);
    for (int i = 0; i < 500; ++i) {
        const KxCylinder cylinder = randomCylinder(shapes);
        const KxVector3 p = shapes.point();
        KxContactInfo info;
        const bool inside = contactCylinderPoint(cylinder, p, &info);
        const float expected = cylinderDistance(cylinder, p);
        EXPECT_NEAR(info.depth, expected, 2e-4f) << i;
        // Off the surface: the answer, and the reported point lies on the
        // surface, one distance back along the normal.
        if (std::fabs(expected) > 1e-3f) {
            EXPECT_EQ(inside, expected < 0.0f) << i;
            EXPECT_TRUE(vectorNear(info.point + info.normal * info.depth, p, 2e-4f)) << i;
            EXPECT_NEAR(cylinderDistance(cylinder, info.point), 0.0f, 2e-4f) << i;
        }
    }
}

bool isNumber(const KxContactInfo& info)
{
    return !std::isnan(info.point.x) && !std::isnan(info.point.y) && !std::isnan(info.point.z) &&
           !std::isnan(info.normal.x) && !std::isnan(info.normal.y) && !std::isnan(info.normal.z) &&
           !std::isnan(info.depth) && !std::isnan(info.travelled);
}

// Zero-length axes and segments, zero radii, shapes on the axis or in an end
// plane: every record and output stays a number.
TEST(ContactCylinder, DegenerateInputsGiveNoNaN)
{
    const KxCylinder cylinders[] = {
        kCylinder, {{1, 2, 3}, {1, 2, 3}, 1}, {{0, 0, 0}, {0, 1e-8f, 0}, 1}, {{0, 0, 0}, {0, 4, 0}, 0}};
    const KxVector3 points[] = {{0, 0, 0}, {0, 4, 0}, {0, 2, 0}, {1, 2, 3}, {1, 4, 0}};
    for (const KxCylinder& cylinder : cylinders) {
        for (const KxVector3& p : points) {
            KxContactInfo a, b;
            float position = 0.0f;
            contactCylinderPoint(cylinder, p, &a);
            EXPECT_TRUE(isNumber(a));
            contactCylinderSphere(cylinder, {p.x, p.y, p.z, 0}, &a, &b);
            EXPECT_TRUE(isNumber(a) && isNumber(b));
            const KxLineSegment segments[] = {{p, p},
                                              {p, p + KxVector3{0, 1, 0}},
                                              {p, p + KxVector3{1, 0, 0}},
                                              {p - KxVector3{0, 1, 0}, p + KxVector3{0, 1, 0}}};
            for (const KxLineSegment& s : segments) {
                contactCylinderSegment(cylinder, s, &a, &position);
                EXPECT_TRUE(isNumber(a) && !std::isnan(position));
                contactCylinderCapsule(cylinder, {s.p0, s.p1, 0.5f}, &a, &b);
                EXPECT_TRUE(isNumber(a) && isNumber(b));
            }
        }
    }
}

} // namespace
