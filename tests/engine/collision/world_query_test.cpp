#include <gtest/gtest.h>

#include <cfloat>
#include <random>
#include <vector>

#include "collision_fixture.h"
#include "engine/collision/cast_info.h"
#include "engine/collision/collision_height_field.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/height_field_set.h"
#include "engine/collision/query_callbacks.h"
#include "engine/collision/sbc_info.h"
#include "engine/math/collision/triangle_point.h"
#include "world_fixture.h"

namespace {

using namespace world_fixture;
using Param = sCollision::Param;
using TriangleInfo = sCollision::TriangleInfo;

class WorldQuery : public CollisionWorld {
protected:
    // A fresh world for the next case of a table.
    void restart()
    {
        TearDown();
        SetUp();
    }
};

KxLineSegment randomSegment(std::mt19937& rng, float extentX, float maxLength)
{
    std::uniform_real_distribution<float> x(-5.0f, extentX), yz(-5.0f, 25.0f), unit(-1.0f, 1.0f),
        length(0.5f, maxLength);
    const KxVector3 a(x(rng), yz(rng), yz(rng));
    const KxVector3 d = KxVector3(unit(rng), unit(rng), unit(rng)).getNormalized() * length(rng);
    return {a, a + d};
}

// The nearest hit equals the brute-force nearest accepted triangle, for
// every partition kind, placed and unplaced bodies and both sidednesses.
TEST_F(WorldQuery, FindLineSegmentEqualsBruteForce)
{
    struct Desc {
        const char* name;
        Partition kind;
        bool moved;
        bool twoSided;
    };
    const Desc cases[] = {
        {"four-wide", kFourWide, false, false}, {"two-child", kTwoChild, false, false},
        {"grid", kGrid, false, false},          {"four-wide moved", kFourWide, true, false},
        {"grid moved", kGrid, true, true},      {"two-child two-sided", kTwoChild, false, true},
    };
    for (const Desc& c : cases) {
        restart();
        const Mesh mesh = randomMesh(7, 3, 150);
        const uint32_t handle = addBody(*mSystem, mesh, c.kind);
        if (c.moved) {
            const KxMatrix44 m = placement(30.0f, {4, 1, -2});
            ASSERT_TRUE(mSystem->moveSbcNow(handle, &m, false));
        }
        const KxMatrix44 inverse = bodyInverse(*mSystem, handle);
        const KxMatrix44 matrix = bodyMatrix(*mSystem, handle);
        std::mt19937 rng(11);
        Param param;
        int hits = 0;
        for (int i = 0; i < 600; ++i) {
            const KxLineSegment s = randomSegment(rng, 75.0f, 30.0f);
            TriangleInfo result;
            const int32_t code = mSystem->findLineSegment(s, c.twoSided, &result, param);
            const FindHit brute = bruteFind(mesh, through(inverse, s), c.twoSided);
            ASSERT_EQ(code != 0, brute.hit) << c.name << " segment " << i;
            if (!brute.hit)
                continue;
            ++hits;
            EXPECT_NEAR(result.mRate, brute.t, 1e-5f) << c.name << " " << i;
            const KxVector3 world = matrix.transformPoint(brute.p);
            EXPECT_NEAR(result.mPos.x, world.x, 1e-3f) << c.name << " " << i;
            EXPECT_NEAR(result.mPos.y, world.y, 1e-3f) << c.name << " " << i;
            EXPECT_NEAR(result.mPos.z, world.z, 1e-3f) << c.name << " " << i;
            EXPECT_EQ(result.mSbcNo, int32_t(handle));
            EXPECT_EQ(result.mPartsNo, int32_t(brute.part)) << c.name << " " << i;
            EXPECT_EQ(result.mQuadNo, int32_t(brute.pair)) << c.name << " " << i;
            // The plane passes through the contact in the world.
            const KxVector3 n(result.mPlane.x, result.mPlane.y, result.mPlane.z);
            EXPECT_NEAR(n.length(), 1.0f, 1e-4f);
            EXPECT_NEAR(n.dot(world) + result.mPlane.w, 0.0f, 1e-3f);
        }
        EXPECT_GT(hits, 40) << c.name;
    }
}

// The vertical ray finds the nearest triangle below (or above) the point
// whose face looks at it: brute force over the mesh in the body's frame.
TEST_F(WorldQuery, FindRayYEqualsBruteForce)
{
    for (const bool moved : {false, true}) {
        restart();
        const Mesh mesh = randomMesh(3, 2, 150);
        const uint32_t handle = addBody(*mSystem, mesh, kFourWide);
        if (moved) {
            const KxMatrix44 m = placement(20.0f, {3, -2, 1});
            ASSERT_TRUE(mSystem->moveSbcNow(handle, &m, true));
        }
        const KxMatrix44 inverse = bodyInverse(*mSystem, handle);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> x(-5.0f, 50.0f), yz(-5.0f, 25.0f);
        Param param;
        int hits = 0;
        for (int i = 0; i < 400; ++i) {
            const float h = i % 2 ? -50.0f : 50.0f;
            const KxVector4 ray(x(rng), yz(rng), yz(rng), h);
            TriangleInfo result;
            const int32_t code = mSystem->findRayY(ray, &result, param);
            // Brute force: the ray as a long segment in the body's frame,
            // faces looking at it only, no inside tolerance.
            const KxVector3 from = inverse.transformPoint({ray.x, ray.y, ray.z});
            const KxVector3 dir = inverse.transformVector({0, h, 0});
            float best = FLT_MAX;
            for (const auto& part : mesh)
                for (const MeshPair& pair : part)
                    for (const MeshTriangle& t : pair.triangles) {
                        const KxVector3 n = static_mesh::faceNormal(t);
                        const float q = n.dot(dir);
                        if (q > 0.0f || std::fabs(q) < 1e-5f)
                            continue;
                        const float s = -(n.dot(from) - n.dot(t.p[0])) / q;
                        if (s >= 0.0f && s <= best && KxCollision::triangleRegion(corners(t), from + dir * s) == 0)
                            best = s;
                    }
            ASSERT_EQ(code != 0, best < FLT_MAX) << moved << " ray " << i;
            if (code) {
                ++hits;
                EXPECT_NEAR(result.mRate, best, 1e-4f) << moved << " ray " << i;
                EXPECT_NEAR(result.mPos.x, ray.x, 1e-3f);
                EXPECT_NEAR(result.mPos.z, ray.z, 1e-3f);
                EXPECT_NEAR(result.mPos.y, ray.y + best * h, 1e-2f);
            }
        }
        EXPECT_GT(hits, 30) << moved;
    }
}

// Whether the check segment meets the mesh: pairs through their plane
// and first triangle's normal (no tolerance), single triangles from the
// front within the scaled edge tolerance.
bool bruteCheck(const Mesh& mesh, const KxLineSegment& s)
{
    const KxVector3 e = s.p1 - s.p0;
    for (const auto& part : mesh) {
        for (const MeshPair& pair : part) {
            const auto& tris = pair.triangles;
            const KxVector3 n = static_mesh::faceNormal(tris[0]);
            if (tris.size() == 2) {
                const float along = n.dot(e) / e.length();
                if (along > 0.0f || std::fabs(along) < 0.0001f)
                    continue;
                const float t = -n.dot(s.p0 - tris[0].p[0]) / n.dot(e);
                const KxVector3 x = s.p0 + e * t;
                if (t >= 0.0f && t <= 1.0f &&
                    (KxCollision::triangleRegion(corners(tris[0]), x) == 0 ||
                     KxCollision::triangleRegion(corners(tris[1]), x) == 0))
                    return true;
                continue;
            }
            const float k = n.dot(e);
            if (n.dot(e.getNormalized()) > 0.0f || std::fabs(k) < 0.00001f)
                continue;
            const float t = -(n.dot(s.p0) - n.dot(tris[0].p[0])) / k;
            if (t < 0.0f || t > 1.0f)
                continue;
            const KxVector3 x = s.p0 + e.getNormalized() * (t * e.length());
            bool inside = true;
            for (int i = 0; i < 3; ++i)
                inside = inside && n.dot((tris[0].p[i] - x).cross(tris[0].p[(i + 1) % 3] - x)) >= -0.01f;
            if (inside)
                return true;
        }
    }
    return false;
}

// Notification counter for the check queries.
class HitCounter : public KxObject {
public:
    bool onHit(sCollision::SbcInfo* hit, uint32_t user)
    {
        ++count;
        lastSbc = hit->mSbcNo;
        lastUser = user;
        return true;
    }
    int count = 0;
    int32_t lastSbc = -2;
    uint32_t lastUser = 0;
};

// Check queries agree with brute-force overlap of the shape with any
// triangle, and notify exactly once per hit.
TEST_F(WorldQuery, CheckQueriesAgreeWithBruteForceOverlap)
{
    const Mesh mesh = randomMesh(21, 2, 150);
    const uint32_t still = addBody(*mSystem, mesh, kTwoChild);
    const Mesh other = randomMesh(22, 1, 30, 15.0f);
    const uint32_t moved = addBody(*mSystem, other, kGrid);
    const KxMatrix44 m = placement(-40.0f, {0, 30, 0});
    ASSERT_TRUE(mSystem->moveSbcNow(moved, &m, false));
    const KxMatrix44 inverse = bodyInverse(*mSystem, moved);
    (void)still;

    HitCounter counter;
    Param param;
    param.setHitCallback(&counter, static_cast<Param::HitFunc>(&HitCounter::onHit), 9);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> x(-5.0f, 50.0f), y(-5.0f, 50.0f), z(-5.0f, 25.0f), r(0.1f, 2.0f);
    const auto anyTriangle = [&](auto overlaps) {
        for (const auto& part : mesh)
            for (const MeshPair& pair : part)
                for (const MeshTriangle& t : pair.triangles)
                    if (overlaps(corners(t), false))
                        return true;
        for (const auto& part : other)
            for (const MeshPair& pair : part)
                for (const MeshTriangle& t : pair.triangles)
                    if (overlaps(corners(t), true))
                        return true;
        return false;
    };
    EXPECT_EQ(counter.lastUser, 0u);
    int hits[3] = {};
    for (int i = 0; i < 300; ++i) {
        const KxVector3 a(x(rng), y(rng), z(rng));
        const KxVector3 b = a + KxVector3(r(rng), -r(rng), r(rng)) * 2.0f;
        const float radius = r(rng);

        const KxSphere sphere{a.x, a.y, a.z, radius};
        const bool sphereExpected = anyTriangle([&](const KxTriangle& t, bool local) {
            const KxVector3 c = local ? inverse.transformPoint(a) : a;
            return KxCollision::testTriangleSphere(t, {c.x, c.y, c.z, radius});
        });
        counter.count = 0;
        EXPECT_EQ(mSystem->checkSphere(sphere, param), sphereExpected) << i;
        EXPECT_EQ(counter.count, sphereExpected ? 1 : 0);
        hits[0] += sphereExpected;

        const KxCapsule capsule{a, b, radius};
        const bool capsuleExpected = anyTriangle([&](const KxTriangle& t, bool local) {
            const KxCapsule c =
                local ? KxCapsule{inverse.transformPoint(a), inverse.transformPoint(b), radius} : capsule;
            return KxCollision::testTriangleCapsule(t, c);
        });
        counter.count = 0;
        EXPECT_EQ(mSystem->checkCapsule(capsule, param), capsuleExpected) << i;
        EXPECT_EQ(counter.count, capsuleExpected ? 1 : 0);
        hits[1] += capsuleExpected;

        const KxLineSegment s{a, b};
        const bool segmentExpected = bruteCheck(mesh, s) || bruteCheck(other, through(inverse, s));
        counter.count = 0;
        const bool found = mSystem->checkLineSegment(s, param);
        EXPECT_EQ(found, segmentExpected) << i;
        EXPECT_EQ(counter.count, found ? 1 : 0);
        hits[2] += found;
    }
    EXPECT_GT(hits[0], 10);
    EXPECT_GT(hits[1], 10);
    EXPECT_GT(hits[2], 5);
    EXPECT_EQ(counter.lastUser, 9u);
}

// One flat square of two triangles at y = 0 facing up, and a single
// triangle above it, for the rule cases.
Mesh ruleMesh()
{
    Mesh mesh(1);
    MeshPair floor;
    floor.triangles.push_back({{{0, 0, 0}, {0, 0, 4}, {4, 0, 4}}, 0});
    floor.triangles.push_back({{{0, 0, 0}, {4, 0, 4}, {4, 0, 0}}, 0});
    mesh[0].push_back(floor);
    MeshPair single;
    single.triangles.push_back({{{10, 2, 0}, {10, 2, 4}, {14, 2, 0}}, 1});
    mesh[0].push_back(single);
    return mesh;
}

TEST_F(WorldQuery, SegmentRulesForBackfacesEdgesAndParallelPairs)
{
    addBody(*mSystem, ruleMesh(), kFourWide);
    Param param;
    struct Desc {
        const char* name;
        KxLineSegment segment;
        bool twoSided;
        bool check;
        bool find;
    };
    const Desc cases[] = {
        {"down onto the floor", {{2, 5, 2}, {2, -5, 2}}, false, true, true},
        {"up through the floor from behind", {{2, -5, 2}, {2, 5, 2}}, false, false, false},
        {"up through the floor, two-sided find", {{2, -5, 2}, {2, 5, 2}}, true, false, true},
        {"starting on the floor", {{2, 0, 2}, {2, -5, 2}}, false, true, true},
        {"ending on the floor", {{2, 5, 2}, {2, 0, 2}}, false, true, true},
        {"in the floor's plane", {{-1, 0, 2}, {5, 0, 2}}, true, false, false},
        {"down onto the single triangle", {{11, 5, 1}, {11, -5, 1}}, false, true, true},
        // Edge products scale with the edge's length (4): 0.02 outside
        // gives -0.08, within the finds' -0.1 but not the check's -0.01.
        {"0.02 outside the single triangle", {{9.98f, 5, 1}, {9.98f, -5, 1}}, false, false, true},
        {"0.03 outside the single triangle", {{9.97f, 5, 1}, {9.97f, -5, 1}}, false, false, false},
        {"0.002 outside, within the check's tolerance", {{9.998f, 5, 1}, {9.998f, -5, 1}}, false, true, true},
        {"0.05 outside the pair", {{4.05f, 5, 2}, {4.05f, -5, 2}}, false, false, false},
        {"zero length", {{2, 0, 2}, {2, 0, 2}}, true, false, false},
    };
    for (const Desc& c : cases) {
        EXPECT_EQ(mSystem->checkLineSegment(c.segment, param), c.check) << c.name;
        TriangleInfo result;
        EXPECT_EQ(mSystem->findLineSegment(c.segment, c.twoSided, &result, param) != 0, c.find) << c.name;
    }
}

// Parallel segments hit single triangles only through the edge variants.
TEST_F(WorldQuery, ParallelSegmentsHitSingleTrianglesOnlyWithEdgeHits)
{
    addBody(*mSystem, ruleMesh(), kFourWide);
    Param param;
    const KxLineSegment along{{9, 2.0005f, 1}, {15, 2.0005f, 1}};
    TriangleInfo result;
    EXPECT_EQ(mSystem->findLineSegment(along, true, &result, param), 0);
    param.mbParallelEdgeHits = true;
    ASSERT_NE(mSystem->findLineSegment(along, true, &result, param), 0);
    // The first edge crossed: x = 10 at a sixth of the way.
    EXPECT_NEAR(result.mRate, 1.0f / 6.0f, 1e-3f);
    EXPECT_NEAR(result.mPos.x, 10.0f, 1e-2f);
}

// Result codes: forced classes from the attribute in mask order, else the
// surface class of the world normal.
TEST_F(WorldQuery, ResultCodesFollowForceMasksThenSurfaceClass)
{
    addBody(*mSystem, ruleMesh(), kFourWide);
    mSystem->setFloorAngle(45.0f);
    mSystem->setWallAngle(60.0f);
    mSystem->setCeilingAngle(60.0f);
    Param param;
    const KxLineSegment down{{2, 5, 2}, {2, -5, 2}};
    const KxLineSegment up{{2, -5, 2}, {2, 5, 2}};
    struct Desc {
        const char* name;
        uint32_t floor, steep, wall;
        const KxLineSegment* segment;
        int32_t code;
    };
    // The floor pair carries attribute record 0, word 0 = 1.
    const Desc cases[] = {
        {"no mask: floor", 0, 0x80000000, 0, &down, int32_t(sCollision::SURFACE_FLOOR)},
        {"first mask", 1, 1, 1, &down, int32_t(sCollision::FORCED_FLOOR)},
        {"second mask", 0, 1, 1, &down, int32_t(sCollision::FORCED_STEEP)},
        {"third mask", 0, 0, 1, &down, int32_t(sCollision::FORCED_WALL)},
        {"other bits only", 2, 4, 8, &down, int32_t(sCollision::SURFACE_FLOOR)},
    };
    for (const Desc& c : cases) {
        mSystem->mForceFloorMask = c.floor;
        mSystem->mForceSteepMask = c.steep;
        mSystem->mForceWallMask = c.wall;
        TriangleInfo result;
        EXPECT_EQ(mSystem->findLineSegment(*c.segment, false, &result, param), c.code) << c.name;
    }
    // Seen from below through a two-sided find, the plane still faces up.
    mSystem->mForceSteepMask = 0;
    TriangleInfo result;
    EXPECT_EQ(mSystem->findLineSegment(up, true, &result, param), int32_t(sCollision::SURFACE_FLOOR));
    EXPECT_NEAR(result.mDir.y, -1.0f, 1e-6f);
    EXPECT_EQ(mSystem->findLineSegment(up, false, nullptr, param), 0);
}

// Of two equal contacts the later one wins: moved bodies are walked after
// bodies that never moved.
TEST_F(WorldQuery, LaterCandidateWinsATie)
{
    const uint32_t first = addBody(*mSystem, ruleMesh(), kFourWide);
    const uint32_t second = addBody(*mSystem, ruleMesh(), kFourWide);
    const KxMatrix44 identity;
    ASSERT_TRUE(mSystem->moveSbcNow(second, &identity, true));
    Param param;
    TriangleInfo result;
    ASSERT_NE(mSystem->findLineSegment({{2, 5, 2}, {2, -5, 2}}, false, &result, param), 0);
    EXPECT_EQ(result.mSbcNo, int32_t(second));
    mSystem->setSbcActive(second, false);
    ASSERT_NE(mSystem->findLineSegment({{2, 5, 2}, {2, -5, 2}}, false, &result, param), 0);
    EXPECT_EQ(result.mSbcNo, int32_t(first));
}

class Refuse : public KxObject {
public:
    bool onFilter(sCollision::SbcInfo* hit, uint32_t user) { return hit->mTriangleNo != int32_t(user); }
};

// The parameter's filters, each alone, against one floor.
TEST_F(WorldQuery, ParameterFiltersSelectTargets)
{
    const uint32_t handle = addBody(*mSystem, ruleMesh(), kFourWide);
    mSystem->setSbcOwner(7, handle);
    sCollision::Sbc* body = mSystem->getSbcArray().getSbc(handle);
    const KxLineSegment down{{3, 5, 1}, {3, -5, 1}};
    Refuse refuse;
    struct Desc {
        const char* name;
        void (*edit)(Param&, sCollision::Sbc*, Refuse*);
        bool hit;
    };
    const Desc cases[] = {
        {"defaults", [](Param&, sCollision::Sbc*, Refuse*) {}, true},
        {"group mask 0", [](Param& p, sCollision::Sbc*, Refuse*) { p.setFilter(0x7FFFFFFF, 0x3FFFFFFF, 0); }, false},
        {"other group", [](Param& p, sCollision::Sbc*, Refuse*) { p.setFilter(0x7FFFFFFF, 0x3FFFFFFF, 2); }, false},
        {"other type", [](Param& p, sCollision::Sbc*, Refuse*) { p.setFilter(2, 0x3FFFFFFF, 1); }, false},
        {"other attribute", [](Param& p, sCollision::Sbc*, Refuse*) { p.setFilter(0x7FFFFFFF, 2, 1); }, false},
        {"inverted other attribute",
         [](Param& p, sCollision::Sbc*, Refuse*) { p.setFilter(0x7FFFFFFF, 0x40000002, 1); }, true},
        {"ignored owner", [](Param& p, sCollision::Sbc*, Refuse*) { p.mIgnoreOwner = 7; }, false},
        {"other owner ignored", [](Param& p, sCollision::Sbc*, Refuse*) { p.mIgnoreOwner = 8; }, true},
        {"ignored body",
         [](Param& p, sCollision::Sbc* b, Refuse*) {
             p.mIgnoreKind = Param::IGNORE_SBC;
             p.mpIgnoreObject = b;
         },
         false},
        {"ignored part",
         [](Param& p, sCollision::Sbc* b, Refuse*) {
             p.mIgnoreKind = Param::IGNORE_SBC;
             p.mpIgnorePart = b->getParts(0);
         },
         false},
        {"bodies not searched", [](Param& p, sCollision::Sbc*, Refuse*) { p.mTargetFlags = 3; }, false},
        {"still targets off", [](Param& p, sCollision::Sbc*, Refuse*) { p.mTargetFlags = 5; }, false},
        {"filter refuses the first triangle only",
         [](Param& p, sCollision::Sbc*, Refuse* r) {
             p.setFilterCallback(r, static_cast<Param::FilterFunc>(&Refuse::onFilter), 0);
         },
         true},
        {"filter refuses both",
         [](Param& p, sCollision::Sbc*, Refuse* r) {
             p.setFilterCallback(r, static_cast<Param::FilterFunc>(&Refuse::onFilter), 0xFFFFFFFF);
             p.mAttributeMask = 0;
         },
         false},
    };
    for (const Desc& c : cases) {
        Param param;
        c.edit(param, body, &refuse);
        TriangleInfo result;
        EXPECT_EQ(mSystem->findLineSegment(down, false, &result, param) != 0, c.hit) << c.name;
        EXPECT_EQ(mSystem->checkLineSegment(down, param), c.hit) << c.name;
        EXPECT_EQ(mSystem->checkSphere({3, 0.5f, 1, 1}, param), c.hit) << c.name;
    }
    // Through the filter, the pair is tested as single triangles: the hit
    // is on the second one.
    Param param;
    param.setFilterCallback(&refuse, static_cast<Param::FilterFunc>(&Refuse::onFilter), 0);
    TriangleInfo result;
    ASSERT_NE(mSystem->findLineSegment(down, false, &result, param), 0);
    EXPECT_EQ(result.mTriangleNo, 1);
}

// A part moved alone is found through the parts trees, in its own frame;
// target bits pick still and moving placements.
TEST_F(WorldQuery, PartsMovedAloneAndStillBits)
{
    const uint32_t handle = addBody(*mSystem, ruleMesh(), kFourWide);
    const KxMatrix44 up = placement(0.0f, {0, 10, 0});
    ASSERT_TRUE(mSystem->moveSbcPartNow(handle, 0, &up, false));
    Param param;
    TriangleInfo result;
    ASSERT_NE(mSystem->findLineSegment({{2, 20, 2}, {2, -5, 2}}, false, &result, param), 0);
    EXPECT_NEAR(result.mPos.y, 10.0f, 1e-4f);
    EXPECT_EQ(result.mFlgMatrixValid, 1);
    // The first placement counts as still.
    param.mTargetFlags = Param::TARGET_SBC | Param::TARGET_MOVED_SBC;
    EXPECT_EQ(mSystem->findLineSegment({{2, 20, 2}, {2, -5, 2}}, false, &result, param), 0);
    const KxMatrix44 higher = placement(0.0f, {0, 12, 0});
    ASSERT_TRUE(mSystem->moveSbcPartNow(handle, 0, &higher, false));
    ASSERT_NE(mSystem->findLineSegment({{2, 20, 2}, {2, -5, 2}}, false, &result, param), 0);
    EXPECT_NEAR(result.mPos.y, 12.0f, 1e-4f);
    EXPECT_TRUE(mSystem->checkCapsule({{2, 11, 2}, {2, 13, 2}, 0.5f}, param));
    EXPECT_FALSE(mSystem->checkCapsule({{2, 9, 2}, {2, 10, 2}, 0.5f}, param));
}

// The short-segment threshold: both sides of it give the same nearest hit.
TEST_F(WorldQuery, ShortAndLongSegmentsFindTheSameHit)
{
    const Mesh mesh = randomMesh(31, 2, 150);
    addBody(*mSystem, mesh, kGrid);
    std::mt19937 rng(8);
    Param param;
    for (int i = 0; i < 200; ++i) {
        const KxLineSegment s = randomSegment(rng, 50.0f, 30.0f);
        const float lengthSq = (s.p1 - s.p0).lengthSq();
        TriangleInfo byBox, bySegment;
        mSystem->mLongSegmentSq = lengthSq * 1.01f;
        const int32_t a = mSystem->findLineSegment(s, true, &byBox, param);
        mSystem->mLongSegmentSq = lengthSq;
        const int32_t b = mSystem->findLineSegment(s, true, &bySegment, param);
        ASSERT_EQ(a, b) << i;
        if (a) {
            EXPECT_EQ(byBox.mRate, bySegment.mRate) << i;
        }
        const bool byLine = mSystem->checkLineSegment(s, param);
        mSystem->mLongSegmentSq = lengthSq * 1.01f;
        EXPECT_EQ(mSystem->checkLineSegment(s, param), byLine) << i;
    }
}

// The cached and hint forms: the cached list alone, the whole world when
// it is marked invalid, the hint tested first with the same answer.
TEST_F(WorldQuery, CachedAndHintFormsFindTheSameHit)
{
    const Mesh mesh = randomMesh(41, 2, 150);
    addBody(*mSystem, mesh, kFourWide);
    std::mt19937 rng(12);
    Param param;
    int compared = 0;
    for (int i = 0; i < 300; ++i) {
        const KxLineSegment s = randomSegment(rng, 50.0f, 30.0f);
        TriangleInfo plain;
        const int32_t code = mSystem->findLineSegment(s, false, &plain, param);
        if (!code)
            continue;
        ++compared;
        TriangleInfo hinted;
        EXPECT_EQ(mSystem->findLineSegmentHint(s, &plain, false, &hinted, param), code);
        EXPECT_EQ(hinted.mRate, plain.mRate);
        sCollision::cCandidateList list;
        list.mpHits = &plain;
        list.mHitNum = 1;
        TriangleInfo cached;
        EXPECT_EQ(mSystem->findLineSegmentCached(s, &list, false, &cached, param), code);
        EXPECT_EQ(cached.mRate, plain.mRate);
        EXPECT_EQ(cached.mQuadNo, plain.mQuadNo);
        // A list without the hit finds nothing; marked invalid, everything.
        list.mHitNum = 0;
        EXPECT_EQ(mSystem->findLineSegmentCached(s, &list, false, &cached, param), 0);
        list.mbInvalid = true;
        EXPECT_EQ(mSystem->findLineSegmentCached(s, &list, false, &cached, param), code);
    }
    EXPECT_GT(compared, 20);
}

// ---- Height fields ----

TEST_F(WorldQuery, HeightFieldCellsFlatPlanarAndTriangles)
{
    struct Desc {
        const char* name;
        FieldDesc field;
        KxLineSegment segment;
        bool hit;
        float y;
    };
    const auto flat = [](int, int) { return 2.0f; };
    const auto slope = [](int x, int) { return float(x) * 0.5f; };
    const Desc cases[] = {
        {"flat cell", {flat, true, true}, {{11, 5, 1}, {11, -5, 1}}, true, 2.0f},
        {"flat cell border", {flat, true, true}, {{12, 5, 1}, {12, -5, 1}}, true, 2.0f},
        {"flat cell from below", {flat, true, true}, {{11, -5, 1}, {11, 5, 1}}, false, 0.0f},
        {"planar slope", {slope, false, true}, {{13, 5, 1}, {13, -5, 1}}, true, 0.75f},
        {"planar slope border", {slope, false, true}, {{14, 5, 2}, {14, -5, 2}}, true, 1.0f},
        {"triangles of a slope", {slope, false, false}, {{13, 5, 1}, {13, -5, 1}}, true, 0.75f},
        {"outside the field", {flat, true, true}, {{30, 5, 1}, {30, -5, 1}}, false, 0.0f},
    };
    for (const Desc& c : cases) {
        restart();
        rCollisionHeightField* field = loadField(c.field);
        ASSERT_NE(field, nullptr) << c.name;
        ASSERT_NE(mSystem->getHeightFields().append(field), nullptr);
        field->release();
        Param param;
        EXPECT_EQ(mSystem->checkLineSegment(c.segment, param), c.hit) << c.name;
        TriangleInfo result;
        const int32_t code = mSystem->findLineSegment(c.segment, false, &result, param);
        EXPECT_EQ(code != 0, c.hit) << c.name;
        if (code) {
            EXPECT_NEAR(result.mPos.y, c.y, 1e-4f) << c.name;
            EXPECT_EQ(result.mHeightFieldNo, 0) << c.name;
        }
        TriangleInfo ray;
        const int32_t rayCode = mSystem->findRayY(
            {c.segment.p0.x, c.segment.p0.y, c.segment.p0.z, c.segment.p1.y - c.segment.p0.y}, &ray, param);
        EXPECT_EQ(rayCode != 0, c.hit) << c.name;
        if (rayCode) {
            EXPECT_NEAR(ray.mPos.y, c.y, 1e-4f) << c.name;
        }
        // Disabled entries are not searched.
        mSystem->getHeightField(0)->mbEnable = false;
        EXPECT_FALSE(mSystem->checkLineSegment(c.segment, param)) << c.name;
        EXPECT_EQ(mSystem->getHeightField(1), nullptr);
    }
}

} // namespace
