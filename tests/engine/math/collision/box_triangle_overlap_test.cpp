#include "engine/math/collision/box_triangle_overlap.h"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/intersections.h>
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/math/collision/collision_samples.h"

namespace {

using Exact = CGAL::Exact_predicates_exact_constructions_kernel;

const KxAABB kUnitBox{{0, 0, 0}, {1, 1, 1}};

TEST(BoxTriangleOverlap, SeparatingAxesAndTouching)
{
    struct Case {
        const char* what;
        KxTriangle triangle;
        bool expected;
    };
    const Case cases[] = {
        {"inside", {{0.2f, 0.2f, 0.2f}, {0.8f, 0.2f, 0.2f}, {0.5f, 0.8f, 0.5f}}, true},
        // Every comparison admits equality.
        {"lying in the top face", {{0.2f, 1, 0.2f}, {0.8f, 1, 0.2f}, {0.5f, 1, 0.8f}}, true},
        {"just above the top face", {{0.2f, 1.01f, 0.2f}, {0.8f, 1.01f, 0.2f}, {0.5f, 1.01f, 0.8f}}, false},
        // Bounds touch at x = 1 only, the plane y = 0.5 cuts the box.
        {"bounds touching at one coordinate", {{1, 0.5f, -1}, {1, 0.5f, 2}, {3, 0.5f, 0.5f}}, true},
        {"large, all vertices outside", {{-10, -10, 0.5f}, {10, -10, 0.5f}, {0, 10, 0.5f}}, true},
        // The edge from (1.6, 0.5) to (0.5, 1.6) runs past the box edge x = y = 1
        // while the bounds overlap: only the axis Z × edge separates.
        {"past a box edge", {{1.6f, 0.5f, 0}, {0.5f, 1.6f, 0}, {3, 3, 0.5f}}, false},
        {"across a box edge", {{1.4f, 0.5f, 0}, {0.5f, 1.4f, 0}, {3, 3, 0.5f}}, true},
        // Tilted plane passing a corner: only the face normal separates.
        {"plane past a corner", {{1.2f, 1.2f, 2}, {2, 1.2f, 1.2f}, {1.2f, 2, 1.2f}}, false},
        // All axes vanish and the zero plane passes: the bounds decide.
        {"a point inside", {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}}, true},
        {"a point outside", {{2, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, {2, 0.5f, 0.5f}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KxCollision::testTriangleAABB(c.triangle, kUnitBox), c.expected);
    }
}

KxOBB makeOBB(const KxVector3& angles, const KxVector3& centre, const KxVector3& extent)
{
    KxOBB box;
    box.coord.setEulerTranslation(angles, centre);
    box.extent = extent;
    return box;
}

TEST(BoxTriangleOverlap, OrientedBoxesInTheirOwnFrame)
{
    // A thin slab along the diagonal x = y.
    const KxOBB diagonal = makeOBB({0, 0, float(M_PI / 4)}, {0, 0, 0}, {1, 0.1f, 1});
    const KxTriangle onDiagonal{{0.6f, 0.6f, -0.1f}, {0.7f, 0.6f, 0.1f}, {0.6f, 0.7f, 0.1f}};
    const KxTriangle offDiagonal{{0.6f, -0.6f, -0.1f}, {0.7f, -0.6f, 0.1f}, {0.6f, -0.7f, 0.1f}};
    EXPECT_TRUE(KxCollision::testTriangleOBB(onDiagonal, diagonal));
    EXPECT_FALSE(KxCollision::testTriangleOBB(offDiagonal, diagonal));

    // A singular matrix falls back to the identity: the box of its extents
    // about the world origin, wherever its centre row says.
    KxOBB singular{};
    singular.coord.setRow(0, {0, 0, 0, 0});
    singular.coord.setRow(1, {0, 0, 0, 0});
    singular.coord.setRow(2, {0, 0, 0, 0});
    singular.coord.setRow(3, {5, 5, 5, 1});
    singular.extent = {1, 1, 1};
    const KxTriangle nearOrigin{{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}};
    const KxTriangle nearCentre{{5, 5, 5}, {5.5f, 5, 5}, {5, 5.5f, 5}};
    EXPECT_TRUE(KxCollision::testTriangleOBB(nearOrigin, singular));
    EXPECT_FALSE(KxCollision::testTriangleOBB(nearCentre, singular));

    // World axes about the origin: the axis-aligned answer.
    RandomShapes random(17, 2.0f);
    const KxOBB world = makeOBB({0, 0, 0}, {0, 0, 0}, {0.7f, 1.1f, 0.4f});
    for (int i = 0; i < 500; ++i) {
        const KxTriangle t = random.triangle();
        ASSERT_EQ(KxCollision::testTriangleOBB(t, world),
                  KxCollision::testTriangleAABB(t, {-world.extent, world.extent}));
    }
}

// Independent check against exact predicates. The reference answer counts
// only when the box grown and shrunk by the band agree, which leaves out the
// pairs that nearly touch.
TEST(BoxTriangleOverlapReference, AgreesWithExactPredicates)
{
    constexpr float kBand = 0.01f;
    RandomShapes random(404, 3.0f);
    int checked = 0, hits = 0;
    const auto cuboid = [](const KxVector3& lo, const KxVector3& hi) {
        return Exact::Iso_cuboid_3{lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    };
    for (int i = 0; i < 4000; ++i) {
        const KxTriangle t = random.triangle();
        const KxAABB box = random.box();
        const Exact::Triangle_3 exact{{t.p0.x, t.p0.y, t.p0.z}, {t.p1.x, t.p1.y, t.p1.z}, {t.p2.x, t.p2.y, t.p2.z}};
        const KxVector3 band{kBand, kBand, kBand};
        const bool grown = CGAL::do_intersect(exact, cuboid(box.minpos - band, box.maxpos + band));
        const bool shrunk = CGAL::do_intersect(exact, cuboid(box.minpos + band, box.maxpos - band));
        if (grown != shrunk)
            continue;
        SCOPED_TRACE(i);
        ASSERT_EQ(KxCollision::testTriangleAABB(t, box), grown);
        ++checked;
        hits += grown;
    }
    EXPECT_GT(checked, 3600);
    EXPECT_GT(hits, checked / 10);
    EXPECT_LT(hits, checked * 9 / 10);
}

} // namespace
