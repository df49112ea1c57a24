#include "engine/physics/static_query.h"

#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/collision/collision_system.h"
#include "engine/collision/dynamic_sbc.h"
#include "engine/math/collision/box_triangle_overlap.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_ray_y.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/physics/physics_math.h"

namespace {

using namespace nPhysics;

// One collision object of the fake static world: a transform (or none), its
// primitives and, per primitive, a hit record (dynamic-unit hits get the
// triangle sanity checks).
struct FakeObject {
    FakeObject() = default;
    // Moved whole when the world's list grows (the vectors' copy would not compile).
    FakeObject(FakeObject&&) noexcept = default;

    bool transformed = false;
    KxMatrix44 toWorld = KxMatrix44::IDENTITY;
    KxMatrix44 toObject = KxMatrix44::IDENTITY;
    KxAABB worldBounds{};
    std::vector<StaticPrimitive> primitives;
    std::vector<std::unique_ptr<sCollision::SbcInfo>> hits;
    std::vector<std::unique_ptr<KxGeometry>> shapes;
};

struct FakeWorld {
    std::vector<FakeObject> objects;
    uint32_t visited = 0;
    std::vector<const sCollision::SbcInfo*> reported;
};

bool boxesMeet(const KxAABB& a, const KxAABB& b)
{
    return a.minpos.x <= b.maxpos.x && b.minpos.x <= a.maxpos.x && a.minpos.y <= b.maxpos.y &&
           b.minpos.y <= a.maxpos.y && a.minpos.z <= b.maxpos.z && b.minpos.z <= a.maxpos.z;
}

// Walks every object whose world bounds meet the query box (the world is
// reached through the user value), the way the static traversal does. The
// callbacks rewrite the box in place for object frames, so the walk culls
// with the world box it was given.
int32_t fakeTraversal(const sCollision*, const KxGeomAABB& queryBox, StaticQueryContext& context)
{
    FakeWorld& world = *reinterpret_cast<FakeWorld*>(context.mUserValue);
    const KxAABB cullBox = queryBox.mAABB;
    int32_t result = 0;
    for (FakeObject& object : world.objects) {
        if (!boxesMeet(object.worldBounds, cullBox)) {
            continue;
        }
        ++world.visited;
        const StaticObject handle{object.transformed ? &object.toWorld : nullptr,
                                  object.transformed ? &object.toObject : nullptr};
        if (object.transformed) {
            context.mCallbacks.mpEnterTransformed(context, handle);
        } else {
            context.mCallbacks.mpEnterUntransformed(context);
        }
        for (size_t i = 0; i < object.primitives.size(); ++i) {
            result |= context.mCallbacks.mpTestPrimitive(context, *object.hits[i], handle, object.primitives[i]);
        }
    }
    return result;
}

int32_t collectHit(void* owner, sCollision::SbcInfo* hit, uintptr_t valueB, int32_t zero)
{
    FakeWorld& world = *static_cast<FakeWorld*>(owner);
    EXPECT_EQ(valueB, 22u);
    EXPECT_EQ(zero, 0);
    world.reported.push_back(hit);
    return 2;
}

sCollision::SbcInfo* addHit(FakeObject& object, bool dynamic)
{
    object.hits.push_back(std::make_unique<sCollision::SbcInfo>());
    sCollision::SbcInfo* hit = object.hits.back().get();
    // A unit that stays alive for every test.
    static const uDynamicSbc unit;
    hit->mbDynamic = dynamic;
    hit->mpDynamicSbc = dynamic ? &unit : nullptr;
    return hit;
}

void addTriangle(FakeObject& object, const KxVector3& a, const KxVector3& b, const KxVector3& c, bool dynamic)
{
    StaticPrimitive p;
    p.mVertices[0] = a;
    p.mVertices[1] = b;
    p.mVertices[2] = c;
    object.primitives.push_back(p);
    addHit(object, dynamic);
}

void addShape(FakeObject& object, std::unique_ptr<KxGeometry> shape)
{
    StaticPrimitive p;
    p.mbTriangle = false;
    p.mpGeometry = shape.get();
    object.primitives.push_back(p);
    object.shapes.push_back(std::move(shape));
    addHit(object, false);
}

// Rigid transform from a rotation and a translation, with its inverse.
void setTransform(FakeObject& object, const KxQuaternion& q, const KxVector3& t)
{
    object.transformed = true;
    object.toWorld.setQuaternion(q);
    object.toWorld.setRow(3, KxVector4(t, 1.0f));
    object.toObject = object.toWorld.getInverse();
}

// A quarter-turn rotation about an axis, entries exactly 0 and ±1, so that
// transformed boxes stay exact.
void setQuarterTurn(FakeObject& object, int axis, int turns, const KxVector3& t)
{
    static constexpr float kCos[4] = {1, 0, -1, 0};
    static constexpr float kSin[4] = {0, 1, 0, -1};
    const float c = kCos[turns & 3];
    const float s = kSin[turns & 3];
    const int u = (axis + 1) % 3;
    const int w = (axis + 2) % 3;
    KxMatrix44 m = KxMatrix44::IDENTITY;
    m.m[u][u] = c;
    m.m[u][w] = s;
    m.m[w][u] = -s;
    m.m[w][w] = c;
    m.setRow(3, KxVector4(t, 1.0f));
    object.transformed = true;
    object.toWorld = m;
    object.toObject = m.getInverse();
}

// Every primitive's world form, for the brute-force answer.
std::unique_ptr<KxGeometry> worldShapeOf(const KxGeometry& shape, const KxMatrix44& m)
{
    switch (static_cast<KxGeomType>(shape.getType())) {
        case KxGeomType::SPHERE: {
            const KxSphere& s = static_cast<const KxGeomSphere&>(shape).mSphere;
            const KxVector3 c = m.transformPoint(s.getPos());
            return std::make_unique<KxGeomSphere>(KxSphere{c.x, c.y, c.z, s.r});
        }
        case KxGeomType::CAPSULE: {
            auto capsule = std::make_unique<KxGeomCapsule>();
            const KxCapsule& c = static_cast<const KxGeomCapsule&>(shape).mCapsule;
            capsule->mCapsule = {m.transformPoint(c.p0), m.transformPoint(c.p1), c.r};
            return capsule;
        }
        case KxGeomType::AABB: {
            const KxAABB& b = static_cast<const KxGeomAABB&>(shape).mAABB;
            KxOBB obb{};
            obb.coord = m;
            obb.coord.setRow(3, KxVector4(m.transformPoint((b.minpos + b.maxpos) * 0.5f), 1.0f));
            obb.extent = (b.maxpos - b.minpos) * 0.5f;
            return std::make_unique<KxGeomOBB>(obb);
        }
        default:
            return nullptr;
    }
}

KxAABB boundsOf(const std::vector<KxVector3>& points)
{
    KxAABB box{points[0], points[0]};
    for (const KxVector3& p : points) {
        box.minpos = {std::min(box.minpos.x, p.x), std::min(box.minpos.y, p.y), std::min(box.minpos.z, p.z)};
        box.maxpos = {std::max(box.maxpos.x, p.x), std::max(box.maxpos.y, p.y), std::max(box.maxpos.z, p.z)};
    }
    return box;
}

// Random points on a 1/1024 grid: sums and differences of them stay exact,
// so a world box and its quarter-turned object-frame image hold the same points.
KxVector3 randomPoint(std::mt19937& rng, float range)
{
    std::uniform_real_distribution<float> d(-range, range);
    auto grid = [](float v) { return std::round(v * 1024.0f) / 1024.0f; };
    return {grid(d(rng)), grid(d(rng)), grid(d(rng))};
}

// A random world: triangle objects (untransformed or quarter-turned), and
// primitive objects (untransformed or freely rotated). Some triangles are
// degenerate, of dynamic units (never reported) or of static parts (trusted).
FakeWorld makeWorld(unsigned seed)
{
    std::mt19937 rng(seed);
    FakeWorld world;
    for (int o = 0; o < 12; ++o) {
        FakeObject object;
        const bool triangles = o % 2 == 0;
        const bool transformed = o % 3 != 0;
        std::vector<KxVector3> corners;
        if (triangles) {
            if (transformed) {
                setQuarterTurn(object, static_cast<int>(rng() % 3), static_cast<int>(rng() % 4),
                               randomPoint(rng, 4.0f));
            }
            for (int t = 0; t < 8; ++t) {
                const KxVector3 a = randomPoint(rng, 5.0f);
                KxVector3 b = a + randomPoint(rng, 2.0f);
                KxVector3 c = a + randomPoint(rng, 2.0f);
                if (t == 5) {
                    b = a; // two identical vertices
                } else if (t == 6) {
                    c = a + (b - a) * 2.0f; // collinear
                }
                addTriangle(object, a, b, c, rng() % 3 != 0);
                for (const KxVector3& v : {a, b, c}) {
                    corners.push_back(object.toWorld.transformPoint(v));
                }
            }
        } else {
            if (transformed) {
                setTransform(object,
                             quatNormalize({static_cast<float>(rng() % 100) - 50.0f, 30.0f,
                                            static_cast<float>(rng() % 100) - 50.0f, 40.0f}),
                             randomPoint(rng, 4.0f));
            }
            const KxVector3 c = randomPoint(rng, 5.0f);
            const float r = 0.2f + static_cast<float>(rng() % 100) * 0.01f;
            addShape(object, std::make_unique<KxGeomSphere>(KxSphere{c.x, c.y, c.z, r}));
            auto capsule = std::make_unique<KxGeomCapsule>();
            capsule->mCapsule = {randomPoint(rng, 5.0f), randomPoint(rng, 5.0f), 0.3f};
            addShape(object, std::move(capsule));
            auto box = std::make_unique<KxGeomAABB>();
            const KxVector3 p = randomPoint(rng, 5.0f);
            box->mAABB = {p, p + KxVector3(0.5f, 1.0f, 1.5f)};
            addShape(object, std::move(box));
            // Huge bounds: the node is always visited.
            corners.push_back({-100, -100, -100});
            corners.push_back({100, 100, 100});
        }
        object.worldBounds = boundsOf(corners);
        world.objects.push_back(std::move(object));
    }
    return world;
}

// What a query box must report, primitive by primitive in world space.
std::set<const sCollision::SbcInfo*> bruteForce(const FakeWorld& world, const KxGeomAABB& query)
{
    std::set<const sCollision::SbcInfo*> expected;
    for (const FakeObject& object : world.objects) {
        for (size_t i = 0; i < object.primitives.size(); ++i) {
            const StaticPrimitive& p = object.primitives[i];
            bool overlap = false;
            if (p.mbTriangle) {
                const KxVector3* v = p.mVertices;
                if (object.hits[i]->isSbcHit() && isDegenerateTriangle(v[0], v[1], v[2])) {
                    continue;
                }
                overlap = KxCollision::testTriangleAABB({object.toWorld.transformPoint(v[0]),
                                                         object.toWorld.transformPoint(v[1]),
                                                         object.toWorld.transformPoint(v[2])},
                                                        query.mAABB);
            } else if (object.transformed) {
                const std::unique_ptr<KxGeometry> shape = worldShapeOf(*p.mpGeometry, object.toWorld);
                overlap = shape && shape->test(query);
            } else {
                overlap = query.test(*p.mpGeometry);
            }
            if (overlap) {
                expected.insert(object.hits[i].get());
            }
        }
    }
    return expected;
}

TEST(StaticQuery, BoxQueryEqualsBruteForceOverRandomWorlds)
{
    const sCollision collision;
    size_t reportedTotal = 0;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        FakeWorld world = makeWorld(seed);
        std::mt19937 rng(seed * 7);
        for (int q = 0; q < 10; ++q) {
            KxGeomAABB query;
            const KxVector3 c = randomPoint(rng, 5.0f);
            const KxVector3 h = randomPoint(rng, 1.5f);
            const KxVector3 half{0.25f + std::fabs(h.x), 0.25f + std::fabs(h.y), 0.25f + std::fabs(h.z)};
            query.mAABB = {c - half, c + half};
            world.reported.clear();
            const int32_t result = queryStaticWorld(&collision, query, reinterpret_cast<uintptr_t>(&world), &world,
                                                    collectHit, 11, 22, fakeTraversal);
            const std::set<const sCollision::SbcInfo*> reported(world.reported.begin(), world.reported.end());
            EXPECT_EQ(reported.size(), world.reported.size()) << "a primitive reported twice";
            EXPECT_EQ(reported, bruteForce(world, query)) << "seed " << seed << " query " << q;
            EXPECT_EQ(result, reported.empty() ? 0 : 2);
            reportedTotal += reported.size();
        }
    }
    EXPECT_GT(reportedTotal, 150u);
}

TEST(StaticQuery, DegenerateTrianglesOfDynamicUnitsAreNeverReported)
{
    const sCollision collision;
    struct Case {
        const char* name;
        KxVector3 a, b, c;
        bool degenerate;
    };
    const Case cases[] = {
        {"two identical vertices", {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, true},
        {"collinear", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, true},
        {"tiny area", {0, 0, 0}, {1, 0, 0}, {0.5f, 0.00001f, 0}, true},
        {"plain", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isDegenerateTriangle(c.a, c.b, c.c), c.degenerate) << c.name;
        for (const bool dynamic : {false, true}) {
            FakeWorld world;
            FakeObject object;
            addTriangle(object, c.a, c.b, c.c, dynamic);
            object.worldBounds = {{-10, -10, -10}, {10, 10, 10}};
            world.objects.push_back(std::move(object));
            KxGeomAABB query;
            query.mAABB = {{-1, -1, -1}, {2, 2, 2}};
            queryStaticWorld(&collision, query, reinterpret_cast<uintptr_t>(&world), &world, collectHit, 11, 22,
                             fakeTraversal);
            EXPECT_EQ(world.reported.size(), (dynamic && c.degenerate) ? 0u : 1u) << c.name << " " << dynamic;
        }
    }
}

TEST(StaticQuery, RotatedBoxPrimitiveIsTestedAsAnOrientedBox)
{
    const sCollision collision;
    FakeWorld world;
    FakeObject object;
    // A 2 × 0.2 × 0.2 bar turned 45° about y: its world box reaches (0.6, 0, 0.6), the bar does not.
    setTransform(object, quatNormalize({0, std::sin(0.3926991f), 0, std::cos(0.3926991f)}), {});
    auto bar = std::make_unique<KxGeomAABB>();
    bar->mAABB = {{-1, -0.1f, -0.1f}, {1, 0.1f, 0.1f}};
    addShape(object, std::move(bar));
    // A cylinder (no transformed test) is never reported.
    addShape(object, std::make_unique<KxGeomSphere>(KxSphere{0, 0, 0, 0.1f}));
    object.shapes.back().reset(KxGeometry::createByType(static_cast<uint32_t>(KxGeomType::CYLINDER)));
    object.primitives.back().mpGeometry = object.shapes.back().get();
    object.worldBounds = {{-10, -10, -10}, {10, 10, 10}};
    world.objects.push_back(std::move(object));
    struct Case {
        KxVector3 min, max;
        size_t hits;
    };
    for (const Case& c : {Case{{0.5f, -1, 0.5f}, {0.7f, 1, 0.7f}, 0}, Case{{0.5f, -1, -0.7f}, {0.7f, 1, -0.5f}, 1},
                          Case{{-0.05f, -1, -0.05f}, {0.05f, 1, 0.05f}, 1}}) {
        world.reported.clear();
        KxGeomAABB query;
        query.mAABB = {c.min, c.max};
        queryStaticWorld(&collision, query, reinterpret_cast<uintptr_t>(&world), &world, collectHit, 11, 22,
                         fakeTraversal);
        EXPECT_EQ(world.reported.size(), c.hits) << c.min.x << " " << c.min.z;
    }
}

TEST(StaticQuery, ShortSegmentsAreCulledByTheirGrownBoxLongOnesWalkAsLines)
{
    sCollision collision;
    collision.mLongSegmentSq = 100.0f;
    struct Case {
        float objectGap; // distance of the object's bounds beyond the segment's box
        float length;
        bool visited;
        bool lineMode;
    };
    for (const Case& c :
         {Case{0.9f, 2.0f, true, false}, Case{1.1f, 2.0f, false, false}, Case{0.9f, 10.0f, true, true}}) {
        FakeWorld world;
        FakeObject object;
        addTriangle(object, {0, 5, 0}, {1, 5, 0}, {0, 6, 0}, false);
        object.worldBounds = {{0, c.objectGap, 0}, {1, 6, 1}};
        world.objects.push_back(std::move(object));
        KxGeomLineSegment segment;
        segment.mLineSegment = {{0, 0, 0}, {c.length, 0, 0}};
        StaticQueryInfo query(&world, collectHit, 11, 22);
        EXPECT_EQ(query.mFirst, 11u) << "the first value is kept, not passed";
        StaticQueryContext context;
        setStaticQueryCallbacks(&collision, segment, context, query, reinterpret_cast<uintptr_t>(&world));
        runStaticQuery(&collision, segment, context, query, reinterpret_cast<uintptr_t>(&world), fakeTraversal, true);
        EXPECT_EQ(world.visited, c.visited ? 1u : 0u) << c.objectGap << " " << c.length;
        EXPECT_EQ(context.mbLineMode, c.lineMode);
        EXPECT_EQ(context.mpLine != nullptr, c.lineMode);
        EXPECT_TRUE(query.mbHasDirection);
        EXPECT_FLOAT_EQ(query.mDirection.x, 1.0f);
        EXPECT_TRUE(world.reported.empty());
    }
}

TEST(StaticQuery, ShapeQueriesUseTheShapesOwnTestsInObjectFrames)
{
    const sCollision collision;
    // A sphere query against a triangle in an object shifted by +10 in x.
    FakeWorld world;
    FakeObject shifted;
    setTransform(shifted, KxQuaternion::IDENTITY, {10, 0, 0});
    addTriangle(shifted, {-1, 0, -1}, {1, 0, -1}, {0, 0, 1}, false);
    shifted.worldBounds = {{9, 0, -1}, {11, 0, 1}};
    world.objects.push_back(std::move(shifted));
    FakeObject plain;
    addTriangle(plain, {-1, 5, -1}, {1, 5, -1}, {0, 5, 1}, false);
    plain.worldBounds = {{-1, 5, -1}, {1, 5, 1}};
    world.objects.push_back(std::move(plain));
    struct Case {
        KxVector3 centre;
        size_t hits;
    };
    for (const Case& c :
         {Case{{10, 0.5f, 0}, 1}, Case{{10, 1.5f, 0}, 0}, Case{{0, 4.5f, 0}, 1}, Case{{0, 0.5f, 0}, 0}}) {
        world.reported.clear();
        world.visited = 0;
        const KxGeomSphere sphere(KxSphere{c.centre.x, c.centre.y, c.centre.z, 1.0f});
        const int32_t result = queryStaticWorld(&collision, sphere, reinterpret_cast<uintptr_t>(&world), &world,
                                                collectHit, 11, 22, fakeTraversal);
        EXPECT_EQ(world.reported.size(), c.hits) << c.centre.x << " " << c.centre.z;
        EXPECT_EQ(result, c.hits ? 2 : 0);
    }

    // A vertical ray walks in line mode, turned into each object's frame.
    world.reported.clear();
    KxGeomRayY ray;
    ray.mRayY = {10.0f, 5.0f, 0.0f, -10.0f};
    queryStaticWorld(&collision, ray, reinterpret_cast<uintptr_t>(&world), &world, collectHit, 11, 22, fakeTraversal);
    EXPECT_EQ(world.reported.size(), 1u);
}

} // namespace
