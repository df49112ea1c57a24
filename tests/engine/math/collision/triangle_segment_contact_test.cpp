#include "engine/math/collision/triangle_segment_contact.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "tests/engine/math/collision/contact_expect.h"

namespace {

// In the plane z = 0, normal +z.
const KxTriangle kTriangle{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
constexpr float kR = 0.70710678f;

struct Case {
    const char* what;
    KxLineSegment segment;
    bool onEdge;
    bool result;
    ExpectedRecord record;
    float along;
};

void expectCases(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KxContactInfo info;
        KxVector3 normal;
        float height0 = 0.0f, height1 = 0.0f, along = -1.0f;
        EXPECT_EQ(KxCollision::contactTriangleSegmentCore(kTriangle, c.segment, &normal, &height0, &height1, &info,
                                                          &along, c.onEdge),
                  c.result);
        EXPECT_TRUE(recordNear(info, c.record));
        EXPECT_NEAR(along, c.along, 1e-5f);
        EXPECT_EQ(info.travelled, 0.0f);
        EXPECT_TRUE(vectorNear(normal, {0, 0, 1}));
        EXPECT_FLOAT_EQ(height0, c.segment.p0.z);
        EXPECT_FLOAT_EQ(height1, c.segment.p1.z);
        // The outputs are optional.
        EXPECT_EQ(KxCollision::contactTriangleSegmentCore(kTriangle, c.segment, &normal, &height0, &height1, nullptr,
                                                          nullptr, c.onEdge),
                  c.result);
    }
}

TEST(TriangleSegmentContact, SegmentsInThePlane)
{
    expectCases({
        {"p0 inside", {{1, 1, 0}, {6, 1, 0}}, false, true, {{1, 1, 0}, {0, 0, 1}, 0, true}, 0},
        {"only p1 inside", {{6, 1, 0}, {1, 1, 0}}, false, true, {{1, 1, 0}, {0, 0, 1}, 0, true}, 5},
        // Parallel to edge t0-t1, 2 beside it: the point on the edge at the
        // segment's start, the normal towards the segment.
        {"2 beside edge t0-t1", {{1, -2, 0}, {3, -2, 0}}, false, false, {{1, 0, 0}, {0, -1, 0}, 2, false}, 0},
        // Within √0.001 of an edge: the record's flag carries the touch while
        // the result stays false; the normal is −u.
        {"touching edge t0-t1", {{1, -0.01f, 0}, {3, -0.01f, 0}}, false, false, {{1, 0, 0}, {-1, 0, 0}, 0, true}, 0},
    });
}

TEST(TriangleSegmentContact, SegmentsApartFromTheTriangle)
{
    expectCases({
        // Over the face: the plane record of the nearer end.
        {"above the face", {{1, 1, 2}, {1, 1, 3}}, false, false, {{1, 1, 0}, {0, 0, 1}, 2, false}, 0},
        {"level above the face", {{1, 1, 2}, {2, 1, 2}}, false, false, {{1, 1, 0}, {0, 0, 1}, 2, false}, 0},
        // Crossing the plane beside edge t0-t1.
        {"beside edge t0-t1", {{2, -1, -1}, {2, -1, 1}}, false, false, {{2, 0, 0}, {0, -1, 0}, 1, false}, 1},
        // Beyond vertex t0 both of its edges are measured.
        {"beyond vertex t0",
         {{-1, -1, -1}, {-1, -1, 1}},
         false,
         false,
         {{0, 0, 0}, {-kR, -kR, 0}, std::sqrt(2.0f), false},
         1},
    });
}

TEST(TriangleSegmentContact, SegmentsThroughTheTriangle)
{
    expectCases({
        // 0.3 out through the plane beats 1.3 out past edge t0-t2.
        {"through the middle, near end 0.3 below",
         {{1.3f, 1.3f, -0.3f}, {1.3f, 1.3f, 1}},
         false,
         true,
         {{1.3f, 1.3f, 0}, {0, 0, 1}, -0.3f, true},
         0},
        // 0.1 out past edge t0-t2 beats 2 through the plane.
        {"through near edge t0-t2",
         {{0.1f, 1, -2}, {0.1f, 1, 2}},
         false,
         true,
         {{0, 1, 0}, {-1, 0, 0}, -0.1f, true},
         2},
        // With the edge mode a crossing on an edge touches, the normal pointing
        // out across that edge within the plane.
        {"exactly through edge t0-t1, edge mode",
         {{2, 0, -1}, {2, 0, 1}},
         true,
         true,
         {{2, 0, 0}, {0, -1, 0}, 0, true},
         1},
    });
}

TEST(TriangleSegmentContact, ACrossingThatIsNotThereFallsBackToTheOtherCases)
{
    // The crossing routine asked about segments that do not cross answers as
    // the apart or coplanar routine would.
    const KxPlane plane{0, 0, 1, 0};
    const KxLineSegment cases[] = {{{1, 1, 2}, {1, 1, 3}}, {{2, -1, 0.5f}, {2, -1, 3}}, {{1, -2, 0}, {3, -2, 0}}};
    for (const KxLineSegment& s : cases) {
        KxContactInfo crossing, expected;
        float crossingAlong = -1.0f, expectedAlong = -2.0f;
        const bool result = KxCollision::contactTriangleSegmentCrossing(kTriangle, s, plane, s.p0.z, s.p1.z, &crossing,
                                                                        &crossingAlong, true);
        const bool flat = s.p0.z == s.p1.z;
        const bool expectedResult = flat ? KxCollision::contactTriangleSegmentCoplanar(
                                               kTriangle, s, plane, s.p0.z, s.p1.z, &expected, &expectedAlong, true)
                                         : KxCollision::contactTriangleSegmentApart(kTriangle, s, plane, s.p0.z, s.p1.z,
                                                                                    &expected, &expectedAlong, true);
        EXPECT_EQ(result, expectedResult);
        EXPECT_TRUE(recordNear(crossing, {expected.point, expected.normal, expected.depth, expected.hit}, 0.0f));
        EXPECT_EQ(crossingAlong, expectedAlong);
    }
}

} // namespace
