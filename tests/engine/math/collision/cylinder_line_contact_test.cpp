#include "engine/math/collision/cylinder_line_contact.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/collision/cylinder_contact.h"
#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/collision/contact_expect.h"

namespace {

using namespace KxCollision;

// Upright from the origin to (0, 4, 0), radius 1.
const KxCylinder kCylinder{{0, 0, 0}, {0, 4, 0}, 1};

struct Case {
    const char* what;
    KxVector3 from, dir;
    bool hit;
    float param;
    ExpectedRecord record;
};

TEST(ContactCylinderLine, CrossingsMeasureTheSideOnly)
{
    const Case cases[] = {
        {"through the axis", {-5, 2, 0}, {1, 0, 0}, true, 5, {{0, 2, 0}, {0, 0, 0}, -1, true}},
        {"through the side", {-5, 2, 0.5f}, {1, 0, 0}, true, 5, {{0, 2, 1}, {0, 0, 1}, -0.5f, true}},
        // Up along the axis the end faces are nearer, but a line never reports them.
        {"slanting up inside", {0.5f, 2, 0}, {0, 0.8f, 0.6f}, true, 0, {{1, 2, 0}, {1, 0, 0}, -0.5f, true}},
    };
    for (const Case& c : cases) {
        KxContactInfo info;
        float param = -1.0f;
        EXPECT_EQ(contactCylinderLine(kCylinder, {c.from, c.dir}, &info, &param), c.hit) << c.what;
        EXPECT_NEAR(param, c.param, 1e-5f) << c.what;
        EXPECT_TRUE(recordNear(info, c.record)) << c.what;
    }
}

// A line beside the cylinder gets the point contact of its point nearest the
// axis, whole record included, and that point's parameter.
TEST(ContactCylinderLine, MissAnswersWithThePointContact)
{
    const KxLine lines[] = {{{-5, 2, 2}, {1, 0, 0}}, {{-5, 6, 0.5f}, {1, 0, 0}}};
    const KxVector3 nearest[] = {{0, 2, 2}, {0, 6, 0.5f}};
    const float params[] = {5, 5};
    for (int i = 0; i < 2; ++i) {
        KxContactInfo info, point;
        float param = -1.0f;
        const bool hit = contactCylinderLine(kCylinder, lines[i], &info, &param);
        EXPECT_EQ(hit, contactCylinderPoint(kCylinder, nearest[i], &point)) << i;
        EXPECT_TRUE(recordNear(info, {point.point, point.normal, point.depth, point.hit})) << i;
        EXPECT_NEAR(param, params[i], 1e-5f) << i;
    }
}

TEST(ContactCylinderRay, CrossingsMeasureSideOrTheEndFaceAhead)
{
    const Case cases[] = {
        {"through the side", {-5, 2, 0.5f}, {1, 0, 0}, true, 5, {{0, 2, 1}, {0, 0, 1}, -0.5f, true}},
        // Starting inside along the axis: the p1 face is shallower than the side.
        {"inside, up along the axis", {0.2f, 3.5f, 0}, {0, 1, 0}, true, 0, {{0.2f, 4, 0}, {0, 1, 0}, -0.5f, true}},
        // Parallel to the axis the closest points pair the ray with p1, and the
        // side is measured where the ray crosses p1's plane.
        {"inside near the side, up along the axis",
         {0.9f, 3, 0},
         {0, 1, 0},
         true,
         1,
         {{1, 4, 0}, {1, 0, 0}, -0.1f, true}},
        // From outside along the axis the end face is measured from the origin:
        // far deeper than the side.
        {"from beyond p1, down the axis", {0.2f, 6, 0}, {0, -1, 0}, true, 6, {{1, 0, 0}, {1, 0, 0}, -0.8f, true}},
    };
    for (const Case& c : cases) {
        KxContactInfo info;
        float param = -1.0f;
        EXPECT_EQ(contactCylinderRay(kCylinder, {c.from, c.dir}, &info, &param), c.hit) << c.what;
        EXPECT_NEAR(param, c.param, 1e-4f) << c.what;
        EXPECT_TRUE(recordNear(info, c.record, 1e-4f)) << c.what;
    }
    // Rising at a moderate angle through the cylinder: always the side.
    KxContactInfo info;
    EXPECT_TRUE(contactCylinderRay(kCylinder, {{-3, 0.5f, 0.3f}, {0.8f, 0.6f, 0}}, &info, nullptr));
    EXPECT_EQ(info.normal.y, 0.0f);
    EXPECT_NEAR(info.normal.length(), 1.0f, 1e-5f);
}

TEST(ContactCylinderRay, MissAnswersWithThePointContact)
{
    struct Miss {
        const char* what;
        KxRay ray;
        KxVector3 point; // the ray's point handed to the point contact
        float param;
    };
    const Miss cases[] = {
        // Its crossing with the cross-section plane lies behind the origin.
        {"leaving beyond p1", {{0.5f, 5, 0}, {0.6f, 0.8f, 0}}, {0.5f, 5, 0}, 0},
        {"along the axis beyond p1, leaving", {{0.5f, 5, 0}, {0, 1, 0}}, {0.5f, 5, 0}, 0},
        // At right angles to the axis it never crosses; its nearest point
        // inside the cylinder makes the point contact a hit.
        {"at right angles through", {{-3, 2, 0.5f}, {1, 0, 0}}, {0, 2, 0.5f}, 3},
        {"at right angles beside", {{-3, 2, 1.5f}, {1, 0, 0}}, {0, 2, 1.5f}, 3},
    };
    for (const Miss& c : cases) {
        KxContactInfo info, point;
        float param = -1.0f;
        const bool hit = contactCylinderRay(kCylinder, c.ray, &info, &param);
        EXPECT_EQ(hit, contactCylinderPoint(kCylinder, c.point, &point)) << c.what;
        EXPECT_TRUE(recordNear(info, {point.point, point.normal, point.depth, point.hit})) << c.what;
        EXPECT_NEAR(param, c.param, 1e-5f) << c.what;
    }
}

// Passing over the p1 face and down beside the rim, the ray is measured at
// its point over where its shadow enters the disc: still above the face.
TEST(ContactCylinderRay, PassingOverTheFaceKeepsItsHeight)
{
    KxContactInfo info;
    EXPECT_FALSE(contactCylinderRay(kCylinder, {{-3, 5, 0.5f}, {0.9701425f, -0.2425356f, 0}}, &info, nullptr));
    EXPECT_GT(info.depth, 0.1f);
    EXPECT_EQ(info.hit, false);
}

bool isNumber(const KxContactInfo& info)
{
    return !std::isnan(info.point.x) && !std::isnan(info.point.y) && !std::isnan(info.point.z) &&
           !std::isnan(info.normal.x) && !std::isnan(info.normal.y) && !std::isnan(info.normal.z) &&
           !std::isnan(info.depth) && !std::isnan(info.travelled);
}

// Along the axis, through its ends, in the end planes, from zero-length axes
// and zero directions: every record and parameter stays a number.
TEST(ContactCylinderLineRay, DegenerateInputsGiveNoNaN)
{
    const KxCylinder cylinders[] = {kCylinder, {{1, 2, 3}, {1, 2, 3}, 1}, {{0, 0, 0}, {0, 4, 0}, 0}};
    const KxVector3 froms[] = {{0, 0, 0}, {0, 4, 0}, {0, 2, 0}, {1, 2, 3}, {1, 4, 0}, {0, -3, 0}};
    const KxVector3 dirs[] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 0}, {0.6f, 0.8f, 0}};
    for (const KxCylinder& cylinder : cylinders) {
        for (const KxVector3& from : froms) {
            for (const KxVector3& dir : dirs) {
                KxContactInfo info;
                float param = 0.0f;
                contactCylinderLine(cylinder, {from, dir}, &info, &param);
                EXPECT_TRUE(isNumber(info) && !std::isnan(param));
                contactCylinderRay(cylinder, {from, dir}, &info, &param);
                EXPECT_TRUE(isNumber(info) && !std::isnan(param));
            }
        }
    }
}

} // namespace
