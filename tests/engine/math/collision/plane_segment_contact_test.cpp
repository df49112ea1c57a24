#include "engine/math/collision/plane_segment_contact.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/math/collision/contact_expect.h"

namespace {

// The plane z = 0, normal +z.
const KxPlane kPlane{0, 0, 1, 0};

TEST(ContactPlaneSegment, ReportsTheCrossingOrTheNearerEnd)
{
    struct Case {
        const char* what;
        KxLineSegment segment;
        bool crossing;
        bool result;
        float along;
        ExpectedRecord record;
    };
    const Case cases[] = {
        {"lying in the plane", {{1, 2, 0}, {5, 2, 0}}, false, true, 0, {{1, 2, 0}, {0, 0, 1}, 0, true}},
        {"parallel, 2 above", {{1, 2, 2}, {5, 2, 2}}, false, false, 0, {{1, 2, 0}, {0, 0, 1}, 2, false}},
        {"parallel, 2 below", {{1, 2, -2}, {5, 2, -2}}, false, false, 0, {{1, 2, 0}, {0, 0, -1}, 2, false}},
        {"-1 to +3, pushed out at p0", {{1, 0, -1}, {1, 0, 3}}, false, true, 0, {{1, 0, 0}, {0, 0, 1}, -1, true}},
        {"-1 to +3, the crossing", {{1, 0, -1}, {1, 0, 3}}, true, true, 1, {{1, 0, 0}, {0, 0, 1}, -1, true}},
        {"+3 to -1, pushed out at p1", {{1, 0, 3}, {1, 0, -1}}, false, true, 4, {{1, 0, 0}, {0, 0, 1}, -1, true}},
        {"tie: the end below", {{1, 0, 2}, {3, 0, -2}}, false, true, 4.4721360f, {{3, 0, 0}, {0, 0, 1}, -2, true}},
        {"3 then 1: beyond p1", {{0, 0, 3}, {0, 0, 1}}, false, false, 2, {{0, 0, 0}, {0, 0, 1}, 1, false}},
        {"-1 then -3: before p0", {{0, 0, -1}, {0, 0, -3}}, false, false, 0, {{0, 0, 0}, {0, 0, -1}, 1, false}},
        {"ending on the plane", {{0, 0, 2}, {0, 0, 0}}, false, true, 2, {{0, 0, 0}, {0, 0, 1}, 0, true}},
    };
    for (const Case& c : cases) {
        KxContactInfo info;
        float h0 = NAN, h1 = NAN, along = NAN;
        EXPECT_EQ(KxCollision::contactPlaneSegment(kPlane, c.segment, &h0, &h1, &info, &along, c.crossing), c.result)
            << c.what;
        EXPECT_FLOAT_EQ(h0, c.segment.p0.z) << c.what;
        EXPECT_FLOAT_EQ(h1, c.segment.p1.z) << c.what;
        EXPECT_NEAR(along, c.along, 1e-5f) << c.what;
        EXPECT_TRUE(recordNear(info, c.record)) << c.what;
        EXPECT_EQ(info.travelled, 0.0f) << c.what;
    }
}

TEST(ContactPlaneSegment, ZeroLengthSegmentCountsAsParallel)
{
    float h0, h1, along = NAN;
    KxContactInfo info;
    EXPECT_FALSE(KxCollision::contactPlaneSegment(kPlane, {{1, 1, 2}, {1, 1, 2}}, &h0, &h1, &info, &along, false));
    EXPECT_TRUE(recordNear(info, {{1, 1, 0}, {0, 0, 1}, 2, false}));
    EXPECT_EQ(along, 0.0f);
    EXPECT_TRUE(KxCollision::contactPlaneSegment(kPlane, {{1, 1, 0}, {1, 1, 0}}, &h0, &h1, nullptr, nullptr, false));
}

} // namespace
