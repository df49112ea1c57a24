#include "engine/math/collision/gjk.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/math/collision/overlap_capsule.h"
#include "engine/math/collision/triangle_point.h"
#include "tests/engine/math/collision/collision_samples.h"
#include "tests/engine/math/collision/contact_expect.h"
#include "tests/engine/math/math_expect.h"

namespace {

using Simplex = KxCollisionGjk::Simplex;

// A simplex whose support points are tagged: a = 2·w, b = 3·w, so a test can
// tell that each point kept its own pair.
Simplex makeSimplex(std::initializer_list<KxVector3> points)
{
    Simplex s;
    for (const KxVector3& p : points) {
        s.w[s.count] = p;
        s.a[s.count] = p * 2.0f;
        s.b[s.count] = p * 3.0f;
        ++s.count;
    }
    return s;
}

::testing::AssertionResult keptOwnSupports(const Simplex& s)
{
    for (uint32_t i = 0; i < s.count; ++i) {
        if (!vectorNear(s.a[i], s.w[i] * 2.0f, 0.0f) || !vectorNear(s.b[i], s.w[i] * 3.0f, 0.0f)) {
            return ::testing::AssertionFailure() << "slot " << i << " lost its support points";
        }
    }
    return ::testing::AssertionSuccess();
}

// ---- Simplex operations ----

TEST(GjkSimplex, AddPointRejectsPointsThatBringNoProgress)
{
    struct Case {
        const char* name;
        std::vector<KxVector3> held;
        KxVector3 offered;
        bool accepted;
    };
    const Case cases[] = {
        {"empty takes anything", {}, {1, 2, 3}, true},
        {"same point again", {{1, 2, 3}}, {1, 2, 3}, false},
        {"within tolerance of the point", {{1, 2, 3}}, {1.0009f, 2, 3}, false},
        {"beyond tolerance of the point", {{1, 2, 3}}, {1.002f, 2, 3}, true},
        {"on the segment", {{0, 0, 0}, {2, 0, 0}}, {1, 0.01f, 0}, false},
        {"off the segment", {{0, 0, 0}, {2, 0, 0}}, {1, 0.1f, 0}, true},
        {"in the triangle's plane", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {5, 5, 0.0005f}, false},
        {"off the triangle's plane", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {5, 5, 0.01f}, true},
    };
    for (const Case& c : cases) {
        Simplex s;
        for (const KxVector3& p : c.held)
            ASSERT_TRUE(KxCollisionGjk::addPoint(s, p, p, p));
        s.dirty = false;
        EXPECT_EQ(KxCollisionGjk::addPoint(s, c.offered, c.offered, c.offered), c.accepted) << c.name;
        EXPECT_EQ(s.count, c.held.size() + (c.accepted ? 1 : 0)) << c.name;
        EXPECT_TRUE(vectorNear(s.lastW, c.offered, 0.0f)) << c.name;
        EXPECT_TRUE(s.dirty) << c.name;
    }
}

TEST(GjkSimplex, SolveReducesToTheFeatureNearestTheOrigin)
{
    struct Case {
        const char* name;
        Simplex simplex;
        KxVector3 v;
        std::vector<KxVector3> kept;
    };
    const Case cases[] = {
        {"point", makeSimplex({{1, 2, 3}}), {1, 2, 3}, {{1, 2, 3}}},
        {"segment interior", makeSimplex({{1, -1, 0}, {1, 1, 0}}), {1, 0, 0}, {{1, -1, 0}, {1, 1, 0}}},
        {"segment before its start", makeSimplex({{1, 0, 0}, {3, 0, 0}}), {1, 0, 0}, {{1, 0, 0}}},
        {"segment past its end", makeSimplex({{3, 0, 0}, {1, 0, 0}}), {1, 0, 0}, {{1, 0, 0}}},
        {"triangle face",
         makeSimplex({{1, 1, 0}, {1, -1, 0}, {-1, 0, 1}}),
         {0.2f, 0, 0.4f},
         {{1, 1, 0}, {1, -1, 0}, {-1, 0, 1}}},
        {"triangle vertex", makeSimplex({{1, 0, 0}, {2, 1, 0}, {2, -1, 0}}), {1, 0, 0}, {{1, 0, 0}}},
        {"triangle edge of second and third",
         makeSimplex({{2, 1, 0}, {1, 1, 0}, {1, -1, 0}}),
         {1, 0, 0},
         {{1, 1, 0}, {1, -1, 0}}},
        {"triangle edge of first and third",
         makeSimplex({{1, -1, 0}, {3, 0, 0}, {1, 1, 0}}),
         {1, 0, 0},
         {{1, -1, 0}, {1, 1, 0}}},
        {"triangle third vertex", makeSimplex({{2, 1, 0}, {2, -1, 0}, {1, 0, 0}}), {1, 0, 0}, {{1, 0, 0}}},
    };
    for (const Case& c : cases) {
        Simplex s = c.simplex;
        KxVector3 v{9, 9, 9};
        ASSERT_TRUE(KxCollisionGjk::solveSimplex(s, &v)) << c.name;
        EXPECT_TRUE(vectorNear(v, c.v)) << c.name;
        ASSERT_EQ(s.count, c.kept.size()) << c.name;
        for (uint32_t i = 0; i < s.count; ++i)
            EXPECT_TRUE(vectorNear(s.w[i], c.kept[i], 0.0f)) << c.name;
        EXPECT_TRUE(keptOwnSupports(s)) << c.name;
    }
}

TEST(GjkSimplex, SegmentClosestPointComesFromTheSimplexPoints)
{
    // The witness points differ from w (as the casts' x − p points do): the
    // closest point is still the one of w.
    Simplex s;
    s.w[0] = {1, -1, 0};
    s.w[1] = {1, 1, 0};
    s.a[0] = s.a[1] = {5, 5, 5};
    s.count = 2;
    KxVector3 v;
    ASSERT_TRUE(KxCollisionGjk::solveSimplex(s, &v));
    EXPECT_TRUE(vectorNear(v, {1, 0, 0}));
}

TEST(GjkSimplex, SolveRepeatsItsAnswerUntilAPointComesIn)
{
    Simplex s = makeSimplex({{1, -1, 0}, {1, 1, 0}});
    KxVector3 first, second{7, 7, 7};
    ASSERT_TRUE(KxCollisionGjk::solveSimplex(s, &first));
    EXPECT_FALSE(s.dirty);
    // A changed point is not looked at while nothing was added.
    s.w[0] = {5, 5, 5};
    s.solved = false;
    EXPECT_FALSE(KxCollisionGjk::solveSimplex(s, &second));
    EXPECT_TRUE(vectorNear(second, first, 0.0f));

    Simplex empty;
    KxVector3 untouched{4, 4, 4};
    EXPECT_FALSE(KxCollisionGjk::solveSimplex(empty, &untouched));
    EXPECT_TRUE(vectorNear(untouched, {4, 4, 4}, 0.0f));
}

// ---- Tetrahedron step ----

struct OracleFeature {
    KxVector3 point;
    std::vector<int> vertices; // slots of the feature carrying the point
};

// Closest point of segment pq to the origin in double precision.
OracleFeature oracleSegment(const KxVector3& p, const KxVector3& q, int ip, int iq)
{
    const double ex = q.x - p.x, ey = q.y - p.y, ez = q.z - p.z;
    const double len = ex * ex + ey * ey + ez * ez;
    double t = len > 0 ? -(p.x * ex + p.y * ey + p.z * ez) / len : 0.0;
    if (t <= 0)
        return {p, {ip}};
    if (t >= 1)
        return {q, {iq}};
    return {{float(p.x + ex * t), float(p.y + ey * t), float(p.z + ez * t)}, {ip, iq}};
}

// Closest point of the triangle to the origin: the plane projection when it
// falls inside, otherwise the best of the three edges.
OracleFeature oracleTriangle(const KxVector3 (&w)[4], int i, int j, int k)
{
    const KxVector3 &a = w[i], &b = w[j], &c = w[k];
    const KxVector3 n = (b - a).cross(c - a);
    const double nn = n.lengthSq();
    if (nn > 1e-12) {
        const double t = n.dot(a) / nn;
        const KxVector3 p{float(n.x * t), float(n.y * t), float(n.z * t)};
        const bool inside =
            (b - a).cross(p - a).dot(n) >= 0 && (c - b).cross(p - b).dot(n) >= 0 && (a - c).cross(p - c).dot(n) >= 0;
        if (inside)
            return {p, {i, j, k}};
    }
    OracleFeature best = oracleSegment(a, b, i, j);
    for (const OracleFeature& f : {oracleSegment(b, c, j, k), oracleSegment(c, a, k, i)}) {
        if (f.point.lengthSq() < best.point.lengthSq())
            best = f;
    }
    return best;
}

bool originInside(const KxVector3 (&w)[4])
{
    const int faces[4][4] = {{0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {1, 3, 2, 0}};
    for (const auto& f : faces) {
        const KxVector3 n = (w[f[1]] - w[f[0]]).cross(w[f[2]] - w[f[0]]);
        if (n.dot(w[f[3]] - w[f[0]]) * n.dot(-w[f[0]]) <= 0)
            return false;
    }
    return true;
}

TEST(GjkTetrahedron, MatchesTheClosestPointOverItsFourFaces)
{
    RandomShapes random(41, 3.0f);
    int inside = 0, reduced = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        KxVector3 w[4];
        for (KxVector3& p : w)
            p = random.point();
        if (std::fabs((w[1] - w[0]).dot((w[2] - w[0]).cross(w[3] - w[0]))) < 0.5f)
            continue;
        Simplex s = makeSimplex({w[0], w[1], w[2], w[3]});
        KxVector3 closest{9, 9, 9};
        const bool outside = KxCollisionGjk::solveTetrahedron(s, &closest);
        ASSERT_EQ(outside, !originInside(w)) << trial;
        if (!outside) {
            ++inside;
            EXPECT_EQ(s.count, 4u);
            EXPECT_TRUE(vectorNear(closest, {9, 9, 9}, 0.0f));
            continue;
        }
        ++reduced;
        OracleFeature best{KxVector3::FAR_POINT, {}};
        const int faces[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
        for (const auto& f : faces) {
            const OracleFeature candidate = oracleTriangle(w, f[0], f[1], f[2]);
            if (candidate.point.lengthSq() < best.point.lengthSq())
                best = candidate;
        }
        EXPECT_TRUE(vectorNear(closest, best.point, 1e-4f)) << trial;
        EXPECT_TRUE(keptOwnSupports(s)) << trial;
        // Away from feature boundaries the kept points are the feature's vertices.
        const bool clearCut = s.count == best.vertices.size();
        if (clearCut) {
            for (int vertex : best.vertices) {
                bool found = false;
                for (uint32_t i = 0; i < s.count; ++i)
                    found = found || (s.w[i].x == w[vertex].x && s.w[i].y == w[vertex].y && s.w[i].z == w[vertex].z);
                EXPECT_TRUE(found) << trial;
            }
        }
    }
    EXPECT_GT(inside, 50);
    EXPECT_GT(reduced, 1000);
}

// For each face and each region of it, a regular tetrahedron moved so that
// the origin lies out in that region; the kept points in their slot order.
TEST(GjkTetrahedron, KeepsTheFeatureInTheTableSlotOrder)
{
    const KxVector3 base[4] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    const int faces[4][4] = {{0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {1, 3, 2, 0}};
    // Region codes: 0 face, 1 ab, 2 ac, 3 a, 4 bc, 5 b, 6 c.
    const int expected[4][7][3] = {
        {{0, 1, 2}, {0, 1, -1}, {0, 2, -1}, {0, -1, -1}, {2, 1, -1}, {1, -1, -1}, {2, -1, -1}},
        {{0, 3, 2}, {0, 2, -1}, {0, 3, -1}, {0, -1, -1}, {2, 3, -1}, {2, -1, -1}, {3, -1, -1}},
        {{0, 1, 3}, {0, 3, -1}, {0, 1, -1}, {0, -1, -1}, {3, 1, -1}, {3, -1, -1}, {1, -1, -1}},
        {{3, 1, 2}, {3, 1, -1}, {2, 1, -1}, {1, -1, -1}, {2, 3, -1}, {3, -1, -1}, {2, -1, -1}},
    };
    for (int f = 0; f < 4; ++f) {
        const KxVector3 &a = base[faces[f][0]], &b = base[faces[f][1]], &c = base[faces[f][2]];
        // Out of the face, along its outward normal; for edges and vertices the
        // target sits on the feature, pushed out from the tetrahedron's centre (0).
        const KxVector3 outward = -base[faces[f][3]];
        const KxVector3 targets[7] = {
            (a + b + c) * (1.0f / 3.0f), (a + b) * 0.5f, (a + c) * 0.5f, a, (b + c) * 0.5f, b, c};
        for (int code = 0; code < 7; ++code) {
            const KxVector3 push = code == 0 ? outward.getNormalized() : targets[code].getNormalized();
            const KxVector3 origin = targets[code] + push * 0.5f;
            KxVector3 w[4];
            for (int i = 0; i < 4; ++i)
                w[i] = base[i] - origin;
            Simplex s = makeSimplex({w[0], w[1], w[2], w[3]});
            KxVector3 closest;
            ASSERT_TRUE(KxCollisionGjk::solveTetrahedron(s, &closest)) << f << "/" << code;
            EXPECT_TRUE(vectorNear(closest, targets[code] - origin, 1e-5f)) << f << "/" << code;
            const int* keep = expected[f][code];
            const uint32_t n = keep[2] >= 0 ? 3 : (keep[1] >= 0 ? 2 : 1);
            // A shared edge or vertex keeps the same slots whichever face claims it.
            ASSERT_EQ(s.count, n) << f << "/" << code;
            for (uint32_t k = 0; k < n; ++k) {
                EXPECT_TRUE(vectorNear(s.w[k], w[keep[k]], 0.0f)) << f << "/" << code << " slot " << k;
            }
            EXPECT_TRUE(keptOwnSupports(s));
        }
    }
}

TEST(GjkTetrahedron, EdgeCases)
{
    // Origin strictly inside a regular tetrahedron.
    Simplex inside = makeSimplex({{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}});
    KxVector3 untouched{9, 9, 9};
    EXPECT_FALSE(KxCollisionGjk::solveTetrahedron(inside, &untouched));
    EXPECT_EQ(inside.count, 4u);
    EXPECT_TRUE(vectorNear(untouched, {9, 9, 9}, 0.0f));
    // solveSimplex then reports the origin itself.
    KxVector3 v{9, 9, 9};
    EXPECT_TRUE(KxCollisionGjk::solveSimplex(inside, &v));
    EXPECT_TRUE(vectorNear(v, KxVector3::ZERO, 0.0f));

    // Origin on the plane of face 0 (z = 0) inside that face: distance 0.
    Simplex onFace = makeSimplex({{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}, {0, 0, 2}});
    KxVector3 closest;
    ASSERT_TRUE(KxCollisionGjk::solveTetrahedron(onFace, &closest));
    EXPECT_NEAR(closest.length(), 0.0f, 1e-6f);
    EXPECT_EQ(onFace.count, 3u);
    EXPECT_TRUE(vectorNear(onFace.w[2], {-1, 3, 0}, 0.0f));

    // Flat tetrahedron (every face in the plane z = 1) whose faces 0 and 1 both
    // cover the origin's projection at the same distance: face 0 wins.
    Simplex flat = makeSimplex({{-1, -1, 1}, {3, -1, 1}, {-1, 3, 1}, {3, 2, 1}});
    ASSERT_TRUE(KxCollisionGjk::solveTetrahedron(flat, &closest));
    EXPECT_TRUE(vectorNear(closest, {0, 0, 1}, 1e-5f));
    ASSERT_EQ(flat.count, 3u);
    EXPECT_TRUE(vectorNear(flat.w[1], {3, -1, 1}, 0.0f));
    EXPECT_TRUE(vectorNear(flat.w[2], {-1, 3, 1}, 0.0f));
}

// ---- Supports ----

TEST(GjkSupport, RecordRulesAndTheirTies)
{
    const KxCapsule capsule{{0, 0, 0}, {0, 2, 0}, 0.5f};
    EXPECT_TRUE(vectorNear(KxCollisionGjk::supportOf(capsule, {1, 0, 0}), {0.5f, 2, 0})); // tie: p1
    EXPECT_TRUE(vectorNear(KxCollisionGjk::supportOf(capsule, {0, -1, 0}), {0, -0.5f, 0}));

    const KxCylinder cylinder{{0, 0, 0}, {0, 2, 0}, 1.0f};
    EXPECT_TRUE(vectorNear(KxCollisionGjk::supportOf(cylinder, KxVector3{1, 1, 0}.getNormalized()), {1, 2, 0}));
    // Along the axis: the cap centre.
    EXPECT_TRUE(vectorNear(KxCollisionGjk::supportOf(cylinder, {0, -1, 0}), {0, 0, 0}));

    const KxSphere sphere{1, 2, 3, 2};
    EXPECT_TRUE(vectorNear(KxCollisionGjk::supportOf(sphere, {0, 0, -1}), {1, 2, 1}));

    const KxAABB box{{-1, -2, -3}, {1, 2, 3}};
    EXPECT_TRUE(vectorNear(KxCollisionGjk::supportOf(box, {1, 0, -1}), {1, -2, -3}));

    KxOBB obb{};
    obb.coord.setEulerTranslation({0, 0, float(M_PI / 2)}, {10, 0, 0});
    obb.extent = {1, 2, 3};
    // Box x runs along world y: world +y picks local +x.
    EXPECT_TRUE(
        vectorNear(KxCollisionGjk::supportOf(obb, {0.1f, 1, 0.1f}), obb.coord.transformPoint({1, -2, 3}), 1e-5f));
    // A zero direction is (1, 1, 1); a singular matrix goes through the identity.
    EXPECT_TRUE(
        vectorNear(KxCollisionGjk::supportOf(obb, KxVector3::ZERO), obb.coord.transformPoint({1, -2, 3}), 1e-5f));
    KxOBB flat{};
    flat.coord.m[2][2] = 0.0f;
    flat.extent = {1, 1, 1};
    EXPECT_TRUE(vectorNear(KxCollisionGjk::supportOf(flat, {1, -1, 1}), {1, -1, 0}));

    const KxTriangle triangle{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    // p1 wins a tie with p0; p2 only when strictly better.
    EXPECT_TRUE(vectorNear(KxCollisionGjk::supportOf(triangle, {0, 1, 0}), {1, 0, 0}));
    const KxTriangle t2{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    EXPECT_TRUE(vectorNear(KxCollisionGjk::supportOf(t2, KxVector3::ZERO), {0, 0, 1}));

    const KxRectXZ rect{{{-1, -2}, {-1, 2}, {1, -2}, {1, 2}}, 5.0f};
    EXPECT_TRUE(vectorNear(KxCollisionGjk::supportOf(rect, {1, 0, -1}), {1, 5, -2}));
    EXPECT_TRUE(vectorNear(KxCollisionGjk::supportOf(rect, {0, 0, 1}), {-1, 5, 2}));

    KxQuadFace quad{};
    quad.p0 = {0, 0, 0};
    quad.axis1 = {1, 0, 0};
    quad.len1 = 2;
    quad.axis2 = {0, 0, 1};
    quad.len2 = 3;
    EXPECT_TRUE(vectorNear(KxCollisionGjk::supportOf(quad, {1, 0, 1}), {2, 0, 3}));
    EXPECT_TRUE(vectorNear(KxCollisionGjk::supportOf(quad, {-1, 0, 1}), {0, 0, 3}));
}

TEST(GjkSupport, PairFormsTheMarginPoint)
{
    const KxCapsule a{{0, 0, 0}, {0, 1, 0}, 0.5f};
    const KxSphere b{3, 0, 0, 1};
    KxCollisionGjk::CapsuleSpherePair pair{&a, &b, {}, {}};
    const KxVector3 w = KxCollisionGjk::supportCapsuleSphere(pair, {1, 0, 0});
    EXPECT_TRUE(vectorNear(pair.supportA, {0.5f, 1, 0}));
    EXPECT_TRUE(vectorNear(pair.supportB, {2, 0, 0}));
    EXPECT_TRUE(vectorNear(w, {0.5f - 2 + KxCollisionGjk::kMargin, 1, 0}));
}

// ---- Cylinder query ----

KxCylinder uprightCylinder(float x)
{
    return {{x, 0, 0}, {x, 2, 0}, 1.0f};
}

TEST(GjkCylinders, DistanceOrPenetrationByAxisGap)
{
    struct Case {
        float gap;
        bool hit;
        float depth;
    };
    const Case cases[] = {{3.0f, false, 1.0f}, {1.9f, true, -0.1f}};
    for (const Case& c : cases) {
        const KxCylinder a = uprightCylinder(0), b = uprightCylinder(c.gap);
        KxCollisionGjk gjk;
        KxContactInfo infoA, infoB;
        EXPECT_EQ(gjk.contactCylinderCylinder(a, b, &infoA, &infoB), c.hit) << c.gap;
        EXPECT_EQ(infoA.hit, c.hit) << c.gap;
        EXPECT_EQ(infoB.hit, c.hit) << c.gap;
        EXPECT_NEAR(infoA.depth, c.depth, 0.01f) << c.gap;
        EXPECT_NEAR(infoB.depth, c.depth, 0.01f) << c.gap;
        // Penetration normals join witness points of a polytope over the round
        // side: within ~3.5°.
        EXPECT_TRUE(vectorNear(infoA.normal, {1, 0, 0}, 0.06f)) << c.gap;
        EXPECT_TRUE(vectorNear(infoB.normal, -infoA.normal, 1e-6f)) << c.gap;
        // Each point on the side of its cylinder facing the other.
        EXPECT_NEAR(infoA.point.x, 1.0f, 0.01f) << c.gap;
        EXPECT_NEAR(infoB.point.x, c.gap - 1.0f, 0.01f) << c.gap;
        EXPECT_EQ(infoA.travelled, 0.0f);
        EXPECT_EQ(infoA.normal.w, 0.0f);
        // The overlap-only form answers the same without records.
        EXPECT_EQ(gjk.intersectCylinders(a, b, nullptr, nullptr), c.hit) << c.gap;
    }
    // 2.05: the surfaces are 0.05 apart, inside the margin: touching, but the
    // single point the loop ends on spans no polytope, so the records reset.
    const KxCylinder a = uprightCylinder(0), b = uprightCylinder(2.05f);
    KxCollisionGjk gjk;
    KxContactInfo infoA, infoB;
    infoA.hit = infoB.hit = true;
    EXPECT_TRUE(gjk.intersectCylinders(a, b, nullptr, nullptr));
    EXPECT_EQ(gjk.getSimplex().count, 1u);
    EXPECT_FALSE(gjk.contactCylinderCylinder(a, b, &infoA, &infoB));
    EXPECT_FALSE(infoA.hit || infoB.hit);
    EXPECT_EQ(infoA.depth, FLT_MAX);
}

TEST(GjkCylinders, CoincidentCentresStillMeasurePenetration)
{
    const KxCylinder a = uprightCylinder(0);
    KxCollisionGjk gjk;
    KxContactInfo infoA, infoB;
    ASSERT_TRUE(gjk.contactCylinderCylinder(a, a, &infoA, &infoB));
    EXPECT_TRUE(infoA.hit);
    // Out through the nearer of the two ways: a cap (height 2) or the side (2).
    EXPECT_NEAR(infoA.depth, -2.0f, 0.05f);
}

TEST(GjkCylinders, RandomPairsGiveConsistentRecords)
{
    RandomShapes random(7, 3.0f);
    int hits = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const KxCylinder a{random.point(), random.point(), random.uniform(0.2f, 1.5f)};
        const KxCylinder b{random.point(), random.point(), random.uniform(0.2f, 1.5f)};
        KxCollisionGjk gjk;
        KxContactInfo infoA, infoB;
        const bool hit = gjk.contactCylinderCylinder(a, b, &infoA, &infoB);
        hits += hit;
        if (!hit && infoA.depth != FLT_MAX) {
            // Apart: the points lie on (or within the margin's reach of) each
            // cylinder, and their distance is the reported one.
            EXPECT_NEAR((infoB.point - infoA.point).length(), infoA.depth, 1e-3f) << trial;
            EXPECT_GT(infoA.depth, 0.0f) << trial;
        }
        // A touch with records is a touch without them.
        if (hit) {
            EXPECT_TRUE(gjk.contactCylinderCylinder(a, b, nullptr, nullptr)) << trial;
        }
    }
    EXPECT_GT(hits, 50);
}

// ---- Box against triangle ----

TEST(GjkBoxTriangle, StaticContact)
{
    const KxAABB box{{-1, -1, -1}, {1, 1, 1}};
    struct Case {
        const char* name;
        float height;
        bool hit;
        float depth;
    };
    // (A face of the box parallel to the triangle within the margin leaves a
    // flat difference from which no first tetrahedron holds the origin: the
    // penetration solver then fails and the query answers false.)
    const Case cases[] = {{"apart", 1.5f, false, 0.5f}, {"penetrating", 0.9f, true, -0.1f}};
    for (const Case& c : cases) {
        const KxTriangle triangle{{-5, c.height, -5}, {5, c.height, -5}, {0, c.height, 5}};
        KxCollisionGjk gjk;
        KxContactInfo infoA, infoB;
        EXPECT_EQ(gjk.contactAABBTriangle(box, triangle, &infoA, &infoB), c.hit) << c.name;
        EXPECT_EQ(infoA.hit, c.hit) << c.name;
        EXPECT_NEAR(infoA.depth, c.depth, 0.01f) << c.name;
        // The normal joins the witness points: within a few thousandths.
        EXPECT_TRUE(vectorNear(infoA.normal, {0, 1, 0}, 3e-3f)) << c.name;
        EXPECT_TRUE(vectorNear(infoB.normal, -infoA.normal, 1e-6f)) << c.name;
        EXPECT_NEAR(infoA.point.y, 1.0f, 0.01f) << c.name;
        EXPECT_NEAR(infoB.point.y, c.height, 0.01f) << c.name;
        EXPECT_EQ(gjk.contactAABBTriangle(box, triangle, nullptr, nullptr), c.hit) << c.name;
    }
}

// ---- Closest points from a simplex ----

TEST(GjkClosestPoints, ByCountAndByWeights)
{
    const KxVector3 offA{0, 10, 0}, offB{0, 0, 10};
    KxVector3 pA, pB, dA, dB;

    // One point: the stored points plus the offsets, in both forms.
    Simplex one;
    one.count = 1;
    one.a[0] = {1, 2, 3};
    one.b[0] = {4, 5, 6};
    one.w[0] = one.a[0] - one.b[0];
    for (auto get : {&KxCollisionGjk::getClosestPoints, &KxCollisionGjk::getWitnessPoints}) {
        get(one, &pA, &pB, &dA, &dB, offA, offB);
        EXPECT_TRUE(vectorNear(pA, {1, 12, 3}, 0.0f));
        EXPECT_TRUE(vectorNear(pB, {4, 5, 16}, 0.0f));
        EXPECT_TRUE(vectorNear(dB, -dA, 0.0f));
        EXPECT_TRUE(vectorNear(dA, pB - pA, 0.0f));
    }

    // A vertex of A against an edge of B: the point-segment measure.
    Simplex vertexEdge;
    vertexEdge.count = 2;
    vertexEdge.a[0] = vertexEdge.a[1] = {0, 1, 0};
    vertexEdge.b[0] = {-1, 0, 0};
    vertexEdge.b[1] = {3, 0, 0};
    KxCollisionGjk::getClosestPoints(vertexEdge, &pA, &pB, &dA, &dB, {}, {});
    EXPECT_TRUE(vectorNear(pA, {0, 1, 0}));
    EXPECT_TRUE(vectorNear(pB, {0, 0, 0}));

    // Both segments collapsed: the first points.
    Simplex collapsed = vertexEdge;
    collapsed.b[1] = collapsed.b[0];
    KxCollisionGjk::getClosestPoints(collapsed, &pA, &pB, &dA, &dB, {}, {});
    EXPECT_TRUE(vectorNear(pB, {-1, 0, 0}, 0.0f));

    // Two crossing edges a little apart.
    Simplex edges;
    edges.count = 2;
    edges.a[0] = {-1, 0, 0};
    edges.a[1] = {1, 0, 0};
    edges.b[0] = {0, -1, 0.5f};
    edges.b[1] = {0, 1, 0.5f};
    KxCollisionGjk::getClosestPoints(edges, &pA, &pB, &dA, &dB, {}, {});
    EXPECT_TRUE(vectorNear(pA, {0, 0, 0}));
    EXPECT_TRUE(vectorNear(pB, {0, 0, 0.5f}));

    // The two forms differ when the simplex points are not spread like the
    // shapes' points: the weights of w (nearest point a quarter along) carried
    // over to A, against the closest point of A's own segment.
    Simplex weighted;
    weighted.count = 2;
    weighted.w[0] = {-1, 1, 0};
    weighted.w[1] = {3, 1, 0};
    weighted.a[0] = {-1, 1, 0};
    weighted.a[1] = {1, 1, 0};
    weighted.b[0] = weighted.b[1] = {0, 0, 0};
    KxCollisionGjk::getWitnessPoints(weighted, &pA, &pB, &dA, &dB, {}, {});
    EXPECT_TRUE(vectorNear(pA, {-0.5f, 1, 0}));
    KxCollisionGjk::getClosestPoints(weighted, &pA, &pB, &dA, &dB, {}, {});
    EXPECT_TRUE(vectorNear(pA, {0, 1, 0}));
}

TEST(GjkClosestPoints, TetrahedronPairTakesTheNearestFacePair)
{
    // A's points: a tetrahedron near y = 0; B's: the same shifted up by 3 and
    // one corner lowered, so the nearest pair involves that corner.
    Simplex s;
    s.count = 4;
    const KxVector3 a[4] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    const KxVector3 b[4] = {{0, 3, 0}, {1, 3, 0}, {0, 3, 1}, {0.2f, 1.5f, 0.2f}};
    for (int i = 0; i < 4; ++i) {
        s.a[i] = a[i];
        s.b[i] = b[i];
        s.w[i] = a[i] - b[i];
    }
    KxVector3 pA, pB, dA, dB;
    KxCollisionGjk::getClosestPoints(s, &pA, &pB, &dA, &dB, {}, {});
    EXPECT_TRUE(vectorNear(pB, {0.2f, 1.5f, 0.2f}, 1e-5f));
    EXPECT_TRUE(vectorNear(pA, {0.2f, 0, 0.2f}, 1e-5f));
    EXPECT_TRUE(vectorNear(dB, pA - pB, 0.0f));
}

// ---- Ray casts ----

TEST(GjkRayCast, EdgeCases)
{
    const KxCapsule point{{0, 0, 0}, {0, 0, 0}, 0.5f};
    const KxSphere ahead{3, 0, 0, 0.5f};
    // The ray length at which the margin-enlarged difference is entered: λ = 1.
    const float reach = (0.5f - 2.5f) + KxCollisionGjk::kMargin;
    struct Case {
        const char* name;
        KxCollisionGjk gjk;
        KxVector3 ray;
        bool hit;
        float lambda;
        KxVector3 normal;
    };
    const Case cases[] = {
        {"contact exactly at the end", {1e-6f, 64, 0.001f, 0.001f}, {reach, 0, 0}, true, 1.0f, {1, 0, 0}},
        {"contact just past the end", {1e-6f, 64, 0.001f, 0.001f}, {reach * 0.999f, 0, 0}, false, 0, {}},
        {"half way", {1e-6f, 64, 0.001f, 0.001f}, {reach * 2, 0, 0}, true, 0.5f, {1, 0, 0}},
        {"moving apart", {1e-6f, 64, 0.001f, 0.001f}, {1, 0, 0}, false, 0, {}},
        {"no passes", {1e-6f, 0, 0.001f, 0.001f}, {reach * 0.5f, 0, 0}, true, 0.0f, {0, 0, 0}},
        {"zero motion", {1e-6f, 64, 0.001f, 0.001f}, {0, 0, 0}, false, 0, {}},
    };
    for (const Case& c : cases) {
        KxContactInfo infoA, infoB;
        infoA.depth = infoB.depth = 123.0f;
        EXPECT_EQ(c.gjk.sweep(point, ahead, c.ray, &infoA, &infoB), c.hit) << c.name;
        if (!c.hit) {
            EXPECT_EQ(infoA.depth, 123.0f) << c.name << ": a miss leaves the records alone";
            continue;
        }
        EXPECT_NEAR(infoA.travelled, c.lambda, 1e-4f) << c.name;
        EXPECT_EQ(infoA.travelled, infoB.travelled) << c.name;
        EXPECT_TRUE(vectorNear(infoA.normal, c.normal, 1e-4f)) << c.name;
        EXPECT_TRUE(isSignFlipped(infoA.normal, infoB.normal)) << c.name;
        EXPECT_TRUE(vectorNear(infoA.point, KxVector3::ZERO, 0.0f)) << c.name;
        EXPECT_EQ(infoA.depth, 0.0f) << c.name;
        EXPECT_TRUE(infoA.hit && infoB.hit) << c.name;
    }
    EXPECT_EQ(cases[0].gjk.sweep(point, ahead, {reach, 0, 0}, nullptr, nullptr), true);
}

TEST(GjkRayCast, MotionShorterThanTheToleranceRunsAlongItself)
{
    // |r|² = 0.64 < T = 0.75. Cast along +X instead, the sphere beside would
    // be hit and the one below missed.
    const KxCapsule capsule{{0, 0, 0}, {0, 0, 0}, 0.5f};
    // The margin-enlarged shapes are 0.52 apart below, 0.92 apart beside.
    const KxSphere below{0, -1.6f, 0, 0.5f};
    const KxSphere beside{-2, 0, 0, 0.5f};
    const KxCollisionGjk gjk(0.75f, 64, 0.001f, 0.001f);
    const KxVector3 down{0, -0.8f, 0};
    KxContactInfo info;
    ASSERT_TRUE(gjk.sweep(capsule, below, -down, &info, nullptr));
    EXPECT_NEAR(info.travelled, 0.52f / 0.8f, 1e-3f);
    EXPECT_TRUE(vectorNear(info.normal, {0, -1, 0}, 1e-3f));
    EXPECT_FALSE(gjk.sweep(capsule, beside, -down, &info, nullptr));
    // At |r|² = T as well.
    const KxVector3 longer{0, -std::sqrt(0.75f), 0};
    ASSERT_TRUE(gjk.sweep(capsule, below, -longer, &info, nullptr));
    EXPECT_NEAR(info.travelled, 0.52f / std::sqrt(0.75f), 1e-3f);
    EXPECT_FALSE(gjk.sweep(capsule, beside, -longer, &info, nullptr));
}

TEST(GjkRayCast, ShapesWithinToleranceAtTheStartTouchAtZero)
{
    const KxCapsule a{{0, 0, 0}, {0, 1, 0}, 0.5f};
    const KxCapsule b{{0.9f, 0, 0}, {0.9f, 1, 0}, 0.5f};
    KxContactInfo infoA, infoB;
    ASSERT_TRUE(KxCollisionGjk(0.75f, 64, 0.001f, 0.001f).sweep(a, b, {5, 0, 0}, &infoA, &infoB));
    EXPECT_EQ(infoA.travelled, 0.0f);
    EXPECT_TRUE(vectorNear(infoA.normal, KxVector3::ZERO, 0.0f));
    EXPECT_TRUE(vectorNear(infoB.normal, KxVector3::ZERO, 0.0f));
}

// First fraction of the displacement at which the capsule, grown by grow,
// overlaps the partner (2 when never), stepping the static test.
template <class Partner, class Overlap>
float sampledFirstContact(const KxCapsule& capsule, const Partner& partner, const KxVector3& d, float grow,
                          Overlap overlap, int steps)
{
    for (int i = 0; i <= steps; ++i) {
        const float t = float(i) / float(steps);
        const KxCapsule moved{capsule.p0 + d * t, capsule.p1 + d * t, capsule.r + grow};
        if (overlap(moved, partner))
            return t;
    }
    return 2.0f;
}

// staticSlack: how much sooner than touching the static overlap test answers
// true (the triangle test accepts d² ≤ r² + 0.001).
template <class Partner, class Overlap, class Make>
void checkCapsuleSweeps(uint32_t seed, Make make, Overlap overlap, float staticSlack = 0.0f)
{
    RandomShapes random(seed, 4.0f);
    constexpr int kSteps = 2000;
    // λ is never later than the first sample that touches (one sample step of
    // slack), and at λ the shapes are at most kGap from touching: the solver
    // stops within √T (0.001 here) of the set, or when a new point lies within
    // the simplex's point tolerance (0.001) of the simplex, which on a grazing
    // approach leaves a few thousandths.
    constexpr float kStep = 1.0f / kSteps;
    constexpr float kGap = 0.005f;
    int hits = 0, misses = 0;
    for (int trial = 0; trial < 150; ++trial) {
        const KxCapsule capsule = random.capsule();
        const Partner partner = make(random);
        const KxVector3 d = random.direction() * random.uniform(1.0f, 8.0f);
        // The cast measures the shapes enlarged by the margin.
        const float reference =
            sampledFirstContact(capsule, partner, d, KxCollisionGjk::kMargin - staticSlack, overlap, kSteps);
        KxContactInfo info;
        const bool hit = KxCollisionGjk(1e-6f, 64, 0.001f, 0.001f).sweep(capsule, partner, -d, &info, nullptr);
        if (reference > 1.0f) {
            // No sample touches: a hit may only come from within kGap of touching.
            if (hit) {
                const float t = info.travelled;
                const KxCapsule moved{capsule.p0 + d * t, capsule.p1 + d * t,
                                      capsule.r + KxCollisionGjk::kMargin + kGap};
                EXPECT_TRUE(overlap(moved, partner)) << trial;
            }
            misses += !hit;
            continue;
        }
        ASSERT_TRUE(hit) << trial << " reference " << reference;
        ++hits;
        EXPECT_LE(info.travelled, reference + kStep) << trial;
        const float t = info.travelled;
        const KxCapsule moved{capsule.p0 + d * t, capsule.p1 + d * t, capsule.r + KxCollisionGjk::kMargin + kGap};
        EXPECT_TRUE(overlap(moved, partner)) << trial << " λ " << t << " reference " << reference;

        // With the moving-shape tests' tolerance (0.75) the cast stops early, but
        // never after the reference, and only where the shapes are within
        // √0.75 + margin of each other.
        KxContactInfo coarse;
        ASSERT_TRUE(KxCollisionGjk(0.75f, 64, 0.001f, 0.001f).sweep(capsule, partner, -d, &coarse, nullptr));
        EXPECT_LE(coarse.travelled, reference + kStep) << trial;
        const float tc = coarse.travelled;
        const KxCapsule near{capsule.p0 + d * tc, capsule.p1 + d * tc,
                             capsule.r + std::sqrt(0.75f) + KxCollisionGjk::kMargin + kGap};
        EXPECT_TRUE(overlap(near, partner)) << trial;
    }
    EXPECT_GT(hits, 20);
    EXPECT_GT(misses, 10);
}

TEST(GjkCapsuleSweep, CapsuleMatchesSampledReference)
{
    checkCapsuleSweeps<KxCapsule>(
        11, [](RandomShapes& r) { return r.capsule(); },
        [](const KxCapsule& c, const KxCapsule& p) { return KxCollision::testCapsuleCapsule(c, p); });
}

TEST(GjkCapsuleSweep, SphereMatchesSampledReference)
{
    checkCapsuleSweeps<KxSphere>(
        12, [](RandomShapes& r) { return r.sphere(); },
        [](const KxCapsule& c, const KxSphere& p) { return KxCollision::testCapsuleSphere(c, p); });
}

TEST(GjkCapsuleSweep, BoxMatchesSampledReference)
{
    checkCapsuleSweeps<KxAABB>(
        13, [](RandomShapes& r) { return r.box(); },
        [](const KxCapsule& c, const KxAABB& p) { return KxCollision::testCapsuleAABB(c, p); });
}

TEST(GjkCapsuleSweep, TriangleMatchesSampledReference)
{
    checkCapsuleSweeps<KxTriangle>(
        14, [](RandomShapes& r) { return r.triangle(); },
        [](const KxCapsule& c, const KxTriangle& p) { return KxCollision::testTriangleCapsule(p, c); }, 0.003f);
}

TEST(GjkCapsuleSweep, OtherPartnersAgreeWithTheirEquivalentRecords)
{
    // An oriented box with identity axes, a quad and a horizontal rectangle
    // cast like the box or triangles they equal.
    const KxCapsule capsule{{0, 3, 0}, {1, 4, 0}, 0.5f};
    const KxVector3 d{0.3f, -5, 0.2f};
    const KxCollisionGjk gjk(1e-6f, 64, 0.001f, 0.001f);
    const KxAABB box{{-1, -1, -1}, {2, 0.5f, 1}};
    KxOBB obb{};
    obb.coord.m[3][0] = 0.5f;
    obb.coord.m[3][1] = -0.25f;
    obb.extent = {1.5f, 0.75f, 1};
    KxContactInfo byBox, byObb, byRect, byQuad;
    ASSERT_TRUE(gjk.sweep(capsule, box, -d, &byBox, nullptr));
    ASSERT_TRUE(gjk.sweep(capsule, obb, -d, &byObb, nullptr));
    EXPECT_NEAR(byObb.travelled, byBox.travelled, 1e-4f);

    const KxRectXZ rect{{{-1, -1}, {-1, 1}, {2, -1}, {2, 1}}, 0.5f};
    KxQuadFace quad{};
    quad.p0 = {-1, 0.5f, -1};
    quad.axis1 = {1, 0, 0};
    quad.len1 = 3;
    quad.axis2 = {0, 0, 1};
    quad.len2 = 2;
    ASSERT_TRUE(gjk.sweep(capsule, rect, -d, &byRect, nullptr));
    ASSERT_TRUE(gjk.sweep(capsule, quad, -d, &byQuad, nullptr));
    EXPECT_NEAR(byRect.travelled, byBox.travelled, 1e-4f);
    EXPECT_NEAR(byQuad.travelled, byBox.travelled, 1e-4f);
    KxContactInfo byDisplacement;
    ASSERT_TRUE(gjk.sweepCapsuleRectangleXZ(capsule, rect, d, &byDisplacement, nullptr));
    EXPECT_EQ(byDisplacement.travelled, byRect.travelled);
    // The both-moving name: B moving by the relative motion.
    KxContactInfo both;
    const KxCapsule other{{0, -3, 0}, {0, -2, 0}, 0.5f};
    ASSERT_TRUE(KxCollision::castCapsuleCapsuleGjk(gjk, capsule, other, {0, 10, 0}, &both, nullptr));
    EXPECT_NEAR(both.travelled, (3.0f - (-2.0f) - 1.0f - KxCollisionGjk::kMargin) / 10.0f, 0.01f);
}

// ---- Box sweep against a triangle ----

TEST(GjkBoxSweep, AgainstATriangle)
{
    const KxAABB box{{-1, -1, -1}, {1, 1, 1}};
    const KxTriangle floor{{-5, -3, -5}, {0, -3, 5}, {5, -3, -5}};
    KxCollisionGjk gjk(0.0001f, 64, 0.001f, 0.001f);

    KxContactInfo infoA, infoB;
    // Falls 4: meets the floor (grown by the margin) after 2 − 0.08.
    ASSERT_TRUE(gjk.castAABBTriangle(box, floor, {0, -4, 0}, &infoA, &infoB, false));
    EXPECT_NEAR(infoA.travelled, (2.0f - KxCollisionGjk::kMargin) / 4.0f, 0.005f);
    EXPECT_EQ(infoB.travelled, infoA.travelled);
    EXPECT_TRUE(vectorNear(infoA.normal, {0, -1, 0}, 1e-3f));
    EXPECT_TRUE(vectorNear(infoB.normal, {0, 1, 0}, 1e-3f));
    EXPECT_NEAR(infoA.point.y, -1.0f - 4.0f * infoA.travelled, 0.01f);
    EXPECT_NEAR(infoB.point.y, -3.0f, 1e-4f);
    EXPECT_TRUE(infoA.hit && infoB.hit);
    EXPECT_EQ(infoA.depth, 0.0f);
    KxContactInfo alias;
    ASSERT_TRUE(gjk.sweepAABBTriangle(box, floor, {0, -4, 0}, &alias, nullptr, false));
    EXPECT_EQ(alias.travelled, infoA.travelled);

    // Stops short: records say miss with second value 1.
    ASSERT_FALSE(gjk.castAABBTriangle(box, floor, {0, -1, 0}, &infoA, &infoB, false));
    EXPECT_EQ(infoA.travelled, 1.0f);
    EXPECT_FALSE(infoA.hit || infoB.hit);
    EXPECT_TRUE(vectorNear(infoA.normal, KxVector3::ZERO, 0.0f));
    EXPECT_FALSE(gjk.castAABBTriangle(box, floor, {0, -1, 0}, nullptr, nullptr, false));

    // Touching at the start: without the penetration flag the cast's records
    // (no pass ran: zero normal); with it the static contact's.
    const KxTriangle cutting{{-5, 0.9f, -5}, {0, 0.9f, 5}, {5, 0.9f, -5}};
    ASSERT_TRUE(gjk.castAABBTriangle(box, cutting, {0, -1, 0}, &infoA, &infoB, false));
    EXPECT_EQ(infoA.travelled, 0.0f);
    EXPECT_TRUE(vectorNear(infoA.normal, KxVector3::ZERO, 0.0f));
    EXPECT_TRUE(vectorNear(infoA.point, KxVector3::ZERO, 0.0f));
    EXPECT_TRUE(infoA.hit);
    ASSERT_TRUE(gjk.castAABBTriangle(box, cutting, {0, -1, 0}, &infoA, &infoB, true));
    EXPECT_NEAR(infoA.depth, -0.1f, 0.01f);
    EXPECT_TRUE(vectorNear(infoA.normal, {0, 1, 0}, 3e-3f));
}

TEST(GjkObject, ParameterSetsAndTypeRecord)
{
    KxCollisionGjk defaults;
    EXPECT_EQ(defaults.getHitDistanceSq(), 0.002f);
    EXPECT_EQ(defaults.getMaxIterations(), 64u);
    EXPECT_EQ(defaults.getSimplex().tolerance, 0.001f);
    const KxCollisionGjk sweeps(0.75f, 64, 0.001f, 0.005f);
    EXPECT_EQ(sweeps.getSimplexTolerance(), 0.005f);
    // The embedded simplex keeps 0.001 whatever the sweeps' tolerance.
    EXPECT_EQ(sweeps.getSimplex().tolerance, 0.001f);
    EXPECT_EQ(sweeps.getSimplex().count, 0u);
    EXPECT_TRUE(sweeps.getSimplex().dirty);

    KxObject* made = KxCollisionGjk::DTI().createInstance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getDTI(), &KxCollisionGjk::DTI());
    EXPECT_EQ(static_cast<KxCollisionGjk*>(made)->getHitDistanceSq(), 0.002f);
    delete made;
}

} // namespace
