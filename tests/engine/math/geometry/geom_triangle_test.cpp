#include "engine/math/geometry/geom_triangle.h"

#include <gtest/gtest.h>

namespace {

KxGeomTriangle makeTriangle(const KxVector3& p0, const KxVector3& p1, const KxVector3& p2)
{
    KxGeomTriangle t;
    t.mTriangle = {p0, p1, p2};
    return t;
}

struct DegenerateCase {
    const char* name;
    KxTriangle triangle;
    bool degenerate;
};

TEST(KxGeomTriangle, DegeneracyThresholds)
{
    const DegenerateCase cases[] = {
        {"two equal vertices", {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, true},
        {"collinear", {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, true},
        {"legs 0.2", {{0, 0, 0}, {0.2f, 0, 0}, {0, 0.2f, 0}}, false},
        {"legs 0.05", {{0, 0, 0}, {0.05f, 0, 0}, {0, 0.05f, 0}}, true},
        {"unit right triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false},
        {"short third edge", {{0, 0, 0}, {1, 0, 0}, {0, 0.0001f, 0}}, true},
    };
    for (const DegenerateCase& c : cases) {
        EXPECT_EQ(makeTriangle(c.triangle.p0, c.triangle.p1, c.triangle.p2).isDegenerate(), c.degenerate) << c.name;
    }
}

TEST(KxGeomTriangle, SupportTieRules)
{
    const KxGeomTriangle t = makeTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // p1 beats p0; p2 ties with p1 and does not replace it.
    const KxVector3 p = t.getSupport({1, 1, 0});
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 0.0f);
    // A zero direction counts as (1, 1, 1).
    EXPECT_EQ(t.getSupport({0, 0, 0}).x, 1.0f);
    EXPECT_EQ(t.getSupport({0, 1, 0}).y, 1.0f);
    // p1 wins a tie with p0.
    EXPECT_EQ(t.getSupport({0, 0, 1}).x, 1.0f);
}

TEST(KxGeomTriangle, PlanePartnersAnswerFalse)
{
    const KxGeomTriangle t = makeTriangle({-1, 0, -1}, {1, 0, -1}, {0, 0, 1});
    KxContactInfo out;
    EXPECT_FALSE(t.contactPlane({0, 1, 0, 0}, &out));
    EXPECT_FALSE(t.contactPlaneXZ({0.0f}, &out));
    EXPECT_FALSE(t.contactTriangle(t.mTriangle, &out));
    EXPECT_FALSE(t.testPlane({0, 1, 0, 0}));
    EXPECT_TRUE(t.testTriangle(t.mTriangle));
}

TEST(KxGeomTriangle, RecordOperations)
{
    KxGeomTriangle t = makeTriangle({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    t.translate({1, 1, 1});
    t.scale(2.0f);
    EXPECT_EQ(t.mTriangle.p1.x, 6.0f);
    EXPECT_EQ(t.mTriangle.p2.z, 2.0f);
    KxVector3 min, max;
    t.getAABB(&min, &max);
    EXPECT_EQ(min.x, 2.0f);
    EXPECT_EQ(max.y, 6.0f);
    // A right triangle's circumcentre is the middle of its hypotenuse.
    const KxVector3 c = t.getCenter();
    EXPECT_FLOAT_EQ(c.x, 4.0f);
    EXPECT_FLOAT_EQ(c.y, 4.0f);
    KxGeomTriangle copy;
    copy.copy(t);
    EXPECT_EQ(copy.mTriangle.p2.y, 6.0f);
}

TEST(KxGeomTriangle, ContactFillsTheTriangleRecord)
{
    const KxGeomTriangle t = makeTriangle({-2, 0, -2}, {2, 0, -2}, {0, 0, 2});
    KxContactInfo out;
    ASSERT_TRUE(t.contactSphere({0, 0.5f, 0, 1}, &out));
    EXPECT_NEAR(out.normal.y, 1.0f, 1e-5f);
    EXPECT_TRUE(t.testPoint({0, 0, 0}));
}

} // namespace

namespace {

TEST(KxGeomTriangle, CollisionWorldEdgeCases)
{
    const DegenerateCase cases[] = {
        {"points on one line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, true},
        {"too small an area", {{0, 0, 0}, {1, 0, 0}, {0, 0.001f, 0}}, true},
        {"unit right triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false},
    };
    for (const DegenerateCase& c : cases)
        EXPECT_EQ(KxGeomTriangle(c.triangle.p0, c.triangle.p1, c.triangle.p2).isDegenerate(), c.degenerate) << c.name;

    // A tie between the first two goes to the second; the third does not
    // beat it.
    const KxGeomTriangle flat({0, 0, 0}, {0, 5, 0}, {0, -5, 0});
    EXPECT_EQ(flat.getSupport({1, 0, 0}).y, 5.0f);
    // A zero direction finds the largest x + y + z.
    const KxGeomTriangle t({3, 0, 0}, {1, 1, 1}, {0, 0, 4});
    EXPECT_EQ(t.getSupport({0, 0, 0}).z, 4.0f);

    // Copies leave the fourth floats at 0; scale about the origin; translate.
    KxGeomTriangle source({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
    source.mTriangle.p1.w = 5.0f;
    KxGeomTriangle copy;
    copy.copy(source);
    EXPECT_EQ(copy.mTriangle.p1.w, 0.0f);
    EXPECT_EQ(copy.getType(), 11u);
    EXPECT_EQ(copy.getMargin(), 0.04f);
    copy.scale(2.0f);
    copy.translate({1, 0, -1});
    EXPECT_EQ(copy.mTriangle.p2.x, 15.0f);
    EXPECT_EQ(copy.mTriangle.p2.z, 17.0f);
    EXPECT_EQ(copy.mTriangle.p0.y, 4.0f);
}

} // namespace
