// The oriented box against a triangle: the cast, the distance and
// penetration front, and the pair's pieces of the penetration solver.
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletCollisionCommon.h>

#include <cfloat>
#include <cmath>

#include "engine/math/collision/epa.h"
#include "engine/math/collision/gjk.h"
#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/collision/contact_expect.h"
#include "tests/engine/math/math_expect.h"

namespace {

constexpr float kMargin = KxCollisionGjk::kMargin;

// The cast family's solver values.
KxCollisionGjk castSolver()
{
    return KxCollisionGjk(0.002f, 64, 0.001f, 0.001f);
}

// A box turned 45 degrees about Y (its bottom face stays level at
// centre.y - 1) over a level floor at height 0.
KxOBB turnedBox(const KxVector3& centre)
{
    KxOBB box;
    box.coord.setEulerTranslation({0, 0.7853982f, 0}, centre);
    box.extent = {1, 1, 0.5f};
    return box;
}
const KxTriangle kFloor{{-6, 0, -6}, {0, 0, 6}, {6, 0, -6}};

// Overlap of the two along n (n from the box towards the triangle): how far
// the box reaches past the triangle's nearest point. Its minimum over n is the
// penetration depth.
float overlapAlong(const KxOBB& box, const KxTriangle& triangle, const KxVector3& n)
{
    return KxCollisionGjk::supportOf(box, n).dot(n) - KxCollisionGjk::supportOf(triangle, -n).dot(n);
}

btVector3 toBullet(const KxVector3& v)
{
    return {v.x, v.y, v.z};
}

// The raw box and triangle (no margins) as Bullet shapes, for its GJK-EPA.
struct BulletBoxTriangle {
    btBoxShape box;
    btTriangleShape triangle;
    btTransform boxTransform;
    btTransform identity;

    BulletBoxTriangle(const KxOBB& b, const KxTriangle& t)
        : box(toBullet(b.extent)), triangle(toBullet(t.p0), toBullet(t.p1), toBullet(t.p2))
    {
        box.setMargin(0.0f);
        triangle.setMargin(0.0f);
        // Our rows are Bullet's columns.
        boxTransform.setFromOpenGLMatrix(&b.coord.m[0][0]);
        identity.setIdentity();
    }
    // Distance between the two, 0 when they overlap.
    float distance()
    {
        btGjkEpaSolver2::sResults results;
        if (!btGjkEpaSolver2::Distance(&box, boxTransform, &triangle, identity, btVector3(1, 0, 0), results))
            return 0.0f;
        return results.distance;
    }
};

KxOBB moved(const KxOBB& box, const KxVector3& by)
{
    KxOBB out = box;
    out.coord.m[3][0] += by.x;
    out.coord.m[3][1] += by.y;
    out.coord.m[3][2] += by.z;
    return out;
}

TEST(GjkBoxTriangleCast, EdgeCases)
{
    struct Case {
        const char* name;
        KxCollisionGjk gjk;
        float height; // of the box's centre: its bottom lies at height - 1
        float fall;   // downwards motion
        bool penetrate;
        bool hit;
        float lambda; // expected fraction (hits)
        float lambdaTolerance;
    };
    const float gap = 2.0f - 1.0f - kMargin; // bottom to the inflated floor
    const KxCollisionGjk exact(1e-8f, 64, 0.001f, 0.001f);
    const Case cases[] = {
        {"moving away", castSolver(), 2, -3, true, false, 0, 0},
        {"contact beyond the end", exact, 2, gap * 0.99f, true, false, 0, 0},
        // The simplex tolerance (0.001) may stop the search that much short.
        {"contact exactly at the end", exact, 2, gap, true, true, 1.0f, 1e-3f},
        // sqrt(0.002) short of the inflated floor counts as touching.
        {"after an advance", castSolver(), 2, 4, true, true, gap / 4, std::sqrt(0.002f) / 4},
    };
    for (const Case& c : cases) {
        KxCollisionGjk gjk = c.gjk;
        const KxOBB box = turnedBox({0.3f, c.height, -0.2f});
        KxContactInfo onBox, onTriangle;
        ASSERT_EQ(gjk.castBoxTriangle(box, kFloor, {0, -c.fall, 0}, &onBox, &onTriangle, c.penetrate), c.hit) << c.name;
        if (!c.hit) {
            for (const KxContactInfo& info : {onBox, onTriangle}) {
                EXPECT_TRUE(vectorNear(info.point, KxVector3::ZERO, 0.0f)) << c.name;
                EXPECT_TRUE(vectorNear(info.normal, KxVector3::ZERO, 0.0f)) << c.name;
                EXPECT_EQ(info.depth, 0.0f) << c.name;
                EXPECT_EQ(info.travelled, 1.0f) << c.name;
                EXPECT_FALSE(info.hit) << c.name;
            }
            continue;
        }
        EXPECT_LE(onBox.travelled, c.lambda + 1e-4f) << c.name;
        EXPECT_GE(onBox.travelled, c.lambda - c.lambdaTolerance) << c.name;
        EXPECT_EQ(onTriangle.travelled, onBox.travelled) << c.name;
        // The box's point lies on its bottom, displaced by the travelled part
        // of the motion; the normal runs from the box to the floor.
        EXPECT_NEAR(onBox.point.y, c.height - 1 - c.fall * onBox.travelled, 1e-3f) << c.name;
        EXPECT_NEAR(onTriangle.point.y, 0.0f, 1e-4f) << c.name;
        EXPECT_TRUE(vectorNear(onBox.normal, {0, -1, 0}, 3e-3f)) << c.name;
        EXPECT_TRUE(isSignFlipped(onBox.normal, onTriangle.normal)) << c.name;
        EXPECT_TRUE(onBox.hit && onTriangle.hit) << c.name;
        EXPECT_EQ(onBox.depth, 0.0f) << c.name;
    }
}

TEST(GjkBoxTriangleCast, TouchingAtTheStart)
{
    // The bottom 0.05 above the floor: inside the inflation, raw shapes apart.
    // Without penetration the cast's own records (no pass ran: zero point
    // and normal); with it the distance front's (apart: the closest points
    // and a positive distance, hit clear) and still a true answer.
    const KxOBB near = turnedBox({0, 1.05f, 0});
    KxCollisionGjk gjk = castSolver();
    KxContactInfo onBox, onTriangle;
    ASSERT_TRUE(gjk.castBoxTriangle(near, kFloor, {0, -1, 0}, &onBox, &onTriangle, false));
    EXPECT_EQ(onBox.travelled, 0.0f);
    EXPECT_TRUE(vectorNear(onBox.point, KxVector3::ZERO, 0.0f));
    EXPECT_TRUE(vectorNear(onBox.normal, KxVector3::ZERO, 0.0f));
    EXPECT_TRUE(onBox.hit && onTriangle.hit);

    // Raw shapes cutting by 0.2: the penetration contacts.
    const KxOBB cutting = turnedBox({0, 0.8f, 0});
    ASSERT_TRUE(gjk.castBoxTriangle(cutting, kFloor, {0, -1, 0}, &onBox, &onTriangle, true));
    EXPECT_TRUE(onBox.hit && onTriangle.hit);
    EXPECT_NEAR(onBox.depth, -0.2f, 0.01f);
    EXPECT_FLOAT_EQ(onBox.depth, -(onTriangle.point - onBox.point).length());
    EXPECT_EQ(onTriangle.depth, onBox.depth);
    EXPECT_TRUE(vectorNear(onBox.normal, {0, -1, 0}, 3e-3f));
    EXPECT_TRUE(isSignFlipped(onBox.normal, onTriangle.normal));
    EXPECT_NEAR(onBox.point.y, -0.2f, 0.01f);
    EXPECT_NEAR(onTriangle.point.y, 0.0f, 1e-3f);
    // The front alone agrees, and answers without records.
    KxContactInfo direct;
    ASSERT_TRUE(gjk.contactBoxTriangle(cutting, kFloor, &direct, nullptr));
    EXPECT_EQ(direct.depth, onBox.depth);
    EXPECT_TRUE(gjk.contactBoxTriangle(cutting, kFloor, nullptr, nullptr));
    // Apart beyond the inflation: closest points and the distance, false.
    ASSERT_FALSE(gjk.contactBoxTriangle(turnedBox({0, 1.5f, 0}), kFloor, &onBox, &onTriangle));
    EXPECT_NEAR(onBox.depth, 0.5f, 1e-3f);
    EXPECT_FALSE(onBox.hit);
    EXPECT_TRUE(vectorNear(onBox.normal, {0, -1, 0}, 1e-3f));
    EXPECT_FALSE(gjk.contactBoxTriangle(turnedBox({0, 1.5f, 0}), kFloor, nullptr, nullptr));
}

TEST(GjkBoxTriangleCast, SupportsOfThePair)
{
    const KxTriangle triangle{{0, 0, 0}, {2, 0, 0}, {0, 0, 2}};
    KxOBB box;
    box.coord.setEulerTranslation({0, 0, 0}, {5, 5, 5});
    box.extent = {1, 2, 3};
    struct Case {
        const char* name;
        KxVector3 d;
        KxVector3 onBox;
        KxVector3 onTriangle;
    };
    const Case cases[] = {
        // Zero local components take the negative half extent; -d ties the
        // first two vertices: the second wins.
        {"along +Z", {0, 0, 1}, {4, 3, 8}, {2, 0, 0}},
        // A zero direction searches both shapes along (1, 1, 1).
        {"zero", {0, 0, 0}, {6, 7, 8}, {2, 0, 0}},
        // The third vertex only when strictly farther along -d.
        {"third strictly farther", {1, 0, -1}, {6, 3, 2}, {0, 0, 2}},
    };
    for (const Case& c : cases) {
        KxCollisionGjk::BoxTrianglePair pair{&box, &triangle, {}, {}};
        const KxVector3 m = KxCollisionGjk::supportBoxTriangle(pair, c.d);
        EXPECT_TRUE(vectorNear(pair.supportA, c.onBox, 1e-5f)) << c.name;
        EXPECT_TRUE(vectorNear(pair.supportB, c.onTriangle, 0.0f)) << c.name;
        EXPECT_TRUE(vectorNear(m, c.onBox - c.onTriangle + c.d * kMargin, 1e-5f)) << c.name;
    }
    // A singular transform stands for the identity.
    KxOBB flat{};
    flat.extent = {1, 1, 1};
    EXPECT_TRUE(vectorNear(KxCollisionGjk::supportOf(flat, {1, -1, 1}), {1, -1, 1}, 0.0f));
    // A centre exactly in the triangle's plane gives the same answer each time.
    const KxOBB level = turnedBox({0, 0, 0});
    KxContactInfo first, second;
    KxCollisionGjk gjk = castSolver();
    ASSERT_TRUE(gjk.castBoxTriangle(level, kFloor, {0, -1, 0}, &first, nullptr, true));
    ASSERT_TRUE(gjk.castBoxTriangle(level, kFloor, {0, -1, 0}, &second, nullptr, true));
    EXPECT_TRUE(vectorNear(first.point, second.point, 0.0f));
    EXPECT_EQ(first.depth, second.depth);
    EXPECT_NEAR(first.depth, -1.0f, 0.01f);
}

TEST(GjkBoxTriangleCast, SameSideAsOrigin)
{
    const KxVector3 a{0, 1, 0}, b{1, 1, 0}, c{0, 1, 1};
    struct Case {
        const char* name;
        KxVector3 p0, p1, p2, q;
        bool same;
    };
    const Case cases[] = {
        {"both below", a, b, c, {3, -2, 1}, true},
        {"q above", a, b, c, {0, 2, 0}, false},
        {"q on the plane", a, b, c, {5, 1, 5}, false},
        {"origin on the plane", {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, false},
        {"winding does not matter", a, c, b, {3, -2, 1}, true},
    };
    for (const Case& t : cases)
        EXPECT_EQ(KxCollisionGjk::sameSideAsOrigin(t.p0, t.p1, t.p2, t.q), t.same) << t.name;
}

TEST(GjkBoxTriangleCast, IterationAndVertexCaps)
{
    const KxOBB box = turnedBox({0, 3, 0});
    KxContactInfo info;
    // No pass allowed: touching at the start, however far apart.
    ASSERT_TRUE(
        KxCollisionGjk(0.002f, 0, 0.001f, 0.001f).castBoxTriangle(box, kFloor, {0, -5, 0}, &info, nullptr, false));
    EXPECT_EQ(info.travelled, 0.0f);
    // One pass: a hit no later than the converged one.
    KxContactInfo converged;
    ASSERT_TRUE(castSolver().castBoxTriangle(box, kFloor, {0, -5, 0}, &converged, nullptr, false));
    ASSERT_TRUE(
        KxCollisionGjk(0.002f, 1, 0.001f, 0.001f).castBoxTriangle(box, kFloor, {0, -5, 0}, &info, nullptr, false));
    EXPECT_LE(info.travelled, converged.travelled);

    // An expansion that never converges (negative tolerance) stops within the
    // vertex store and answers from the last closest face: still the depth.
    KxCollisionGjk gjk = castSolver();
    const KxOBB tilted = [] {
        KxOBB b;
        b.coord.setEulerTranslation({0.4f, 0.3f, 0.2f}, {0, 0.6f, 0});
        b.extent = {1, 0.8f, 1.2f};
        return b;
    }();
    KxContactInfo reference;
    // The solver keeps the final distance simplex for the run below.
    ASSERT_TRUE(gjk.contactBoxTriangle(tilted, kFloor, &reference, nullptr));
    KxCollisionEpa::Storage storage;
    KxCollisionEpa epa(-1.0f);
    epa.useStorage(storage);
    KxCollisionGjk::BoxTrianglePair pair{&tilted, &kFloor, {}, {}};
    KxContactInfo onBox, onTriangle;
    ASSERT_TRUE(KxCollisionGjk::penetrationBoxTriangle(epa, pair, gjk.getSimplex(), &onBox, &onTriangle));
    EXPECT_LE(epa.vertexCount, KxCollisionEpa::kMaxVertices);
    EXPECT_GT(epa.vertexCount, 4u);
    EXPECT_NEAR(onBox.depth, reference.depth, 0.01f);
    // A full vertex store refuses the next vertex.
    KxCollisionEpa full(0.001f);
    full.useStorage(storage);
    full.vertexCount = KxCollisionEpa::kMaxVertices;
    EXPECT_FALSE(full.addVertex({}, {}, {}));
}

// The cast's fraction against a bisection over the static test of the box
// grown by the same inflation (Bullet's distance within the inflation). Tolerance: the cast stops once its ray point
// lies within sqrt(0.002) of the inflated difference (the solver's squared
// tolerance), or when a new support point lies within the simplex tolerance
// (0.001) of the simplex; so the box at the answered fraction is never past
// first contact and at most sqrt(0.002) + 0.005 from it.
TEST(GjkBoxTriangleCast, FractionMatchesABisectionOverTheStaticTest)
{
    RandomShapes random(47, 4.0f);
    const float kGap = std::sqrt(0.002f) + 0.005f;
    int hits = 0, misses = 0, starts = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const KxOBB box = random.obb();
        const KxTriangle triangle = random.triangle();
        const KxVector3 motion = random.direction() * random.uniform(1.0f, 8.0f);
        const auto distance = [&](float t) { return BulletBoxTriangle(moved(box, motion * t), triangle).distance(); };
        // Distance along a straight motion is convex: the first touch lies
        // before the minimum.
        float reference = 2.0f;
        if (distance(0.0f) <= kMargin) {
            reference = 0.0f;
        } else {
            float lo = 0.0f, hi = 1.0f;
            for (int i = 0; i < 60; ++i) {
                const float a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
                (distance(a) < distance(b) ? hi : lo) = distance(a) < distance(b) ? b : a;
            }
            if (distance(lo) <= kMargin) {
                float in = lo, out = 0.0f;
                for (int i = 0; i < 40; ++i) {
                    const float mid = (in + out) * 0.5f;
                    (distance(mid) <= kMargin ? in : out) = mid;
                }
                reference = in;
            }
        }
        KxCollisionGjk gjk = castSolver();
        KxContactInfo onBox;
        const bool hit = gjk.castBoxTriangle(box, triangle, motion, &onBox, nullptr, false);
        const float slack = 1e-4f;
        if (reference > 1.0f) {
            if (hit) {
                EXPECT_LE(distance(onBox.travelled), kMargin + kGap) << trial;
            }
            misses += !hit;
            continue;
        }
        ASSERT_TRUE(hit) << trial << " reference " << reference;
        if (reference == 0.0f) {
            ++starts;
            EXPECT_EQ(onBox.travelled, 0.0f) << trial;
            continue;
        }
        ++hits;
        EXPECT_LE(onBox.travelled, reference + slack) << trial;
        EXPECT_LE(distance(onBox.travelled), kMargin + kGap) << trial << " λ " << onBox.travelled;
        // Touching within the tolerance at the start gives the cast's own
        // records (point zero); otherwise the box's point lies on the
        // displaced box.
        if (onBox.travelled == 0.0f)
            continue;
        const KxOBB at = moved(box, motion * onBox.travelled);
        const KxVector3 local = at.coord.getInverse().transformPoint(onBox.point);
        EXPECT_LE(std::fabs(local.x), at.extent.x + 1e-3f) << trial;
        EXPECT_LE(std::fabs(local.y), at.extent.y + 1e-3f) << trial;
        EXPECT_LE(std::fabs(local.z), at.extent.z + 1e-3f) << trial;
    }
    EXPECT_GT(hits, 40);
    EXPECT_GT(misses, 40);
    EXPECT_GT(starts, 10);
}

// Depth and normal against Bullet's GJK-EPA on raw shapes (no margins). The
// depth is the minimum overlap over all directions, so it must agree; the
// normal only outside the tie band, where two directions give overlaps within
// 0.01 of each other.
TEST(GjkBoxTriangleCast, PenetrationMatchesBulletGjkEpa)
{
    RandomShapes random(53, 3.0f);
    int compared = 0, ties = 0;
    for (int trial = 0; trial < 400 && compared < 120; ++trial) {
        KxOBB box = random.obb();
        const KxTriangle triangle = random.triangle();
        // Centre the box near a point of the triangle so that most pairs cut.
        const KxVector3 onTriangle = (triangle.p0 + triangle.p1 * 2.0f + triangle.p2) * 0.25f;
        const KxVector3 centre = onTriangle + random.direction() * random.uniform(0.0f, 0.5f);
        box.coord.m[3][0] = centre.x;
        box.coord.m[3][1] = centre.y;
        box.coord.m[3][2] = centre.z;

        BulletBoxTriangle bullet(box, triangle);
        btVoronoiSimplexSolver simplexSolver;
        btGjkEpaPenetrationDepthSolver solver;
        btVector3 v(0, 0, 0), witnessBox, witnessTriangle;
        if (!solver.calcPenDepth(simplexSolver, &bullet.box, &bullet.triangle, bullet.boxTransform, bullet.identity, v,
                                 witnessBox, witnessTriangle, nullptr))
            continue;
        const btVector3 gap = witnessTriangle - witnessBox;
        const float bulletDepth = gap.length();
        if (bulletDepth < 0.05f)
            continue;

        KxCollisionGjk gjk = castSolver();
        KxContactInfo onBox, onTri;
        ASSERT_TRUE(gjk.contactBoxTriangle(box, triangle, &onBox, &onTri)) << trial;
        ++compared;
        EXPECT_NEAR(-onBox.depth, bulletDepth, 0.01f) << trial;
        // The box record's normal runs from the box towards the triangle, and
        // the overlap along it is the depth.
        EXPECT_GE(overlapAlong(box, triangle, onBox.normal), -onBox.depth - 0.01f) << trial;
        EXPECT_TRUE(isSignFlipped(onBox.normal, onTri.normal)) << trial;
        KxVector3 bulletNormal(-gap.x(), -gap.y(), -gap.z());
        bulletNormal = bulletNormal.getNormalized();
        if (overlapAlong(box, triangle, bulletNormal) > overlapAlong(box, triangle, -bulletNormal))
            bulletNormal = -bulletNormal;
        if (std::fabs(overlapAlong(box, triangle, bulletNormal) - overlapAlong(box, triangle, onBox.normal)) < 0.01f &&
            !vectorNear(onBox.normal, bulletNormal, 0.02f)) {
            ++ties;
            continue;
        }
        EXPECT_TRUE(vectorNear(onBox.normal, bulletNormal, 0.02f)) << trial;
    }
    EXPECT_GT(compared, 60);
    EXPECT_LT(ties, compared / 4);
}

} // namespace
