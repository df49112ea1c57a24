#include <gtest/gtest.h>

#include <cmath>

#include "collision_fixture.h"
#include "dynamic_unit_fixture.h"
#include "engine/collision/cast_info.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/height_field_set.h"
#include "engine/collision/query_callbacks.h"
#include "engine/collision/sbc_info.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/math/collision/box_triangle_overlap.h"
#include "engine/math/collision/triangle_distance.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_line_segment.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_ray_y.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/math/geometry/geom_triangle.h"
#include "world_fixture.h"

namespace {

using namespace world_fixture;
using Param = sCollision::Param;
using TriangleInfo = sCollision::TriangleInfo;

// A wall square in the plane x = 10 facing -x (from y, z -10 to 10), and a
// floor square at y = -5 facing up.
Mesh wallAndFloor()
{
    Mesh mesh(1);
    MeshPair wall;
    wall.triangles.push_back({{{10, -10, -10}, {10, -10, 10}, {10, 10, 10}}, 1});
    wall.triangles.push_back({{{10, -10, -10}, {10, 10, 10}, {10, 10, -10}}, 1});
    mesh[0].push_back(wall);
    MeshPair floor;
    floor.triangles.push_back({{{-10, -5, -10}, {-10, -5, 10}, {10, -5, 10}}, 0});
    floor.triangles.push_back({{{-10, -5, -10}, {10, -5, 10}, {10, -5, -10}}, 0});
    mesh[0].push_back(floor);
    return mesh;
}

class WorldSweep : public CollisionWorld {
protected:
    // The wall and floor, placed by m when given (then found in its frame).
    void build(const KxMatrix44* m)
    {
        const uint32_t handle = addBody(*mSystem, wallAndFloor(), kFourWide);
        if (m) {
            ASSERT_TRUE(mSystem->moveSbcNow(handle, m, false));
        }
        mMatrix = m ? *m : KxMatrix44();
    }
    KxVector3 world(const KxVector3& p) const { return mMatrix.transformPoint(p); }
    KxVector3 dir(const KxVector3& d) const { return mMatrix.transformVector(d); }

    KxMatrix44 mMatrix;
};

void expectNear(const KxVector3& a, const KxVector3& b, const char* name, float tolerance = 1e-3f)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << name;
    EXPECT_NEAR(a.y, b.y, tolerance) << name;
    EXPECT_NEAR(a.z, b.z, tolerance) << name;
}

// Boxes count as inflated by 0.08 against triangles, and the box cast stops
// once within sqrt(0.002) of the inflated pair: up to 0.125 before the raw
// contact, never after it.
constexpr float kBoxStopTolerance = 0.08f + 0.045f;

enum class SweptShape { Sphere, Capsule, Box };

// Spheres, capsules and boxes against the wall and the floor, in an unplaced
// body and in a turned and shifted one.
TEST_F(WorldSweep, ShapesStopShortOfTheFirstContact)
{
    const KxMatrix44 turned = placement(40.0f, {3, 1, -2});
    const KxMatrix44 quarter = placement(90.0f, {-2, 1, 4});
    for (const KxMatrix44* m : {static_cast<const KxMatrix44*>(nullptr), &turned, &quarter}) {
        TearDown();
        SetUp();
        build(m);
        struct Desc {
            const char* name;
            SweptShape shape;
            KxVector3 start, target;
            bool hit;
            KxVector3 resolved;
            float rate;
            int32_t code;
        };
        // The classes of the system's surface classification.
        const int32_t kWall = int32_t(mSystem->classifySurface(0, 0.0f));
        const int32_t kFloor = int32_t(mSystem->classifySurface(0, 1.0f));
        const Desc cases[] = {
            // Contact when the centre reaches x = 9; 0.1 back from there.
            {"sphere into the wall", SweptShape::Sphere, {0, 0, 0}, {20, 0, 0}, true, {8.9f, 0, 0}, 0.45f, kWall},
            {"sphere short of the wall", SweptShape::Sphere, {0, 0, 0}, {5, 0, 0}, false, {5, 0, 0}, 0, 0},
            {"sphere onto the floor", SweptShape::Sphere, {0, 0, 0}, {0, -10, 0}, true, {0, -3.9f, 0}, 0.4f, kFloor},
            // Already 0.5 inside the wall: pushed out to 0.1 clear.
            {"sphere touching at the start",
             SweptShape::Sphere,
             {9.5f, 0, 0},
             {10, 0, 3},
             true,
             {8.9f, 0, 0},
             0,
             kWall},
            {"sphere touching, zero motion",
             SweptShape::Sphere,
             {9.5f, 0, 0},
             {9.5f, 0, 0},
             true,
             {8.9f, 0, 0},
             0,
             kWall},
            {"sphere away from the wall it touches",
             SweptShape::Sphere,
             {9.5f, 0, 0},
             {0, 0, 0},
             false,
             {0, 0, 0},
             0,
             0},
            {"capsule into the wall", SweptShape::Capsule, {0, 0, 0}, {20, 0, 0}, true, {9.4f, 0, 0}, 0.475f, kWall},
            {"capsule touching at the start",
             SweptShape::Capsule,
             {9.8f, 0, 0},
             {9.8f, 0, 0},
             true,
             {9.4f, 0, 0},
             0,
             kWall},
            // A box of half size 1: the same clearances as the sphere.
            {"box into the wall", SweptShape::Box, {0, 0, 0}, {20, 0, 0}, true, {8.9f, 0, 0}, 0.45f, kWall},
            {"box onto the floor", SweptShape::Box, {0, 0, 0}, {3, -10, 0}, true, {1.2f, -3.9f, 0}, 0.4f, kFloor},
            {"box short of the wall", SweptShape::Box, {0, 0, 0}, {5, 0, 0}, false, {5, 0, 0}, 0, 0},
            {"box touching at the start", SweptShape::Box, {9.5f, 0, 0}, {9.5f, 0, 0}, true, {8.9f, 0, 0}, 0, kWall},
            {"box away from the wall it touches", SweptShape::Box, {9.5f, 0, 0}, {0, 0, 0}, false, {0, 0, 0}, 0, 0},
        };
        for (const Desc& c : cases) {
            const KxVector3 start = world(c.start);
            KxVector3 target = world(c.target);
            TriangleInfo result;
            result.mRate = -1.0f;
            Param param;
            // The box is axis-aligned in the world: not against the 40° turn.
            if (c.shape == SweptShape::Box && m == &turned)
                continue;
            const int32_t code =
                c.shape == SweptShape::Capsule
                    ? mSystem->castCapsule(target, start, {{0, -1, 0}, {0, 1, 0}, 0.5f}, &result, param)
                : c.shape == SweptShape::Box
                    ? mSystem->castAABB(target, start, {{-1, -1, -1}, {1, 1, 1}}, &result, param)
                    : mSystem->castSphere(target, start, {0, 0, 0, 1}, &result, param);
            EXPECT_EQ(code, c.code) << c.name;
            const bool movingBox = c.shape == SweptShape::Box && c.rate != 0.0f;
            const float tolerance = movingBox ? kBoxStopTolerance : 1e-3f;
            expectNear(target, world(c.hit ? c.resolved : c.target), c.name, tolerance);
            if (!c.hit) {
                EXPECT_EQ(result.mRate, -1.0f) << c.name << ": the record is left alone";
                continue;
            }
            EXPECT_NEAR(result.mRate, c.rate, movingBox ? kBoxStopTolerance / (c.target - c.start).length() : 1e-3f)
                << c.name;
            // Never past the contact.
            EXPECT_LE(result.mRate, c.rate + 1e-3f) << c.name;
            EXPECT_EQ(result.mSbcNo, 0) << c.name;
            // The plane passes through the contact, the direction leaves
            // the surface.
            const KxVector3 n(result.mPlane.x, result.mPlane.y, result.mPlane.z);
            EXPECT_NEAR(n.dot(result.mPos.getVector3()) + result.mPlane.w, 0.0f, 1e-3f) << c.name;
            EXPECT_GT(result.mDir.getVector3().dot(n), 0.99f) << c.name;
        }
    }
}

// The depth of a contact touching at the start is reported; a null record
// still resolves and codes; other shapes are not cast.
TEST_F(WorldSweep, TouchingDepthNullRecordAndUnsupportedShapes)
{
    build(nullptr);
    Param param;
    TriangleInfo result;
    const int32_t wall = int32_t(mSystem->classifySurface(0, 0.0f));
    KxVector3 target(9.5f, 0, 0);
    ASSERT_EQ(mSystem->castSphere(target, {9.5f, 0, 0}, {0, 0, 0, 1}, &result, param), wall);
    EXPECT_NEAR(result.mDepth, 0.5f, 1e-4f);
    EXPECT_EQ(result.mRate, 0.0f);

    KxVector3 noRecord(20, 0, 0);
    EXPECT_EQ(mSystem->castSphere(noRecord, {0, 0, 0}, {0, 0, 0, 1}, nullptr, param), wall);
    expectNear(noRecord, {8.9f, 0, 0}, "null record");

    KxVector3 bySphere(20, 0, 0);
    EXPECT_EQ(mSystem->castGeometry(bySphere, {0, 0, 0}, KxGeomSphere({0, 0, 0}, 1), nullptr, param), wall);
    expectNear(bySphere, {8.9f, 0, 0}, "castGeometry sphere");
    KxVector3 byCapsule(20, 0, 0);
    EXPECT_EQ(mSystem->castGeometry(byCapsule, {0, 0, 0}, KxGeomCapsule({0, -1, 0}, {0, 1, 0}, 0.5f), nullptr, param),
              4);
    expectNear(byCapsule, {9.4f, 0, 0}, "castGeometry capsule");
    KxVector3 byBox(20, 0, 0);
    EXPECT_EQ(mSystem->castGeometry(byBox, {0, 0, 0}, KxGeomAABB({-1, -1, -1}, {1, 1, 1}), nullptr, param), wall);
    expectNear(byBox, {8.9f, 0, 0}, "castGeometry box", kBoxStopTolerance);
    KxGeomLineSegment segment;
    segment.mLineSegment = {{0, 0, 0}, {1, 0, 0}};
    KxVector3 bySegment(20, 0, 0);
    EXPECT_EQ(mSystem->castGeometry(bySegment, {0, 0, 0}, segment, &result, param), 0);
    expectNear(bySegment, {20, 0, 0}, "castGeometry segment");

    // The parameter's filters hold: another group finds nothing.
    param.setFilter(0x7FFFFFFF, 0x3FFFFFFF, 2);
    KxVector3 filtered(20, 0, 0);
    EXPECT_EQ(mSystem->castSphere(filtered, {0, 0, 0}, {0, 0, 0, 1}, nullptr, param), 0);
}

// Touching the wall at the start with the centre (or the capsule's axis)
// behind it: one-sided surfaces (the parameter's default) ignore it,
// two-sided ones push the shape out.
TEST_F(WorldSweep, OneSidedSurfacesIgnoreShapesBehindThem)
{
    build(nullptr);
    const int32_t wall = int32_t(mSystem->classifySurface(0, 0.0f));
    struct SideDesc {
        const char* name;
        float x;
        bool capsule, oneSided;
        int32_t code;
    };
    const SideDesc cases[] = {
        {"sphere behind, one-sided", 10.3f, false, true, 0},
        {"sphere behind, two-sided", 10.3f, false, false, wall},
        {"sphere in front, one-sided", 9.7f, false, true, wall},
        {"capsule behind, one-sided", 10.3f, true, true, 0},
        {"capsule behind, two-sided", 10.3f, true, false, wall},
        {"capsule in front, one-sided", 9.7f, true, true, wall},
    };
    for (const SideDesc& c : cases) {
        Param param;
        param.mbConvexOption = c.oneSided;
        const KxVector3 start(c.x, 0, 0);
        KxVector3 target = start;
        TriangleInfo result;
        const int32_t code = c.capsule
                                 ? mSystem->castCapsule(target, start, {{0, -1, 0}, {0, 1, 0}, 0.5f}, &result, param)
                                 : mSystem->castSphere(target, start, {0, 0, 0, 1}, &result, param);
        EXPECT_EQ(code, c.code) << c.name;
        if (code == 0)
            expectNear(target, start, c.name, 0.0f);
        else
            EXPECT_EQ(result.mRate, 0.0f) << c.name;
    }
}

// The floor pair (y = -5; its first triangle holds z >= x) met by a sphere
// of radius 1 as one face: the record names the triangle holding the
// contact; beyond the face's edge the sphere meets the edge.
TEST_F(WorldSweep, SphereMeetsAPairAsOneFace)
{
    build(nullptr);
    sCollision::SbcInfo record;
    ASSERT_TRUE(record.setSbcHit(0, 0, 0, 2));
    const rCollision& mesh = *mSystem->getSbcArray().getSbc(0)->mpCollision;
    int32_t floorPair = -1;
    for (uint32_t q = 0; q < record.mpPartsData->mPairNum; ++q)
        if (mesh.getTriangles()[record.mpPartsData->mFirstTriangle +
                                mesh.getPairs()[record.mpPartsData->mFirstPair + q].mTriangle[0]]
                .mNormal[1] > 0.5f)
            floorPair = int32_t(q);
    ASSERT_GE(floorPair, 0);
    const rCollision::Pair& pair = mesh.getPairs()[record.mpPartsData->mFirstPair + uint32_t(floorPair)];
    struct QuadDesc {
        const char* name;
        KxVector3 centre, motion;
        bool hit;
        int32_t triangle;
        bool edge;
        float travelled;
        KxVector3 point;
    };
    const float edgeDrop = 5.0f - std::sqrt(1.0f - 0.25f);
    const QuadDesc cases[] = {
        {"down into the second triangle", {5, 0, -5}, {0, -10, 0}, true, 1, false, 4, {5, -5, -5}},
        {"down into the first triangle", {-5, 0, 5}, {0, -10, 0}, true, 0, false, 4, {-5, -5, 5}},
        {"down past the edge", {10.5f, 0, -5}, {0, -10, 0}, true, 1, true, edgeDrop, {10, -5, -5}},
        // Beyond the first triangle's outer edge, across the diagonal from
        // the second one.
        {"down past the first triangle's edge", {-10.5f, 0, 5}, {0, -10, 0}, true, 0, true, edgeDrop, {-10, -5, 5}},
        {"down past the corner", {10.5f, 0, -10.5f}, {0, -10, 0}, true, 1, true, 5.0f - std::sqrt(0.5f), {10, -5, -10}},
        {"up and away", {5, 0, -5}, {0, 10, 0}, false, 0, false, 0, {}},
        {"down beside the face", {12, 0, -5}, {0, -10, 0}, false, 0, false, 0, {}},
        // Touching at the start: the still contact, whatever the motion.
        {"along the face while touching", {-5, -4.5f, 5}, {3, 0, 0}, true, 0, false, 0, {-5, -5, 5}},
        {"still on the second triangle", {5, -4.5f, -5}, {0, 0, 0}, true, 1, true, 0, {5, -5, -5}},
        {"still, deep behind", {5, -6.5f, -5}, {0, 0, 0}, false, 0, false, 0, {}},
    };
    for (const QuadDesc& c : cases) {
        record.mQuadNo = floorPair;
        record.mpTriangle = nullptr;
        KxContactInfo contact;
        KxTriangle tri;
        bool edge = false;
        float side = 0.0f;
        const bool hit = sCollision::sweepSphereQuad(record, {c.centre.x, c.centre.y, c.centre.z, 1.0f}, c.motion,
                                                     &contact, &edge, &tri, &side);
        EXPECT_EQ(hit, c.hit) << c.name;
        if (!hit || !c.hit)
            continue;
        EXPECT_EQ(record.mTriangleNo, int32_t(pair.mTriangle[c.triangle])) << c.name;
        EXPECT_EQ(edge, c.edge) << c.name;
        EXPECT_NEAR(contact.travelled, c.travelled, 1e-3f) << c.name;
        expectNear(contact.point, c.point, c.name);
        EXPECT_NEAR(side, c.centre.y + 5.0f, 1e-5f) << c.name;
    }
    // Through the world the record names the triangle as well.
    KxVector3 target(5, -10, -5);
    TriangleInfo result;
    ASSERT_NE(mSystem->castSphere(target, {5, 0, -5}, {0, 0, 0, 1}, &result, Param()), 0);
    EXPECT_EQ(result.mTriangleNo, int32_t(pair.mTriangle[1]));
    expectNear(target, {5, -3.9f, -5}, "cast");
}

// Geometries of a geometry unit: the shape's first contact along its
// motion wins; a touch at the start wins over every later contact and is
// replaced only by a deeper touch.
TEST_F(WorldSweep, CastsMeetUnitGeometries)
{
    build(nullptr);
    uScrollCollisionGeometry unit;
    const uint32_t record[uScrollCollisionGeometry::kAttributeWords] = {sCollision::kAttributeBits};
    const KxGeomSphere shape({0, 0, 0}, 1);
    unit.setGeometry(&shape, record, 0);
    KxGeomSphere& ball = *static_cast<KxGeomSphere*>(unit.getGeometry(0));
    sCollision::SbcInfo candidate;
    candidate.mpGeometryUnit = &unit;
    struct NodeDesc {
        const char* name;
        float at; // the geometry's centre on x
        KxVector3 motion;
        bool taken;
        float time;
    };
    const NodeDesc cases[] = {
        {"ahead", 5, {10, 0, 0}, true, 0.3f},
        {"farther ahead", 8, {10, 0, 0}, false, 0.3f},
        {"nearer", 3, {10, 0, 0}, true, 0.1f},
        {"touching", 1.5f, {0, 0, 0}, true, 0.0f},
        {"shallower touch", 1.8f, {0, 0, 0}, false, 0.0f},
        {"deeper touch", 1.2f, {0, 0, 0}, true, 0.0f},
        {"ahead after a touch", 4, {10, 0, 0}, false, 0.0f},
    };
    KxGeomSphere world({0, 0, 0}, 1), local({0, 0, 0}, 1);
    Param param;
    sCollision::cQueryCallbacks context(mSystem.get());
    // One cast object for every case, as a walk would meet them.
    sCollision::ScrCollisionInfoCastConvex cast({0, 0, 0}, {0, 0, 0}, &world, &local, nullptr, 0.01f);
    cast.mpParam = &param;
    const auto onObject = sCollision::cQueryCallbacks::castSet(uint32_t(KxGeomType::SPHERE)).onObject;
    ASSERT_NE(onObject, nullptr);
    for (const NodeDesc& c : cases) {
        cast.mMotion = c.motion;
        ball.mSphere = {c.at, 0, 0, 1};
        EXPECT_EQ(onObject(context, candidate, cast), c.taken ? 1 : 0) << c.name;
        EXPECT_NEAR(cast.mContactTime, c.time, 1e-4f) << c.name;
        EXPECT_TRUE(cast.mbObjectHit) << c.name;
        if (!c.taken)
            continue;
        expectNear(cast.mNormal, {-1, 0, 0}, c.name);
        if (c.motion.lengthSq() == 0.0f) {
            EXPECT_NEAR(cast.mSeparation, c.at - 2.0f, 1e-4f) << c.name;
        }
    }
    candidate.mGeometryNo = 1;
    EXPECT_EQ(onObject(context, candidate, cast), 0);
}

// A moving unit's triangle bent out of shape is left out of the cast and
// carried-segment tests; the same corners as a sound triangle are met.
TEST_F(WorldSweep, DegenerateSkinTrianglesAreLeftOut)
{
    struct Case {
        const char* name;
        KxVector4 corner; // the record's third corner
        bool met;
    };
    // The record's corners: (0, 0, 0), (1, 0, 0) and the third, facing down.
    const Case cases[] = {
        {"sound", {0, 0, 1, 1}, true},
        {"sliver", {0, 0, 1e-5f, 1}, false},
        {"first two edges in line", {2, 0, 1e-6f, 1}, false},
        {"coinciding corners", {1, 0, 0, 1}, false},
    };
    KxGeomSphere world({0.5f, -2, 0}, 0.5f), local({0.5f, -2, 0}, 0.5f);
    const auto onTriangle = sCollision::cQueryCallbacks::castSet(uint32_t(KxGeomType::SPHERE)).onTriangle;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dynamic_unit_fixture::DynamicUnit dynamic;
        dynamic.unit.mSkinnedPositions[2] = c.corner;
        TriangleInfo candidate;
        candidate.setDynamicHit(&dynamic.unit, 0, 0, 0);
        KxVector4 corners[3];
        ASSERT_TRUE(candidate.getDynamicTriangle(corners));
        EXPECT_EQ(corners[2].z, c.corner.z);

        Param param;
        sCollision::cQueryCallbacks context(mSystem.get());
        sCollision::ScrCollisionInfoCastConvex cast({0.5f, -2, 0}, {0, 4, 0}, &world, &local, nullptr, 0.01f);
        cast.mpParam = &param;
        cast.resetHit();
        EXPECT_EQ(onTriangle(context, candidate, cast), c.met ? 1 : 0);

        param.setLineSegment({{0.5f, -2, 1e-7f}, {0.5f, 2, 1e-7f}}, false, false);
        sCollision::ScrCollisionInfoAdjustPosition adjust({0, 0, 0}, {0, 1, 0}, &world, &local, 0.1f, true);
        adjust.mpParam = &param;
        adjust.mpSystem = mSystem.get();
        adjust.setLimitSegmentWorld(nullptr);
        adjust.checkLimitTriangle(candidate);
        EXPECT_EQ(adjust.mLimitHit[0].mDistance < FLT_MAX, c.met);
    }
}

// Result codes follow the force masks of the hit's attribute.
TEST_F(WorldSweep, ForcedClassesFromTheAttribute)
{
    build(nullptr);
    mSystem->mForceFloorMask = 1u << 1; // the wall's attribute record 1
    Param param;
    KxVector3 target(20, 0, 0);
    EXPECT_EQ(mSystem->castSphere(target, {0, 0, 0}, {0, 0, 0, 1}, nullptr, param), int32_t(sCollision::FORCED_FLOOR));
}

// The cached forms test only the listed candidates: the wall's record
// finds the wall, a list of the floor alone lets the sphere pass, an
// invalid list walks the world.
TEST_F(WorldSweep, CachedCastsTestTheListedCandidates)
{
    build(nullptr);
    Param param;
    TriangleInfo wall;
    KxVector3 target(20, 0, 0);
    ASSERT_NE(mSystem->castSphere(target, {0, 0, 0}, {0, 0, 0, 1}, &wall, param), 0);
    TriangleInfo floor;
    KxVector3 down(0, -10, 0);
    ASSERT_NE(mSystem->castSphere(down, {0, 0, 0}, {0, 0, 0, 1}, &floor, param), 0);
    ASSERT_NE(wall.mQuadNo, floor.mQuadNo);

    sCollision::cCandidateList list;
    list.mpHits = &wall;
    list.mHitNum = 1;
    for (const bool capsule : {false, true}) {
        KxVector3 cached(20, 0, 0);
        const auto cast = [&](KxVector3& t) {
            return capsule
                       ? mSystem->castCapsuleCached(t, {0, 0, 0}, {{0, -1, 0}, {0, 1, 0}, 0.5f}, &list, nullptr, param)
                       : mSystem->castSphereCached(t, {0, 0, 0}, {0, 0, 0, 1}, &list, nullptr, param);
        };
        list.mpHits = &wall;
        list.mbInvalid = false;
        EXPECT_NE(cast(cached), 0) << capsule;
        EXPECT_NEAR(cached.x, capsule ? 9.4f : 8.9f, 1e-3f);
        list.mpHits = &floor;
        KxVector3 past(20, 0, 0);
        EXPECT_EQ(cast(past), 0) << capsule;
        EXPECT_EQ(past.x, 20.0f);
        list.mbInvalid = true;
        EXPECT_NE(cast(past), 0) << capsule;
    }
}

// Through a body that moved this step, the camera's sweep measures the
// motion from where the body was to where it is: the wall moved from
// x = 10 to x = 12 meets a sphere sent from 0 to 20 halfway.
TEST_F(WorldSweep, CameraSweepCountsTheBodysOwnStep)
{
    const uint32_t handle = addBody(*mSystem, wallAndFloor(), kFourWide);
    // The first change of a placement still counts as still: the third
    // move is the moving one.
    const KxMatrix44 first = placement(0.0f, {-1, 0, 0}), before = placement(0.0f, {0, 0, 0}),
                     after = placement(0.0f, {2, 0, 0});
    for (const KxMatrix44* m : {&first, &before, &after}) {
        ASSERT_TRUE(mSystem->moveSbcNow(handle, m, false));
    }
    ASSERT_FALSE(mSystem->getSbcArray().getSbc(handle)->mMoveMatrix.mFlgStill);
    Param param;
    TriangleInfo camera, plain;
    KxVector3 byCamera(20, 0, 0), byPlain(20, 0, 0);
    ASSERT_NE(mSystem->castSphereCamera(byCamera, {0, 0, 0}, {0, 0, 0, 1}, &camera, param), 0);
    ASSERT_NE(mSystem->castSphere(byPlain, {0, 0, 0}, {0, 0, 0, 1}, &plain, param), 0);
    EXPECT_NEAR(camera.mRate, 0.5f, 1e-4f);
    EXPECT_NEAR(byCamera.x, 9.9f, 1e-3f);
    EXPECT_NEAR(plain.mRate, 0.55f, 1e-4f);
    EXPECT_NEAR(byPlain.x, 10.9f, 1e-3f);
    // Still bodies are met alike by both.
    ASSERT_TRUE(mSystem->moveSbcNow(handle, &after, true));
    KxVector3 still(20, 0, 0);
    EXPECT_NE(mSystem->castSphereCamera(still, {0, 0, 0}, {0, 0, 0, 1}, param), 0);
    EXPECT_NEAR(still.x, 10.9f, 1e-3f);
}

// The box axis-aligned in the world meets a wall turned by 40 degrees with
// an edge: it is cast as an oriented box in the wall's frame, and stops where
// the box's farthest point along the wall normal reaches the plane, less the
// inflation and the cast's tolerance, then 0.1 out along the normal.
TEST_F(WorldSweep, BoxMeetsATurnedWallInItsFrame)
{
    const KxMatrix44 turned = placement(40.0f, {3, 1, -2});
    build(&turned);
    const KxVector3 n = dir({-1, 0, 0}).getNormalized();
    const float w = -n.dot(world({10, 0, 0}));
    const float reach = std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z); // half size 1
    Param param;
    struct Desc {
        const char* name;
        KxVector3 start, motion;
    };
    const Desc cases[] = {
        {"straight at it", world({4, 0, 0}), dir({12, 0, 0})},
        {"along world x", world({4, 0, 0}), {14, 0, 0}},
        {"slanting down", world({5, 1, 2}), {9, -1, 3}},
    };
    for (const Desc& c : cases) {
        const float approach = -n.dot(c.motion);
        const float raw = (n.dot(c.start) + w - reach) / approach;
        ASSERT_GT(raw, 0.0f) << c.name;
        ASSERT_LT(raw, 1.0f) << c.name;
        KxVector3 target = c.start + c.motion;
        TriangleInfo result;
        ASSERT_EQ(mSystem->castAABB(target, c.start, {{-1, -1, -1}, {1, 1, 1}}, &result, param),
                  int32_t(mSystem->classifySurface(0, 0.0f)))
            << c.name;
        EXPECT_LE(result.mRate, raw + 1e-4f) << c.name;
        EXPECT_GE(result.mRate, raw - kBoxStopTolerance / approach) << c.name;
        expectNear(target, c.start + c.motion * result.mRate + n * 0.1f, c.name);
        expectNear(result.mDir.getVector3(), n, c.name, 3e-3f);
        EXPECT_EQ(result.mSbcNo, 0) << c.name;
    }
    // Already cutting into the wall: pushed out along the normal.
    const KxVector3 inside = world({9.5f, 0, 0});
    KxVector3 target = inside;
    TriangleInfo result;
    ASSERT_NE(mSystem->castAABB(target, inside, {{-1, -1, -1}, {1, 1, 1}}, &result, param), 0);
    EXPECT_EQ(result.mRate, 0.0f);
    EXPECT_GT(result.mDepth, 0.0f);
    EXPECT_GT((target - inside).dot(n), 0.1f);
}

// Height fields are met by every shape through their cells' triangles: a
// flat field at y = 2 and a slope rising 0.25 per unit of x (3 x 2 cells of
// 2 x 2 from x = 10); the record names the field and the cell.
TEST_F(WorldSweep, ShapesLandOnHeightFields)
{
    const auto flat = [](int, int) { return 2.0f; };
    const auto slope = [](int x, int) { return float(x) * 0.5f; };
    struct Desc {
        const char* name;
        FieldDesc field;
        SweptShape shape;
        KxVector3 start;
        float height; // of the resolved centre
        float tolerance;
    };
    // On the slope (ground 0.75 under x = 13) the shape touches the tilted
    // plane and steps 0.1 back along its normal.
    const float cosine = 1.0f / std::sqrt(1.0625f);
    const Desc cases[] = {
        {"sphere on flat", {flat, true, true}, SweptShape::Sphere, {11, 8, 0.5f}, 3.1f, 1e-3f},
        {"capsule on flat", {flat, true, true}, SweptShape::Capsule, {13, 8, 1.5f}, 3.6f, 1e-3f},
        {"box on flat", {flat, true, true}, SweptShape::Box, {13, 8, 3}, 3.1f, kBoxStopTolerance},
        {"sphere on slope",
         {slope, false, false},
         SweptShape::Sphere,
         {13, 8, 0.5f},
         0.75f + 1 / cosine + 0.1f * cosine,
         1e-3f},
        {"capsule on slope",
         {slope, false, true},
         SweptShape::Capsule,
         {13, 8, 1.5f},
         0.75f + 1 + 0.5f / cosine + 0.1f * cosine,
         1e-3f},
    };
    for (const Desc& c : cases) {
        TearDown();
        SetUp();
        rCollisionHeightField* field = loadField(c.field);
        ASSERT_NE(field, nullptr) << c.name;
        ASSERT_NE(mSystem->getHeightFields().append(field), nullptr) << c.name;
        field->release();
        Param param;
        TriangleInfo result;
        KxVector3 target = c.start - KxVector3(0, 20, 0);
        const int32_t code = c.shape == SweptShape::Capsule
                                 ? mSystem->castCapsule(target, c.start, {{0, -1, 0}, {0, 1, 0}, 0.5f}, &result, param)
                             : c.shape == SweptShape::Box
                                 ? mSystem->castAABB(target, c.start, {{-1, -1, -1}, {1, 1, 1}}, &result, param)
                                 : mSystem->castSphere(target, c.start, {0, 0, 0, 1}, &result, param);
        ASSERT_NE(code, 0) << c.name;
        EXPECT_EQ(result.mHeightFieldNo, 0) << c.name;
        // The box lies over two cells and may land on either.
        if (c.shape != SweptShape::Box) {
            EXPECT_EQ(result.mCellX, (int32_t(c.start.x) - 10) / 2) << c.name;
            EXPECT_EQ(result.mCellZ, int32_t(c.start.z) / 2) << c.name;
            // The cell's first triangle holds the points below its diagonal.
            const float across = c.start.z - float(result.mCellZ * 2) - (c.start.x - 10 - float(result.mCellX * 2));
            EXPECT_EQ(result.mCellTriangle, across < 0.0f ? 0 : 1) << c.name;
        }
        // Never past the contact.
        EXPECT_GE(target.y, c.height - 1e-3f) << c.name;
        EXPECT_LE(target.y, c.height + c.tolerance) << c.name;
        EXPECT_GT(result.mDir.y, 0.8f) << c.name;
    }
}

// Random static meshes, one in the world and one turned and shifted: a
// sphere, capsule or box that starts clear of every triangle and wholly in
// front of a triangle's plane, moved by the best fraction of its cast (the
// whole motion when nothing is hit), sinks no deeper into that triangle
// than the cast's skin (0.01) plus 1e-3.
TEST_F(WorldSweep, ShapesMovedByTheBestFractionDoNotPenetrate)
{
    constexpr float kSkin = 0.01f, kTolerance = kSkin + 1e-3f;
    const KxMatrix44 turned = placement(35.0f, {3, 1, -2});
    std::vector<KxTriangle> triangles;
    for (const bool placed : {false, true}) {
        const Mesh mesh = randomMesh(placed ? 21 : 5, 1, 30, 12.0f);
        const uint32_t handle = addBody(*mSystem, mesh, kFourWide);
        if (placed) {
            ASSERT_TRUE(mSystem->moveSbcNow(handle, &turned, false));
        }
        for (const MeshPair& pair : mesh[0])
            for (const MeshTriangle& t : pair.triangles) {
                const KxTriangle c = corners(t);
                triangles.push_back(placed ? KxTriangle{turned.transformPoint(c.p0), turned.transformPoint(c.p1),
                                                        turned.transformPoint(c.p2)}
                                           : c);
            }
    }
    const float r = 0.5f;
    const KxVector3 top(0, 0.6f, 0), half(0.4f, 0.3f, 0.5f);
    // The signed distance of the shape at p from a triangle's plane (its
    // nearest point) and its clearance from the triangle (negative inside).
    const auto frontOf = [&](SweptShape kind, const KxVector3& p, const KxTriangle& t) {
        const KxVector3 n = (t.p1 - t.p0).cross(t.p2 - t.p0).getNormalized();
        const float d = n.dot(p - t.p0);
        if (kind == SweptShape::Sphere)
            return d - r;
        if (kind == SweptShape::Capsule)
            return std::fmin(d, n.dot(p + top - t.p0)) - r;
        return d - (std::fabs(n.x) * half.x + std::fabs(n.y) * half.y + std::fabs(n.z) * half.z);
    };
    const auto sinks = [&](SweptShape kind, const KxVector3& p, const KxTriangle& t, float by) {
        if (kind == SweptShape::Sphere)
            return std::sqrt(KxCollision::distSqPointTriangle(t, p)) - r < -by;
        if (kind == SweptShape::Capsule)
            return std::sqrt(KxCollision::distSqTriangleSegment(t, {p, p + top})) - r < -by;
        const KxVector3 inner = half - KxVector3(by, by, by);
        return KxCollision::testTriangleAABB(t, {p - inner, p + inner});
    };
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> pos(-2.0f, 16.0f), step(-5.0f, 5.0f);
    int32_t tried[3] = {0, 0, 0};
    for (int32_t i = 0; i < 900; ++i) {
        const SweptShape kind = SweptShape(i % 3);
        const KxVector3 start(pos(rng), pos(rng), pos(rng));
        bool clear = true;
        for (const KxTriangle& t : triangles)
            clear = clear && !sinks(kind, start, t, -0.05f);
        if (!clear)
            continue;
        ++tried[i % 3];
        const KxVector3 motion(step(rng), step(rng), step(rng));
        KxVector3 target = start + motion;
        TriangleInfo result;
        int32_t code = 0;
        if (kind == SweptShape::Sphere)
            code = mSystem->castSphere(target, start, {0, 0, 0, r}, &result, Param());
        else if (kind == SweptShape::Capsule)
            code = mSystem->castCapsule(target, start, {{0, 0, 0}, top, r}, &result, Param());
        else
            code = mSystem->castAABB(target, start, {-half, half}, &result, Param());
        const KxVector3 at = start + motion * (code != 0 ? result.mRate : 1.0f);
        for (const KxTriangle& t : triangles) {
            if (frontOf(kind, start, t) > 0.0f) {
                EXPECT_FALSE(sinks(kind, at, t, kTolerance)) << i << " shape " << int(kind) << " code " << code;
            }
        }
    }
    for (const int32_t n : tried)
        EXPECT_GE(n, 80);
}

// The swept bounds of a sphere, capsule or box land in the thread's scratch
// box of the bank; only an adjustment with withExtra takes its parameter's
// extra box in. Other shapes and banks have none.
TEST_F(WorldSweep, CastBoundsFillTheThreadsScratchBox)
{
    KxGeomSphere sphere({0, 0, 0}, 1.0f);
    KxGeomCapsule capsule({0, 0, 0}, {0, 2, 0}, 0.5f);
    KxGeomAABB box({-1, -1, -1}, {1, 1, 1});
    KxGeomLineSegment segment;
    segment.mLineSegment = {{0, 0, 0}, {1, 0, 0}};
    const KxVector3 motion(4, 0, 0);
    Param far;
    far.mExtraBox = {{-3, -3, -3}, {-2, -2, -2}};
    Param inverted;
    inverted.mExtraBox = {{1, 1, 1}, {0, 2, 2}};
    const KxAABB swept{{-1.01f, -1.01f, -1.01f}, {5.01f, 1.01f, 1.01f}};
    const KxAABB widened{{-3, -3, -3}, {5.01f, 1.01f, 1.01f}};
    struct Case {
        const char* name;
        KxGeometry* shape;
        bool adjust;
        const Param* param;
        bool withExtra;
        bool exists;
        KxAABB expected;
    };
    const Case cases[] = {
        {"sphere", &sphere, false, nullptr, false, true, swept},
        {"capsule", &capsule, false, nullptr, false, true, {{-0.501f, -0.501f, -0.501f}, {4.501f, 2.501f, 0.501f}}},
        {"box", &box, false, nullptr, false, true, {{-1, -1, -1}, {5, 1, 1}}},
        {"segment", &segment, false, nullptr, false, false, {}},
        {"adjustment with its extra box", &sphere, true, &far, true, true, widened},
        {"adjustment without withExtra", &sphere, true, &far, false, true, swept},
        {"cast with an extra box", &sphere, false, &far, true, true, swept},
        {"adjustment, box not set", &sphere, true, nullptr, true, true, swept},
        {"adjustment, inverted box", &sphere, true, &inverted, true, true, swept},
    };
    for (const Case& c : cases) {
        sCollision::ScrCollisionInfoCastConvex cast({0, 0, 0}, motion, c.shape, c.shape, nullptr, 0.0f);
        sCollision::ScrCollisionInfoAdjustPosition adjust({0, 0, 0}, motion, c.shape, c.shape, 0.1f, false);
        sCollision::ScrCollisionInfoCastConvex& query = c.adjust ? adjust : cast;
        const Param none;
        query.mpParam = c.param ? c.param : &none;
        const KxGeomAABB* bounds = mSystem->getCastBounds(query, sCollision::kCastBoundsBank, c.withExtra);
        ASSERT_EQ(bounds != nullptr, c.exists) << c.name;
        if (!bounds)
            continue;
        EXPECT_EQ(bounds, &mSystem->getScratchAABB(sCollision::getThreadSlot(), sCollision::kCastBoundsBank)) << c.name;
        expectNear(bounds->mAABB.minpos, c.expected.minpos, c.name, 1e-5f);
        expectNear(bounds->mAABB.maxpos, c.expected.maxpos, c.name, 1e-5f);
    }
    sCollision::ScrCollisionInfoCastConvex cast({0, 0, 0}, motion, &sphere, &sphere, nullptr, 0.0f);
    EXPECT_EQ(mSystem->getCastBounds(cast, sCollision::kScratchPerSlot, false), nullptr);
}

// Scratch shapes are the thread's copies, one per kind and bank, moved by
// the offset; the source stays as it was. Kinds without scratch shapes and
// banks out of range get none.
TEST_F(WorldSweep, ScratchShapesAreMovedCopiesPerKindAndBank)
{
    KxGeomLineSegment segment;
    segment.mLineSegment = {{0, 0, 0}, {1, 2, 3}};
    const KxGeomSphere sphere({1, 2, 3}, 0.5f);
    const KxGeomCapsule capsule({0, 0, 0}, {0, 1, 0}, 0.25f);
    const KxGeomAABB box({-1, -1, -1}, {1, 2, 3});
    const KxGeomOBB turned(placement(30.0f, {1, 1, 1}), {1, 2, 3});
    const KxGeomTriangle triangle({0, 0, 0}, {1, 0, 0}, {0, 0, 1});
    const KxVector3 offset(10, -20, 30);
    for (const KxGeometry* source :
         std::initializer_list<const KxGeometry*>{&segment, &sphere, &capsule, &box, &turned, &triangle}) {
        KxVector3 lo, hi;
        source->getAABB(&lo, &hi);
        const KxGeometry* copy = mSystem->getScratchShape(*source, sCollision::kNodeTestBank, offset);
        ASSERT_NE(copy, nullptr) << source->getType();
        EXPECT_NE(copy, source);
        EXPECT_EQ(copy->getType(), source->getType());
        KxVector3 movedLo, movedHi;
        copy->getAABB(&movedLo, &movedHi);
        expectNear(movedLo, lo + offset, "moved minimum", 1e-4f);
        expectNear(movedHi, hi + offset, "moved maximum", 1e-4f);
        KxVector3 againLo, againHi;
        source->getAABB(&againLo, &againHi);
        expectNear(againLo, lo, "source kept", 0.0f);
        EXPECT_NE(mSystem->getScratchShape(*source, 0, {}), copy) << "banks are apart";
    }
    const KxGeomRayY ray;
    EXPECT_EQ(mSystem->getScratchShape(ray, 0, offset), nullptr);
    EXPECT_EQ(mSystem->getScratchShape(sphere, -1, offset), nullptr);
    EXPECT_EQ(mSystem->getScratchShape(sphere, sCollision::kScratchPerSlot, offset), nullptr);
}

} // namespace
