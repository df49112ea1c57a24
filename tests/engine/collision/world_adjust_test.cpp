#include <gtest/gtest.h>

#include <cmath>

#include "collision_fixture.h"
#include "engine/collision/cast_info.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/math/collision/triangle_distance.h"
#include "world_fixture.h"

namespace {

using namespace world_fixture;
using Param = sCollision::Param;

// A floor at y = 0 facing up and a wall x = 5 + lean·y facing -x (leaning
// back for lean > 0), both spanning -20..20 in z.
Mesh floorAndWall(float lean)
{
    Mesh mesh(1);
    MeshPair floor;
    floor.triangles.push_back({{{-20, 0, -20}, {-20, 0, 20}, {20, 0, 20}}, 0});
    floor.triangles.push_back({{{-20, 0, -20}, {20, 0, 20}, {20, 0, -20}}, 0});
    mesh[0].push_back(floor);
    const float lo = 5.0f - 10.0f * lean, hi = 5.0f + 10.0f * lean;
    MeshPair wall;
    wall.triangles.push_back({{{lo, -10, -20}, {lo, -10, 20}, {hi, 10, 20}}, 1});
    wall.triangles.push_back({{{lo, -10, -20}, {hi, 10, 20}, {hi, 10, -20}}, 1});
    mesh[0].push_back(wall);
    return mesh;
}

void expectNearV(const KxVector3& a, const KxVector3& b, const char* name, float tolerance = 2e-3f)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << name;
    EXPECT_NEAR(a.y, b.y, tolerance) << name;
    EXPECT_NEAR(a.z, b.z, tolerance) << name;
}

class WorldAdjust : public CollisionWorld {
protected:
    void build(float lean = 0.0f) { addBody(*mSystem, floorAndWall(lean), kFourWide); }
    int32_t iterations() { return mSystem->mAdjustIterations[sCollision::getThreadSlot()]; }
};

constexpr KxSphere kBall{0, 0, 0, 1};
constexpr KxCapsule kPill{{0, 0, 0}, {0, 1, 0}, 1};

TEST_F(WorldAdjust, EmptyWorldKeepsTheWantedEnd)
{
    KxVector3 to(3, -2, 7);
    EXPECT_EQ(mSystem->adjustPositionSphere(to, {0, 0, 0}, kBall, Param()), 0u);
    expectNearV(to, {3, -2, 7}, "sphere", 0.0f);
    EXPECT_EQ(mSystem->adjustPositionCapsule(to, {0, 0, 0}, kPill, Param()), 0u);
    expectNearV(to, {3, -2, 7}, "capsule", 0.0f);
}

// The contact is at centre x = 4 for a wall at x = 5: the candidate stops
// 0.01 short along the motion and the skin pushes it 0.1 back out.
TEST_F(WorldAdjust, WallsStopAndSlideFloorsSnap)
{
    build();
    struct AdjustDesc {
        const char* name;
        KxVector3 start, target;
        int32_t budget;
        KxVector3 expected;
        uint32_t result;
    };
    const float diagonalStop = 4.0f - 0.01f / std::sqrt(2.0f);
    const AdjustDesc cases[] = {
        {"head-on into the wall", {0, 1.5f, 0}, {10, 1.5f, 0}, 10, {3.89f, 1.5f, 0}, sCollision::SURFACE_WALL},
        {"slide along the wall", {0, 1.5f, 0}, {10, 1.5f, 10}, 10, {diagonalStop - 0.1f, 1.5f, 10}, 4},
        {"budget 0 is unlimited", {0, 1.5f, 0}, {10, 1.5f, 10}, 0, {diagonalStop - 0.1f, 1.5f, 10}, 4},
        // Budget 1: the first hit ends it at the pushed contact.
        {"budget 1", {0, 1.5f, 0}, {10, 1.5f, 10}, 1, {diagonalStop - 0.1f, 1.5f, diagonalStop}, 4},
        // Falling onto the floor from 0.05 above (within the snap distance):
        // back where the iteration began.
        {"fall within snap", {0, 1.05f, 0}, {0, 0.5f, 0}, 10, {0, 1.05f, 0}, sCollision::SURFACE_FLOOR},
        // From 1 above: stops at the pushed contact.
        {"fall beyond snap", {0, 2, 0}, {0, -1, 0}, 10, {0, 1.11f, 0}, 1},
        {"short of everything", {0, 1.5f, 0}, {2, 1.5f, 1}, 10, {2, 1.5f, 1}, 0},
        // A walk down a slope meeting the floor slides along it.
        {"down onto the floor", {0, 2, 0}, {3, -1, 0}, 10, {3, 1.1f + 0.01f / std::sqrt(2.0f), 0}, 1},
    };
    for (const AdjustDesc& c : cases) {
        Param param;
        param.mMaxIterations = c.budget;
        KxVector3 to = c.target;
        const uint32_t result = mSystem->adjustPositionSphere(to, c.start, kBall, param);
        EXPECT_EQ(result, c.result) << c.name;
        expectNearV(to, c.expected, c.name);
        // Repeating the call gives the same answer.
        KxVector3 again = c.target;
        EXPECT_EQ(mSystem->adjustPositionSphere(again, c.start, kBall, param), result) << c.name;
        expectNearV(again, to, c.name, 0.0f);
    }
}

TEST_F(WorldAdjust, BlockedClimbSlidesOnlyHorizontally)
{
    // The wall leans back: a slide along it climbs.
    build(0.15f);
    for (const bool blocked : {false, true}) {
        Param param;
        param.mbMoveOption4 = blocked;
        KxVector3 to(10, 1.5f, 10);
        const uint32_t result = mSystem->adjustPositionSphere(to, {0, 1.5f, 0}, kBall, param);
        EXPECT_TRUE(result & sCollision::SURFACE_WALL) << blocked;
        // Blocked, only the skin push along the leaning normal lifts it.
        if (blocked)
            EXPECT_NEAR(to.y, 1.5f + 0.1f * 0.15f / std::sqrt(1.0f + 0.15f * 0.15f), 1e-3f);
        else
            EXPECT_GT(to.y, 1.55f);
        EXPECT_GT(to.z, 9.0f) << blocked;
        // Never through the wall.
        EXPECT_LT(to.x, 5.0f + 0.15f * to.y - 1.0f + 1e-3f) << blocked;
    }
}

TEST_F(WorldAdjust, TargetHeightRetryAfterAWallHit)
{
    build();
    // Budget 1 leaves the wall hit above the target height; the retry at
    // the target height takes it down there (and no further: the floor).
    struct RetryDesc {
        bool option2, option8;
        float y;
    };
    for (const RetryDesc c : {RetryDesc{false, true, -1}, RetryDesc{true, false, -1}, RetryDesc{true, true, 2.0f}}) {
        Param param;
        param.mMaxIterations = 1;
        param.mbMoveOption2 = c.option2;
        param.mbMoveOption8 = c.option8;
        KxVector3 to(10, 2, 0);
        mSystem->adjustPositionSphere(to, {0, 4, 0}, kBall, param);
        if (c.y < 0)
            EXPECT_GT(to.y, 2.5f) << c.option2 << c.option8;
        else
            EXPECT_NEAR(to.y, c.y, 1e-3f);
        EXPECT_LT(to.x, 4.0f);
    }
}

TEST_F(WorldAdjust, SlideModeReturnsToTheStart)
{
    build();
    // 0.05 short of the wall, pushed nearly head-on: the skin moves it back
    // and the slide is a short sideways step.
    const KxVector3 start(3.95f, 1.5f, 0);
    for (const bool slide : {false, true}) {
        Param param;
        if (slide)
            param.setSlide(0.1f, 0.5f);
        KxVector3 to(4.45f, 1.5f, 0.02f);
        mSystem->adjustPositionSphere(to, start, kBall, param);
        if (slide)
            expectNearV(to, start, "slide", 0.0f);
        else
            EXPECT_NEAR(to.x, 3.89f, 2e-3f);
    }
    // A wide enough step is kept.
    Param param;
    param.setSlide(0.1f, 0.5f);
    KxVector3 to(3, 1.5f, 2);
    mSystem->adjustPositionSphere(to, {0, 1.5f, 0}, kBall, param);
    expectNearV(to, {3, 1.5f, 2}, "wide step");
}

TEST_F(WorldAdjust, SplitMoveGivesTheSecondHalfItsMinimum)
{
    build();
    Param param;
    param.mMaxIterations = 1;
    // The first half stops at the wall; the second slides along it only
    // with a budget above 1.
    for (const uint32_t minimum : {1u, 3u}) {
        KxVector3 to(10, 1.5f, 10);
        const uint32_t result = mSystem->adjustPositionSplit(to, {0, 1.5f, 0}, kPill, param, minimum, 0.5f);
        EXPECT_TRUE(result & sCollision::SURFACE_WALL);
        EXPECT_LT(to.x, 4.0f);
        if (minimum == 3)
            EXPECT_NEAR(to.z, 4.0f - 0.01f / std::sqrt(2.0f) + 5.0f, 0.02f);
        else
            EXPECT_LT(to.z, 4.5f);
        EXPECT_EQ(mSystem->mAdjustStateA[sCollision::getThreadSlot()], 2u);
    }
    // Halves: a wall met head-on in sweep mode stops the motion there.
    KxVector3 to(10, 1.5f, 0);
    mSystem->adjustPositionCapsuleHalves(to, {0, 1.5f, 0}, kPill, Param());
    expectNearV(to, {3.89f, 1.5f, 0}, "halves");
}

// The contact-state words of the result (bits 20-27): what the carried
// volume and its extension stand on.
uint32_t words(uint32_t result)
{
    return result >> 20;
}

// A sphere runs head-on into the wall at x = 5 carrying a segment or a swept
// sphere; the floor lies at y = 0, or at y = -1 in a moved body.
TEST_F(WorldAdjust, CarriedVolumesReportWhatTheyMeet)
{
    struct CarriedDesc {
        const char* name;
        bool moved;
        int32_t kind;
        KxVector3 a, b;  // segment ends, or centre and sweep
        float radius;    // of the swept sphere
        uint32_t wanted; // the result word
    };
    const uint32_t wall = sCollision::SURFACE_WALL, floor = sCollision::SURFACE_FLOOR;
    const CarriedDesc cases[] = {
        {"segment into the floor", false, 1, {0, 1.5f, 0}, {0, -0.5f, 0}, 0, wall | (floor << 4 | floor) << 20},
        // Nothing under the segment: the type word is rewritten.
        {"segment short of the floor", false, 1, {0, 1.5f, 0}, {0, 0.5f, 0}, 0, wall | 0x400},
        {"segment into the wall", false, 1, {0, 1.5f, 0}, {8, 1.5f, 0}, 0, wall | (wall << 4 | wall) << 20},
        // The segment crosses the floor from below: one-sided, no hit.
        {"segment from below", false, 1, {0, -0.5f, 0}, {0, 1.5f, 0}, 0, wall | 0x400},
        {"swept sphere onto the floor", false, 2, {0, 1.5f, 0}, {0, -3, 0}, 0.5f, wall | (floor << 4 | floor) << 20},
        {"swept sphere short", false, 2, {0, 1.5f, 0}, {0, -0.8f, 0}, 0.5f, wall | 0x400},
        {"segment into the moved floor", true, 1, {0, 1.5f, 0}, {0, -1.5f, 0}, 0, wall | (floor << 4 | floor) << 20},
        {"segment above the moved floor", true, 1, {0, 1.5f, 0}, {0, -0.5f, 0}, 0, wall | 0x400},
    };
    const KxMatrix44 lowered = placement(0.0f, {0, -1, 0});
    for (const bool moved : {false, true}) {
        // A fresh world; the old one goes first (the system is a singleton).
        mSystem.reset();
        mSystem = std::make_unique<sCollision>();
        const uint32_t handle = addBody(*mSystem, floorAndWall(0.0f), kFourWide);
        if (moved) {
            ASSERT_TRUE(mSystem->moveSbcNow(handle, &lowered, false));
        }
        for (const CarriedDesc& c : cases) {
            if (c.moved != moved)
                continue;
            Param param;
            if (c.kind == 1) {
                param.setLineSegment({c.a, c.b}, false, false);
            } else {
                param.mShapeKind = Param::SHAPE_SWEPT_SPHERE;
                param.mSphere = {c.a, c.radius};
                param.mSphereMove = c.b;
            }
            KxVector3 to(10, 1.5f, 0);
            EXPECT_EQ(mSystem->adjustPositionSphere(to, {0, 1.5f, 0}, kBall, param), c.wanted) << c.name;
            // The volume never changes where the shape goes.
            expectNearV(to, {3.89f, 1.5f, 0}, c.name);
        }
    }
}

// A unit's ball (radius 1 at the origin) under a carried volume coming
// down from y = 3: the nearest contact along the volume and along its
// extension, with the surface facing the volume's start.
TEST_F(WorldAdjust, CarriedVolumesMeetUnitGeometries)
{
    uScrollCollisionGeometry unit;
    const uint32_t record[uScrollCollisionGeometry::kAttributeWords] = {sCollision::kAttributeBits};
    const KxGeomSphere shape({0, 0, 0}, 1);
    unit.setGeometry(&shape, record, 0);
    KxGeomSphere& ball = *static_cast<KxGeomSphere*>(unit.getGeometry(0));
    struct GeometryDesc {
        const char* name;
        int32_t kind;
        KxVector3 a, b; // segment ends, or centre and sweep
        float radius;
        KxVector4 ball;
        uint32_t cls;
        float near, far;
    };
    const uint32_t floor = sCollision::SURFACE_FLOOR;
    const GeometryDesc cases[] = {
        {"segment through the ball", 1, {0, 3, 0}, {0, -3, 0}, 0, {0, 0, 0, 1}, floor, 2.0f / 6.0f, 2.0f / 6.0f},
        {"segment beside it", 1, {2, 3, 0}, {2, -3, 0}, 0, {0, 0, 0, 1}, 0, FLT_MAX, FLT_MAX},
        // The sphere stops with its centre 1.5 above the ball's; the
        // extension (0.5 past the sweep) meets the ball's top. Both are
        // fractions of the sweep.
        {"swept sphere onto the ball", 2, {0, 3, 0}, {0, -6, 0}, 0.5f, {0, 0, 0, 1}, floor, 1.5f / 6.0f, 2.0f / 6.0f},
        {"swept sphere short of it", 2, {0, 3, 0}, {0, -1, 0}, 0.5f, {0, 0, 0, 1}, 0, FLT_MAX, FLT_MAX},
    };
    KxGeomSphere world({0, 0, 0}, 1), local({0, 0, 0}, 1);
    for (const GeometryDesc& c : cases) {
        Param param;
        if (c.kind == 1) {
            param.setLineSegment({c.a, c.b}, false, false);
        } else {
            param.mShapeKind = Param::SHAPE_SWEPT_SPHERE;
            param.mSphere = {c.a, c.radius};
            param.mSphereMove = c.b;
        }
        sCollision::ScrCollisionInfoAdjustPosition query({0, 5, 0}, {1, 0, 0}, &world, &local, 0.1f, true);
        query.mpParam = &param;
        query.mpSystem = mSystem.get();
        query.mInfo.mpGeometryUnit = &unit;
        if (c.kind == 1)
            query.setLimitSegmentWorld(nullptr);
        else
            query.setLimitSphereWorld(nullptr);
        ball.mSphere = {c.ball.x, c.ball.y, c.ball.z, c.ball.w};
        EXPECT_EQ(query.checkLimitGeometry(ball), c.cls) << c.name;
        EXPECT_NEAR(query.mLimitHit[0].mDistance, c.near, 1e-4f) << c.name;
        EXPECT_NEAR(query.mLimitHit[1].mDistance, c.far, 1e-4f) << c.name;
        if (c.cls == 0)
            continue;
        expectNearV(query.mLimitHit[0].mPlane.getVector3(), {0, 1, 0}, c.name, 1e-4f);
        EXPECT_EQ(query.mLimitHit[0].mRecord.mpGeometryUnit, &unit) << c.name;
        // A farther geometry changes nothing; a nearer one replaces both.
        ball.mSphere = {0, -1, 0, 1};
        EXPECT_EQ(query.checkLimitGeometry(ball), 0u) << c.name;
        EXPECT_NEAR(query.mLimitHit[0].mDistance, c.near, 1e-4f) << c.name;
        ball.mSphere = {0, 1, 0, 1};
        EXPECT_EQ(query.checkLimitGeometry(ball), floor) << c.name;
        EXPECT_LT(query.mLimitHit[0].mDistance, c.near) << c.name;
        EXPECT_LT(query.mLimitHit[1].mDistance, c.far) << c.name;
    }

    // A sphere grazing the ball's side: the sphere cast meets it (centre
    // 0.9 above the ball's, 2.1 of the sweep of 6), the extension from its
    // centre passes beside it and records no far hit.
    Param grazing;
    grazing.mShapeKind = Param::SHAPE_SWEPT_SPHERE;
    grazing.mSphere = {KxVector3(1.2f, 3, 0), 0.5f};
    grazing.mSphereMove = {0, -6, 0};
    sCollision::ScrCollisionInfoAdjustPosition query({0, 5, 0}, {1, 0, 0}, &world, &local, 0.1f, true);
    query.mpParam = &grazing;
    query.mpSystem = mSystem.get();
    query.mInfo.mpGeometryUnit = &unit;
    query.setLimitSphereWorld(nullptr);
    ball.mSphere = {0, 0, 0, 1};
    query.checkLimitGeometry(ball);
    EXPECT_NEAR(query.mLimitHit[0].mDistance, 2.1f / 6.0f, 1e-4f);
    EXPECT_EQ(query.mLimitHit[1].mDistance, FLT_MAX);
    EXPECT_FALSE(query.mLimitHit[1].mbValid);
}

TEST(CarriedSegment, MeetsTrianglesFromTheFrontOnly)
{
    // Facing up (y), in the plane y = 0; its long edge runs along x at z = 0.
    const KxTriangle tri{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    const KxPlane plane{0, 1, 0, 0};
    struct SegmentDesc {
        const char* name;
        KxVector3 a, b;
        bool hit;
        float t;
    };
    const SegmentDesc cases[] = {
        {"down through", {0.2f, 1, 0.2f}, {0.2f, -1, 0.2f}, true, 0.5f},
        {"ends on the plane", {0.2f, 1, 0.2f}, {0.2f, 0, 0.2f}, true, 1.0f},
        {"up through the back", {0.2f, -1, 0.2f}, {0.2f, 1, 0.2f}, false, 0},
        {"in the plane", {0.2f, 0, 0.2f}, {0.5f, 0, 0.2f}, false, 0},
        {"nearly parallel", {0.2f, 0.00001f, 0.2f}, {0.8f, -0.00004f, 0.2f}, false, 0},
        {"stops above", {0.2f, 2, 0.2f}, {0.2f, 0.5f, 0.2f}, false, 0},
        {"0.009 outside an edge", {0.5f, 1, -0.009f}, {0.5f, -1, -0.009f}, true, 0.5f},
        {"0.02 outside an edge", {0.5f, 1, -0.02f}, {0.5f, -1, -0.02f}, false, 0},
    };
    for (const SegmentDesc& c : cases) {
        KxContactInfo contact;
        const bool hit =
            sCollision::ScrCollisionInfoAdjustPosition::intersectSegmentTriangle({c.a, c.b}, tri, plane, &contact);
        EXPECT_EQ(hit, c.hit) << c.name;
        if (!hit || !c.hit)
            continue;
        EXPECT_NEAR(contact.travelled, c.t, 1e-6f) << c.name;
        expectNearV(contact.point, c.a + (c.b - c.a) * c.t, c.name, 1e-6f);
        expectNearV(contact.normal, (c.b - c.a).getNormalized(), c.name, 1e-6f);
    }
}

// Turned about z (row vectors: x goes to (cos, sin, 0)), then shifted.
KxMatrix44 turnAboutZ(float degrees, const KxVector3& at)
{
    const float a = degrees * 3.14159265f / 180.0f;
    KxMatrix44 m;
    m.setRow(0, {std::cos(a), std::sin(a), 0, 0});
    m.setRow(1, {-std::sin(a), std::cos(a), 0, 0});
    m.setRow(3, {at.x, at.y, at.z, 1});
    return m;
}

// Names in turn each triangle of part 0 of the record's body whose stored
// normal is near `normal`, calling visit for it.
template <typename Visit>
void forTrianglesFacing(sCollision& system, sCollision::SbcInfo& record, const KxVector3& normal, Visit visit)
{
    const rCollision& mesh = *system.getSbcArray().getSbc(uint32_t(record.mSbcNoRes))->mpCollision;
    const rCollision::Part& part = *record.mpPartsData;
    for (uint32_t q = 0; q < part.mPairNum; ++q) {
        for (const uint16_t t : mesh.getPairs()[part.mFirstPair + q].mTriangle) {
            if (t == rCollision::kNoTriangle)
                continue;
            const rCollision::Triangle& tri = mesh.getTriangles()[part.mFirstTriangle + t];
            if (KxVector3(tri.mNormal[0], tri.mNormal[1], tri.mNormal[2]).dot(normal) < 0.99f)
                continue;
            record.mQuadNo = int32_t(q);
            record.mTriangleNo = int32_t(t);
            record.mpTriangle = &tri;
            record.mpAttribute = mesh.getAttributes()[tri.mAttribute].mWord;
            visit(record);
        }
    }
}

// A limit hit on a placed body's wall (x = 5 facing -x: offset 5 in the
// body's frame) or a placed unit's ball (met on top: facing up, offset -1)
// is kept in that frame; the refresh carries normal and class into the
// world by the placement and scales the offset by how far the normal
// turned (the shift plays no part). A hit on an unplaced body keeps its
// values, and a refresh with no new hit changes nothing.
TEST_F(WorldAdjust, RefreshTurnsLimitHitsIntoTheWorld)
{
    const uint32_t handle = addBody(*mSystem, floorAndWall(0.0f), kFourWide);
    uScrollCollisionGeometry unit;
    const uint32_t attributes[uScrollCollisionGeometry::kAttributeWords] = {sCollision::kAttributeBits};
    const KxGeomSphere ballShape({0, 0, 0}, 1);
    unit.setGeometry(&ballShape, attributes, 0);
    struct TurnDesc {
        const char* name;
        bool unit, placed;
        float degrees;
        KxVector3 normal;
        uint32_t cls;
        float offset;
    };
    const uint32_t floor = sCollision::SURFACE_FLOOR, wall = sCollision::SURFACE_WALL;
    const TurnDesc cases[] = {
        {"wall, shifted only", false, true, 0, {-1, 0, 0}, wall, 5},
        {"wall turned into a floor", false, true, -90, {0, 1, 0}, floor, 0},
        {"wall turned over", false, true, 180, {1, 0, 0}, wall, -5},
        {"wall of an unplaced body", false, false, 0, {-1, 0, 0}, wall, 5},
        {"ball, shifted only", true, true, 0, {0, 1, 0}, floor, -1},
        {"ball turned over", true, true, 180, {0, -1, 0}, sCollision::SURFACE_CEILING, 1},
        {"ball turned on its side", true, true, 90, {-1, 0, 0}, wall, 0},
    };
    KxGeomSphere world({0, 0, 0}, 1), local({0, 0, 0}, 1);
    for (const TurnDesc& c : cases) {
        const KxMatrix44 turned = turnAboutZ(c.degrees, {0, 2, 0});
        ASSERT_TRUE(mSystem->moveSbcNow(handle, c.placed && !c.unit ? &turned : nullptr, false));
        unit.mMoveMatrix.setMatrix(&turned, false, false);
        // The limit segment, given in the frame of what it meets.
        const KxLineSegment own =
            c.unit ? KxLineSegment{{0, 3, 0}, {0, -3, 0}} : KxLineSegment{{0, 1.5f, 0}, {8, 1.5f, 0}};
        const KxMatrix44& m = c.placed ? turned : KxMatrix44();
        Param param;
        param.setLineSegment({m.transformPoint(own.p0), m.transformPoint(own.p1)}, false, false);
        sCollision::ScrCollisionInfoAdjustPosition query({0, 5, 0}, {1, 0, 0}, &world, &local, 0.1f, true);
        query.mpParam = &param;
        query.mpSystem = mSystem.get();
        if (c.unit) {
            ASSERT_TRUE(query.mInfo.setGeometryHit(&unit, 0, 2));
            query.setLimitSegmentLocal(nullptr, query.mInfo);
            query.checkLimitGeometry(*unit.getGeometry(0));
        } else {
            // A part under its body's placement, as the walk enters it.
            sCollision::SbcInfo record;
            ASSERT_TRUE(record.setSbcBodyHit(int32_t(handle), 0, 2) && record.setParts(0));
            query.setLimitSegmentLocal(nullptr, record);
            forTrianglesFacing(*mSystem, record, {-1, 0, 0},
                               [&](sCollision::SbcInfo& r) { query.checkLimitTriangle(r); });
        }
        ASSERT_TRUE(query.mLimitHit[0].mbValid) << c.name;
        // In the frame of what was hit until the refresh.
        EXPECT_EQ(query.mLimitHit[0].mClass, c.unit ? floor : wall) << c.name;
        EXPECT_NEAR(query.mLimitHit[0].mPlane.w, c.unit ? -1.0f : 5.0f, 1e-5f) << c.name;
        for (int32_t refresh = 0; refresh < 2; ++refresh) {
            query.refreshLimitHits();
            for (const auto& limit : query.mLimitHit) {
                EXPECT_FALSE(limit.mbValid) << c.name;
                EXPECT_EQ(limit.mClass, c.cls) << c.name;
                expectNearV(limit.mPlane.getVector3(), c.normal, c.name, 1e-5f);
                EXPECT_NEAR(limit.mPlane.w, c.offset, 1e-5f) << c.name;
            }
            EXPECT_EQ(query.mContactState[0], c.cls) << c.name;
            EXPECT_EQ(query.mContactState[1], c.cls) << c.name;
        }
    }
}

// A sphere (radius 1 at (0, 2, 0)) swept by (2, -2, 0) meets the floor and
// a wall at x = 2 at the same moment, in two bodies alike. Of two limit
// hits at the same distance the later (always in the second body) replaces
// the held one only when it is steep over a floor, or a wall over a floor
// or steep surface; the tie holds across a pass boundary, and a nearer hit
// always wins.
TEST_F(WorldAdjust, SweptSphereLimitTiesGoToTheSteeperSurface)
{
    Mesh mesh = floorAndWall(0.0f);
    for (MeshTriangle& t : mesh[0][1].triangles)
        for (KxVector3& p : t.p)
            p.x = 2.0f;
    Mesh nearer = floorAndWall(0.0f);
    for (MeshTriangle& t : nearer[0][1].triangles)
        for (KxVector3& p : t.p)
            p.x = 1.5f;
    const uint32_t handle = addBody(*mSystem, mesh, kFourWide);
    const uint32_t twin = addBody(*mSystem, mesh, kFourWide);
    const uint32_t closer = addBody(*mSystem, nearer, kFourWide);
    struct TieDesc {
        const char* name;
        uint32_t type;
        KxVector3 first, second;   // normals of the triangles met in turn
        bool steepFirst, steepSec; // met while a level floor counts as steep
        uint32_t cls;              // the held class afterwards
        bool secondHeld;
    };
    const KxVector3 up(0, 1, 0), side(-1, 0, 0);
    const uint32_t floor = sCollision::SURFACE_FLOOR, steep = sCollision::SURFACE_STEEP,
                   wall = sCollision::SURFACE_WALL;
    const TieDesc cases[] = {
        {"wall after floor", 0, up, side, false, false, wall, true},
        {"floor after wall", 0, side, up, false, false, wall, false},
        // Move type 2 takes a floor for a steep surface.
        {"wall after steep", 2, up, side, false, false, wall, true},
        {"steep after wall", 2, side, up, false, false, wall, false},
        {"steep after floor", 0, up, up, false, true, steep, true},
        {"floor after steep", 0, up, up, true, false, steep, false},
        {"floor after floor", 0, up, up, false, false, floor, false},
        {"wall after wall", 0, side, side, false, false, wall, false},
    };
    const float floorCos = mSystem->mFloorCos;
    KxGeomSphere world({0, 0, 0}, 1), local({0, 0, 0}, 1);
    for (const TieDesc& c : cases) {
        Param param;
        param.mMoveFlags = c.type;
        param.mShapeKind = Param::SHAPE_SWEPT_SPHERE;
        param.mSphere = {KxVector3(0, 2, 0), 1};
        param.mSphereMove = {2, -2, 0};
        sCollision::ScrCollisionInfoAdjustPosition query({0, 5, 0}, {1, 0, 0}, &world, &local, 0.1f, true);
        query.mpParam = &param;
        query.mpSystem = mSystem.get();
        query.setLimitSphereWorld(nullptr);
        const auto meet = [&](uint32_t body, const KxVector3& normal, bool asSteep) {
            sCollision::SbcInfo record;
            ASSERT_TRUE(record.setSbcHit(int32_t(body), 0, 0, 2));
            mSystem->mFloorCos = asSteep ? 1.0f : floorCos;
            forTrianglesFacing(*mSystem, record, normal,
                               [&](sCollision::SbcInfo& r) { query.checkLimitSphereTriangle(r); });
            mSystem->mFloorCos = floorCos;
        };
        meet(handle, c.first, c.steepFirst);
        const float distance = query.mLimitHit[0].mDistance;
        EXPECT_NEAR(distance, 0.5f, 1e-6f) << c.name;
        query.refreshLimitHits();
        query.resetAdjustIteration();
        meet(twin, c.second, c.steepSec);
        EXPECT_EQ(query.mLimitHit[0].mDistance, distance) << c.name;
        EXPECT_EQ(query.mLimitHit[0].mClass, c.cls) << c.name;
        EXPECT_EQ(query.mLimitHit[0].mRecord.mSbcNo, int32_t(c.secondHeld ? twin : handle)) << c.name;
        meet(closer, side, false);
        EXPECT_LT(query.mLimitHit[0].mDistance, distance) << c.name;
        EXPECT_EQ(query.mLimitHit[0].mRecord.mSbcNo, int32_t(closer)) << c.name;
    }
}

// Climbing blocked while the carried segment stands on the floor: the slide
// follows the line where the wall meets the floor, never up the leaning
// wall, and goes no farther than the motion left.
TEST_F(WorldAdjust, BlockedClimbFollowsTheCreaseUnderTheVolume)
{
    build(0.15f);
    Param param;
    param.mbMoveOption4 = true;
    param.setLineSegment({{0, 1.5f, 0}, {0, -0.5f, 0}}, false, false);
    KxVector3 to(10, 1.5f, 10);
    const uint32_t result = mSystem->adjustPositionSphere(to, {0, 1.5f, 0}, kBall, param);
    EXPECT_TRUE(result & sCollision::SURFACE_WALL);
    EXPECT_EQ(words(result), 0x11u);
    EXPECT_NEAR(to.y, 1.5f + 0.1f * 0.15f / std::sqrt(1.0f + 0.15f * 0.15f), 1e-3f);
    EXPECT_GT(to.z, 6.0f);
    EXPECT_LE(to.z, 10.0f + 1e-3f);
    EXPECT_LT(to.x, 5.0f + 0.15f * to.y - 1.0f + 1e-3f);
}

// Two walls closer than the sphere's diameter: every iteration overlaps
// one of them and the motion along the corridor never shrinks.
TEST_F(WorldAdjust, UnlimitedBudgetStillEndsOnAWedgedShape)
{
    Mesh mesh(1);
    MeshPair a, b;
    a.triangles.push_back({{{1, -10, -20}, {1, -10, 20}, {1, 10, 20}}, 0});
    b.triangles.push_back({{{-1, -10, -20}, {-1, 10, 20}, {-1, -10, 20}}, 0});
    mesh[0].push_back(a);
    mesh[0].push_back(b);
    addBody(*mSystem, mesh, kFourWide);
    Param param;
    param.mMaxIterations = 0;
    KxVector3 to(0, 0, 5);
    const uint32_t result = mSystem->adjustPositionSphere(to, {0, 0, 0}, {0, 0, 0, 1.5f}, param);
    EXPECT_TRUE(result & 0x20);
    EXPECT_LE(iterations(), 64);
}

// Random static meshes: from starts clear of every triangle, the resolved
// sphere or capsule never sinks by more than 1e-3 into a triangle whose
// front it started on (triangles are solid from the front only), and the
// same call answers the same.
TEST_F(WorldAdjust, ResolvedShapesDoNotPenetrate)
{
    const Mesh mesh = randomMesh(7, 1, 40, 12.0f);
    addBody(*mSystem, mesh, kFourWide);
    std::vector<KxTriangle> triangles;
    for (const auto& part : mesh)
        for (const MeshPair& pair : part)
            for (const MeshTriangle& t : pair.triangles)
                triangles.push_back(corners(t));
    // Clearance of a segment (a point when both ends agree) of radius r
    // from the triangles whose front `from` lies on.
    const auto clearance = [&](const KxVector3& a, const KxVector3& b, float r, const KxVector3& from) {
        float worst = FLT_MAX;
        for (const KxTriangle& t : triangles) {
            const KxVector3 n = (t.p1 - t.p0).cross(t.p2 - t.p0);
            if (n.dot(from - t.p0) <= 0.0f)
                continue;
            for (int i = 0; i <= 8; ++i) {
                const KxVector3 p = a + (b - a) * (float(i) / 8.0f);
                worst = std::fmin(worst, std::sqrt(KxCollision::distSqPointTriangle(t, p)) - r);
            }
        }
        return worst;
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-2.0f, 14.0f), step(-4.0f, 4.0f);
    int32_t tried = 0;
    for (int32_t i = 0; i < 300 && tried < 120; ++i) {
        const KxVector3 start(pos(rng), pos(rng), pos(rng));
        const bool capsule = i % 2 == 1;
        const KxVector3 top = capsule ? kPill.p1 * 0.5f : KxVector3(0, 0, 0);
        const float r = 0.5f;
        if (clearance(start, start + top, r, start) < 0.05f)
            continue;
        ++tried;
        const KxVector3 target = start + KxVector3(step(rng), step(rng), step(rng));
        KxVector3 to = target, again = target;
        uint32_t first, second;
        if (capsule) {
            const KxCapsule shape{{0, 0, 0}, top, r};
            first = mSystem->adjustPositionCapsule(to, start, shape, Param());
            second = mSystem->adjustPositionCapsule(again, start, shape, Param());
        } else {
            const KxSphere shape{0, 0, 0, r};
            first = mSystem->adjustPositionSphere(to, start, shape, Param());
            second = mSystem->adjustPositionSphere(again, start, shape, Param());
        }
        EXPECT_GE(clearance(to, to + top, r, start), -1e-3f) << i;
        EXPECT_EQ(first, second) << i;
        expectNearV(to, again, "repeat", 0.0f);
    }
    EXPECT_GE(tried, 60);
}

// Counts the triangles an adjustment's walks hand to the filter.
class VisitCounter : public KxObject {
public:
    bool count(sCollision::SbcInfo*, uint32_t)
    {
        ++visits;
        return true;
    }
    int visits = 0;
};

// The parameter's extra box widens every walk of an adjustment: the floor
// far below the moving ball is walked only with a box around it, and the
// ball ends where it would without one.
TEST_F(WorldAdjust, TheExtraBoxWidensTheWalks)
{
    build();
    for (const bool extra : {false, true}) {
        VisitCounter counter;
        Param param;
        param.setFilterCallback(&counter, static_cast<Param::FilterFunc>(&VisitCounter::count), 0);
        if (extra)
            param.mExtraBox = {{-1, -1, -1}, {1, 1, 1}};
        KxVector3 to(1, 8, 0);
        mSystem->adjustPositionSphere(to, {0, 8, 0}, kBall, param);
        expectNearV(to, {1, 8, 0}, "free flight", 0.0f);
        if (extra)
            EXPECT_GT(counter.visits, 0);
        else
            EXPECT_EQ(counter.visits, 0);
    }
}

} // namespace
