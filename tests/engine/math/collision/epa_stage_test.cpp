// The expanding-polytope stage over caller pairs: the first polytope's
// choices, convergence, the result convention, analytic answers and libccd.
#include <ccd/ccd.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/math/collision/epa.h"
#include "engine/math/collision/gjk.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/math/math_expect.h"

namespace {

using Simplex = KxCollisionGjk::Simplex;

// A pair whose support is a point cloud against the origin, recording the
// directions the stage asks for. fixed, when set, answers every query.
struct CloudPair {
    std::vector<KxVector3> points;
    std::vector<KxVector3> asked;
    const KxVector3* fixed = nullptr;
    KxVector3 supportA;
    KxVector3 supportB;
};

KxVector3 cloudSupport(CloudPair& pair, const KxVector3& d)
{
    pair.asked.push_back(d);
    if (pair.fixed) {
        pair.supportA = *pair.fixed;
        pair.supportB = KxVector3::ZERO;
        return *pair.fixed;
    } else {
        const KxVector3* best = &pair.points[0];
        for (const KxVector3& p : pair.points)
            if (p.dot(d) > best->dot(d))
                best = &p;
        pair.supportA = *best;
    }
    pair.supportB = KxVector3::ZERO;
    return pair.supportA + d * KxCollisionGjk::kMargin;
}

struct Stage {
    std::unique_ptr<KxCollisionEpa::Storage> storage = std::make_unique<KxCollisionEpa::Storage>();
    KxCollisionEpa epa;
    explicit Stage(float tolerance = 0.001f) : epa(tolerance) { epa.useStorage(*storage); }
    bool init(CloudPair& pair, const Simplex& s) { return epa.buildInitialPolytope<CloudPair, &cloudSupport>(pair, s); }
    bool solve(CloudPair& pair, const Simplex& s, KxContactInfo* a, KxContactInfo* b)
    {
        return epa.solve<CloudPair, &cloudSupport>(pair, s, a, b);
    }
};

Simplex simplexOf(std::initializer_list<KxVector3> points)
{
    Simplex s;
    for (const KxVector3& p : points) {
        s.w[s.count] = s.a[s.count] = p;
        s.b[s.count] = KxVector3::ZERO;
        ++s.count;
    }
    return s;
}

// An octahedron-like cloud around the origin.
CloudPair ball(float r)
{
    CloudPair pair;
    for (int i = 0; i < 3; ++i) {
        KxVector3 e = KxVector3::AXES[i] * r;
        pair.points.push_back(e);
        pair.points.push_back(-e);
    }
    return pair;
}

} // namespace

TEST(EpaStage, SegmentSimplexSeedsItsFirstDirectionOffTheLeastAlignedAxis)
{
    struct Case {
        const char* name;
        KxVector3 p0, p1;
        int axis; // the axis e of t1 = u x e
    };
    const Case cases[] = {
        {"along x: y and z tie, z wins", {-1, 0, 0}, {1, 0, 0}, 2},
        {"along y: x and z tie, z wins", {0, -1, 0}, {0, 1, 0}, 2},
        {"along z: y chosen", {0, 0, -1}, {0, 0, 1}, 1},
        {"x smallest", {0, -1, -0.5f}, {0.1f, 1, 0.5f}, 0},
        {"y smallest", {-1, 0, -0.5f}, {1, 0.1f, 0.5f}, 1},
    };
    for (const Case& c : cases) {
        CloudPair pair = ball(2);
        Stage stage;
        stage.init(pair, simplexOf({c.p0, c.p1}));
        ASSERT_GE(pair.asked.size(), 3u) << c.name;
        const KxVector3 u = (c.p1 - c.p0).getNormalized();
        const KxVector3 t1 = u.cross(KxVector3::AXES[c.axis]);
        EXPECT_TRUE(vectorNear(pair.asked[0], t1, 1e-6f)) << c.name;
        // The next two are turned by 120 degrees about u.
        for (int k = 1; k < 3; ++k) {
            EXPECT_NEAR(pair.asked[k].dot(u), 0.0f, 1e-5f) << c.name;
            EXPECT_NEAR(pair.asked[k].dot(pair.asked[k - 1]), -0.5f * t1.lengthSq(), 1e-5f) << c.name;
        }
    }
    // Along x exactly: t1 = (0, -1, 0).
    CloudPair pair = ball(2);
    Stage stage;
    stage.init(pair, simplexOf({{-1, 0, 0}, {1, 0, 0}}));
    EXPECT_TRUE(vectorNear(pair.asked[0], {0, -1, 0}, 0.0f));
}

TEST(EpaStage, FirstPolytopeTakesTheSegmentEndThatEnclosesTheOrigin)
{
    // The three supports lie in the plane x = 0.5 (a cloud of one ring);
    // the tetrahedron with P0 (x = 1) misses the origin, the one with P1
    // (x = -1) holds it.
    CloudPair pair;
    for (int i = 0; i < 12; ++i) {
        const float a = float(i) * 0.5235988f;
        pair.points.push_back({0.5f, 2 * std::cos(a), 2 * std::sin(a)});
    }
    const KxVector3 p0{1, 0, 0}, p1{-1, 0, 0};
    Stage stage;
    ASSERT_TRUE(stage.init(pair, simplexOf({p0, p1})));
    EXPECT_TRUE(vectorNear(stage.epa.w[3], p1));
    EXPECT_EQ(stage.epa.vertexCount, 4u);
    EXPECT_EQ(stage.epa.activeCount, 4u);
    // Faces (0 1 2), (0 3 1), (0 2 3), (1 3 2), linked along shared edges.
    for (uint32_t f = 0; f < 4; ++f) {
        const KxCollisionEpa::Face* face = stage.epa.active[f];
        for (uint32_t e = 0; e < 3; ++e) {
            EXPECT_EQ(face->vertex[e], KxCollisionEpa::kInitialFaces[f][e]);
            const KxCollisionEpa::Face* other = face->neighbour[e];
            ASSERT_NE(other, nullptr);
            EXPECT_EQ(other->neighbour[face->edgeLink[e]], face);
            EXPECT_EQ(other->vertex[face->edgeLink[e]], face->vertex[(e + 1) % 3]);
        }
    }
}

TEST(EpaStage, TriangleThroughTheOriginAsksAlongTheReversedNormal)
{
    struct Case {
        const char* name;
        std::initializer_list<KxVector3> triangle;
        KxVector3 asked;
    };
    // (1,0,0) x (0,1,0) gives +z: reversed when n . P0 >= 0.
    const Case cases[] = {
        {"plane through the origin", {{-1, -1, 0}, {2, -1, 0}, {-1, 2, 0}}, {0, 0, -1}},
        {"origin below", {{-1, -1, 1}, {2, -1, 1}, {-1, 2, 1}}, {0, 0, -1}},
        {"origin above", {{-1, -1, -1}, {2, -1, -1}, {-1, 2, -1}}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        CloudPair pair = ball(3);
        Stage stage;
        stage.init(pair, simplexOf(c.triangle));
        ASSERT_FALSE(pair.asked.empty()) << c.name;
        EXPECT_TRUE(vectorNear(pair.asked[0], c.asked)) << c.name;
    }
}

TEST(EpaStage, FailingSimplicesLeaveTheRecordsAlone)
{
    struct Case {
        const char* name;
        Simplex simplex;
    };
    const Case cases[] = {
        {"empty", simplexOf({})},
        {"one point", simplexOf({{0.01f, 0, 0}})},
        {"tetrahedron beside the origin", simplexOf({{5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {5, 0, 1}})},
        {"flat tetrahedron", simplexOf({{1, 0, 0}, {0, 1, 0}, {-1, -1, 0}, {2, 2, 0}})},
    };
    for (const Case& c : cases) {
        CloudPair pair = ball(1);
        Stage stage;
        KxContactInfo a, b;
        EXPECT_FALSE(stage.solve(pair, c.simplex, &a, &b)) << c.name;
        EXPECT_EQ(a.depth, FLT_MAX) << c.name;
        EXPECT_FALSE(a.hit || b.hit) << c.name;
    }
}

TEST(EpaStage, ARepeatedSupportConvergesWhenTheDistanceTestWouldNot)
{
    // A tolerance no face can meet; every support answers the same point, so
    // the second pass repeats the first and ends the run.
    CloudPair pair;
    const KxVector3 apex{0, 0, 4};
    pair.fixed = &apex;
    Stage stage(-1e30f);
    KxContactInfo a, b;
    const Simplex s = simplexOf({{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}});
    ASSERT_TRUE(stage.solve(pair, s, &a, &b));
    EXPECT_EQ(pair.asked.size(), 2u);
    EXPECT_EQ(stage.epa.vertexCount, 5u);
    EXPECT_TRUE(a.hit && b.hit);
}

TEST(EpaStage, ZeroOffsetFaceIsExpandedAlongItsStoredNormal)
{
    Stage stage;
    // A tetrahedron with the origin on no face; then a face through the
    // origin made by hand is the closest one.
    KxCollisionEpa& epa = stage.epa;
    for (const KxVector3& p : {KxVector3{-1, -1, 0}, KxVector3{2, -1, 0}, KxVector3{-1, 2, 0}})
        epa.addVertex(p, p, {});
    KxCollisionEpa::Face* face = epa.makeFace(0, 1, 2);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->offset, 0.0f);
    EXPECT_FALSE(face->originBehind);
    EXPECT_EQ(epa.findClosestFace(), 0u);
    // The direction the stage uses: the stored normal (+z).
    const KxVector3 d = face->offset > 0.0f ? -face->normal : face->normal;
    EXPECT_TRUE(vectorNear(d, {0, 0, 1}));
}

// ---- Boxes and spheres with known answers ----
//
// The margin enlarges the Minkowski difference the polytope grows in, but
// the contact points come from the shapes' own support points: the reported
// distance is the shapes' own, without margin. Overlapping: A's normal is
// (pA - pB) / len, B's the opposite, both distances -len. Within the margin
// only, the normal still points from A towards B and the distance is +len.

TEST(EpaStage, BoxesAndSpheresAgainstAnalyticAnswers)
{
    const auto boxAt = [](KxVector3 c, KxVector3 e) {
        KxMatrix44 m;
        m.setRow(3, {c, 1.0f});
        return std::make_unique<KxGeomOBB>(m, e);
    };
    struct Case {
        const char* name;
        std::unique_ptr<KxGeomConvex> a, b;
        float distance;
        KxVector3 normalA;
    };
    Case cases[] = {
        {"boxes overlap on x", boxAt({0, 0, 0}, {1, 1, 1}), boxAt({1.7f, 0.2f, -0.1f}, {1, 1, 1}), -0.3f, {1, 0, 0}},
        {"boxes overlap on y", boxAt({0, 0, 0}, {2, 1, 2}), boxAt({0.3f, -1.8f, 0}, {1, 1, 1}), -0.2f, {0, -1, 0}},
        {"spheres overlap",
         std::make_unique<KxGeomSphere>(KxVector3{0, 0, 0}, 1.0f),
         std::make_unique<KxGeomSphere>(KxVector3{0, 1.5f, 0}, 1.0f),
         -0.5f,
         {0, 1, 0}},
        {"sphere in a box face",
         boxAt({0, 0, 0}, {1, 1, 1}),
         std::make_unique<KxGeomSphere>(KxVector3{0.13f, -0.21f, 1.6f}, 1.0f),
         -0.4f,
         {0, 0, 1}},
    };
    for (Case& c : cases) {
        KxCollisionGjk gjk;
        KxContactInfo a, b;
        ASSERT_TRUE(gjk.contactConvex(*c.a, *c.b, &a, &b)) << c.name;
        EXPECT_NEAR(a.depth, c.distance, 0.01f) << c.name;
        EXPECT_EQ(b.depth, a.depth) << c.name;
        EXPECT_TRUE(vectorNear(a.normal, c.normalA, 0.03f)) << c.name;
        EXPECT_TRUE(vectorNear(b.normal, -a.normal, 1e-6f)) << c.name;
        EXPECT_NEAR((a.point - b.point).length(), -a.depth, 1e-4f) << c.name;
        if (a.depth < 0.0f) {
            EXPECT_TRUE(vectorNear(a.normal, (a.point - b.point).getNormalized(), 1e-3f)) << c.name;
        }
        EXPECT_TRUE(a.hit && b.hit) << c.name;
        EXPECT_EQ(a.travelled, 0.0f);
    }
}

// ---- libccd ----

namespace {

struct CcdBox {
    KxVector3 centre;
    KxVector3 axis[3];
    KxVector3 extent;
};
struct CcdSphere {
    KxVector3 centre;
    float r;
};

void boxSupport(const void* obj, const ccd_vec3_t* dir, ccd_vec3_t* out)
{
    const auto* box = static_cast<const CcdBox*>(obj);
    const KxVector3 d{float(dir->v[0]), float(dir->v[1]), float(dir->v[2])};
    KxVector3 p = box->centre;
    const float e[3] = {box->extent.x, box->extent.y, box->extent.z};
    for (int i = 0; i < 3; ++i)
        p += box->axis[i] * (d.dot(box->axis[i]) > 0 ? e[i] : -e[i]);
    ccdVec3Set(out, p.x, p.y, p.z);
}

void sphereSupport(const void* obj, const ccd_vec3_t* dir, ccd_vec3_t* out)
{
    const auto* s = static_cast<const CcdSphere*>(obj);
    const double len = std::sqrt(ccdVec3Len2(dir));
    ccdVec3Set(out, s->centre.x + s->r * dir->v[0] / len, s->centre.y + s->r * dir->v[1] / len,
               s->centre.z + s->r * dir->v[2] / len);
}

void boxCentre(const void* obj, ccd_vec3_t* c)
{
    const auto* box = static_cast<const CcdBox*>(obj);
    ccdVec3Set(c, box->centre.x, box->centre.y, box->centre.z);
}

void sphereCentre(const void* obj, ccd_vec3_t* c)
{
    const auto* s = static_cast<const CcdSphere*>(obj);
    ccdVec3Set(c, s->centre.x, s->centre.y, s->centre.z);
}

CcdBox randomBox(std::mt19937& rng, float spread)
{
    std::uniform_real_distribution<float> pos(-spread, spread), ext(0.3f, 1.5f), ang(-3.14159f, 3.14159f);
    KxMatrix44 m;
    m.setEulerTranslation({ang(rng), ang(rng), ang(rng)}, {pos(rng), pos(rng), pos(rng)});
    CcdBox box;
    box.centre = {m.m[3][0], m.m[3][1], m.m[3][2]};
    for (int i = 0; i < 3; ++i)
        box.axis[i] = {m.m[i][0], m.m[i][1], m.m[i][2]};
    box.extent = {ext(rng), ext(rng), ext(rng)};
    return box;
}

KxGeomOBB geomOf(const CcdBox& box)
{
    KxMatrix44 m;
    for (int i = 0; i < 3; ++i)
        m.setRow(i, {box.axis[i], 0.0f});
    m.setRow(3, {box.centre, 1.0f});
    return KxGeomOBB(m, box.extent);
}

// Exact penetration of two boxes: the least overlap over the 15 separating
// axes. Of a sphere and a box: from the centre's closest box point.
float boxBoxDepth(const CcdBox& a, const CcdBox& b)
{
    std::vector<KxVector3> axes;
    for (int i = 0; i < 3; ++i) {
        axes.push_back(a.axis[i]);
        axes.push_back(b.axis[i]);
        for (int j = 0; j < 3; ++j) {
            const KxVector3 c = a.axis[i].cross(b.axis[j]);
            if (c.lengthSq() > 1e-6f)
                axes.push_back(c.getNormalized());
        }
    }
    float best = FLT_MAX;
    for (const KxVector3& axis : axes) {
        const float ea[3] = {a.extent.x, a.extent.y, a.extent.z}, eb[3] = {b.extent.x, b.extent.y, b.extent.z};
        float ra = 0, rb = 0;
        for (int i = 0; i < 3; ++i) {
            ra += ea[i] * std::fabs(axis.dot(a.axis[i]));
            rb += eb[i] * std::fabs(axis.dot(b.axis[i]));
        }
        best = std::min(best, ra + rb - std::fabs(axis.dot(b.centre - a.centre)));
    }
    return best;
}

float sphereBoxDepth(const CcdBox& box, const CcdSphere& s)
{
    const KxVector3 rel = s.centre - box.centre;
    const float e[3] = {box.extent.x, box.extent.y, box.extent.z};
    float local[3], clamped[3];
    bool inside = true;
    float faceDistance = FLT_MAX;
    for (int i = 0; i < 3; ++i) {
        local[i] = rel.dot(box.axis[i]);
        clamped[i] = std::clamp(local[i], -e[i], e[i]);
        inside = inside && clamped[i] == local[i];
        faceDistance = std::min(faceDistance, e[i] - std::fabs(local[i]));
    }
    if (inside)
        return s.r + faceDistance;
    const float dx = local[0] - clamped[0], dy = local[1] - clamped[1], dz = local[2] - clamped[2];
    return s.r - std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

// libccd's answer is checked too, but it is not always the least depth:
// the exact depths decide, and libccd must agree on most pairs.
TEST(EpaStage, DepthAndNormalAgreeWithExactAnswersAndLibccdOnRandomOverlaps)
{
    std::mt19937 rng(17);
    ccd_t ccd;
    CCD_INIT(&ccd);
    ccd.max_iterations = 200;
    ccd.epa_tolerance = 1e-5;
    int compared[2] = {0, 0}, ccdAgrees[2] = {0, 0}, missed = 0;
    for (int round = 0; round < 400; ++round) {
        const bool withSphere = round % 2;
        const CcdBox a = randomBox(rng, 0.8f);
        CcdBox b = randomBox(rng, 0.8f);
        CcdSphere s{b.centre, b.extent.x};
        ccd.support1 = boxSupport;
        ccd.center1 = boxCentre;
        ccd.support2 = withSphere ? sphereSupport : boxSupport;
        ccd.center2 = withSphere ? sphereCentre : boxCentre;
        const void* other = withSphere ? static_cast<const void*>(&s) : &b;
        ccd_real_t depth;
        ccd_vec3_t dir, pos;
        if (ccdGJKPenetration(&a, other, &ccd, &depth, &dir, &pos) != 0 || depth < 0.02)
            continue;
        const KxGeomOBB geomA = geomOf(a);
        const KxGeomOBB geomB = geomOf(b);
        const KxGeomSphere geomS(s.centre, s.r);
        const KxGeomConvex& partner = withSphere ? static_cast<const KxGeomConvex&>(geomS) : geomB;
        KxCollisionGjk gjk;
        KxContactInfo infoA, infoB;
        if (!gjk.contactConvex(geomA, partner, &infoA, &infoB)) {
            // A simplex whose plane passes through the origin with the
            // supports off both sides of its ring spans no first polytope.
            ++missed;
            continue;
        }
        ++compared[withSphere];
        const float exact = withSphere ? sphereBoxDepth(a, s) : boxBoxDepth(a, b);
        EXPECT_NEAR(-infoA.depth, exact, withSphere ? 0.01f : 1e-4f) << round;
        // Moving B along A's normal by the depth separates the two.
        const KxVector3 push = infoA.normal * -infoA.depth;
        CcdBox movedB = b;
        movedB.centre += push * 1.001f;
        CcdSphere movedS{s.centre + push * 1.001f, s.r};
        const float after = withSphere ? sphereBoxDepth(a, movedS) : boxBoxDepth(a, movedB);
        EXPECT_LE(after, withSphere ? 0.01f : 1e-3f) << round;
        const KxVector3 ccdDir{float(dir.v[0]), float(dir.v[1]), float(dir.v[2])};
        if (std::fabs(-infoA.depth - float(depth)) < 0.01f && infoA.normal.dot(ccdDir) > 0.99f)
            ++ccdAgrees[withSphere];
    }
    for (int k = 0; k < 2; ++k) {
        EXPECT_GT(compared[k], 50) << k;
        EXPECT_GE(ccdAgrees[k] * 10, compared[k] * 9) << k << ": libccd agrees on " << ccdAgrees[k];
    }
    EXPECT_LE(missed * 50, compared[0] + compared[1]) << missed << " pairs without a first polytope";
}

TEST(EpaStage, RandomPointCloudsNeverOverrunAnArray)
{
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int solved = 0;
    for (int round = 0; round < 300; ++round) {
        CloudPair pair;
        const int n = 4 + round % 200;
        for (int i = 0; i < n; ++i) {
            KxVector3 p{unit(rng), unit(rng), unit(rng)};
            if (round % 3 == 0)
                p = p.getNormalized(); // points on a sphere: many faces
            pair.points.push_back(p * 2.0f);
        }
        Stage stage(round % 5 == 0 ? -1.0f : 0.0001f);
        const Simplex s =
            simplexOf({{0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}});
        KxContactInfo a, b;
        if (stage.solve(pair, s, &a, &b)) {
            ++solved;
            EXPECT_TRUE(std::isfinite(a.depth)) << round;
        }
        EXPECT_LE(stage.epa.vertexCount, KxCollisionEpa::kMaxVertices);
        EXPECT_LE(stage.epa.facesTaken, KxCollisionEpa::kMaxFaces);
        EXPECT_LE(stage.epa.activeCount, KxCollisionEpa::kMaxFaces);
        EXPECT_LE(stage.epa.spareCount, KxCollisionEpa::kMaxFaces);
        EXPECT_LE(stage.epa.horizonCount, KxCollisionEpa::kMaxHorizon);
    }
    EXPECT_GT(solved, 200);
}
