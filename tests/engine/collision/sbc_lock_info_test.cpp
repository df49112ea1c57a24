#include <gtest/gtest.h>

#include <cmath>

#include "collision_fixture.h"
#include "dynamic_unit_fixture.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/dynamic_sbc.h"
#include "engine/collision/sbc_info.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_cylinder.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/math/geometry/geom_triangle.h"
#include "world_fixture.h"

namespace {

using namespace world_fixture;
using LockInfo = sCollision::SbcLockInfo;
using TriangleInfo = sCollision::TriangleInfo;

void expectVectorNear(const KxVector3& a, const KxVector3& b, const char* name, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << name;
    EXPECT_NEAR(a.y, b.y, tolerance) << name;
    EXPECT_NEAR(a.z, b.z, tolerance) << name;
}

KxMatrix44 turnOf(const KxQuaternion& q)
{
    KxMatrix44 m;
    m.setQuaternion(q);
    return m;
}

// Two orientations are the same turn when they carry the axes alike.
void expectSameTurn(const KxQuaternion& a, const KxMatrix44& expected, const char* name)
{
    const KxMatrix44 m = turnOf(a);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.m[r][c], expected.m[r][c], 1e-4f) << name << " [" << r << "][" << c << "]";
}

KxMatrix44 rotationPart(const KxMatrix44& m)
{
    KxMatrix44 r = m;
    r.setRow(3, {0, 0, 0, 1});
    return r;
}

const KxQuaternion kStanding{0.0f, 0.3826834f, 0.0f, 0.9238795f}; // 45 degrees about Y

// A geometry unit of one geometry.
struct OneGeometryUnit {
    explicit OneGeometryUnit(KxGeometry* shape)
    {
        const uint32_t record[uScrollCollisionGeometry::kAttributeWords] = {sCollision::kAttributeBits};
        unit.setGeometry(shape, record, 0);
    }
    uScrollCollisionGeometry unit;
};

class SurfaceLock : public CollisionWorld {
protected:
    // A sphere dropped onto the floor body from above (x, z) in the world.
    TriangleInfo standOn(float x, float z)
    {
        TriangleInfo hit;
        KxVector3 target(x, -20, z);
        const sCollision::Param param;
        EXPECT_NE(mSystem->castSphere(target, {x, 5, z}, {0, 0, 0, 0.5f}, &hit, param), 0);
        return hit;
    }
};

// A model on a platform body: carried along with the body's step, turned
// with it; a still step, a disabled part or a body that never moves does
// not carry it, and the record stays.
TEST_F(SurfaceLock, StaticPartCarriesTheContact)
{
    const uint32_t platform = addBody(*mSystem, levelSquare(0.0f, 10.0f), kFourWide);
    const KxMatrix44 first = placement(0.0f, {0, 0, 0}), before = placement(10.0f, {1, 2, 0}),
                     after = placement(40.0f, {3, 2.5f, -1});
    ASSERT_TRUE(mSystem->moveSbcNow(platform, &first, false));
    ASSERT_TRUE(mSystem->moveSbcNow(platform, &before, false));
    const TriangleInfo hit = standOn(2.0f, 1.5f);
    ASSERT_EQ(hit.mSbcNo, int32_t(platform));
    LockInfo lock;
    lock.lock(hit, kStanding);
    EXPECT_EQ(lock.mSbcNo, int32_t(platform));
    const KxVector3 contact = hit.mPos.getVector3();

    ASSERT_TRUE(mSystem->moveSbcNow(platform, &after, false));
    KxVector3 position, normal;
    KxQuaternion orientation;
    uintptr_t owner = 99;
    mSystem->getSbcArray().getSbc(platform)->mOwnerId = 7;
    ASSERT_TRUE(lock.follow({}, &position, &orientation, &normal, &owner));
    const KxMatrix44 step = before.getInverse() * after;
    expectVectorNear(position, step.transformPoint(contact), "position", 1e-3f);
    expectVectorNear(normal, after.transformVector({0, 1, 0}), "normal");
    EXPECT_EQ(owner, 7u);
    expectSameTurn(orientation, turnOf(kStanding) * rotationPart(step), "orientation");
    KxQuaternion turn;
    lock.getMoveRotation(&turn);
    expectSameTurn(turn, rotationPart(step), "move rotation");
    KxMatrix44 delta;
    LockInfo::calcMoveDelta(mSystem->getSbcArray().getSbc(platform)->mMoveMatrix, &delta);
    expectVectorNear(delta.transformPoint(contact), step.transformPoint(contact), "move delta", 1e-3f);

    // A still step, then a disabled part: not followed, the record kept.
    ASSERT_TRUE(mSystem->moveSbcNow(platform, &after, true));
    EXPECT_FALSE(lock.follow({}, &position, &orientation, &normal, &owner));
    EXPECT_EQ(lock.mSbcNo, int32_t(platform));
    ASSERT_TRUE(mSystem->moveSbcNow(platform, &before, false));
    mSystem->getSbcArray().getSbc(platform)->getParts(0)->mbEnable = 0;
    EXPECT_FALSE(lock.follow({}, &position, &orientation, &normal, &owner));
    EXPECT_EQ(lock.mSbcNo, int32_t(platform));

    // Ground that never moves.
    TearDown();
    SetUp();
    const uint32_t ground = addBody(*mSystem, levelSquare(0.0f, 10.0f), kFourWide);
    LockInfo still;
    still.lock(standOn(0, 0), kStanding);
    EXPECT_EQ(still.mSbcNo, int32_t(ground));
    EXPECT_FALSE(still.follow({}, &position, &orientation, &normal, &owner));
    EXPECT_EQ(still.mSbcNo, int32_t(ground));
}

// Nothing to lock leaves the record alone; nothing to follow empties it.
TEST(SurfaceLockRecord, EmptyHitsAndUnfollowableKinds)
{
    LockInfo lock;
    lock.mSbcNo = 3;
    lock.lock(TriangleInfo(), kStanding);
    EXPECT_EQ(lock.mSbcNo, 3);

    KxVector3 position, normal;
    KxQuaternion orientation;
    uintptr_t owner = 5;
    TriangleInfo field;
    field.setHeightFieldHit(0, 1, 2, 3);
    lock.lock(field, kStanding);
    EXPECT_EQ(lock.mHeightFieldNo, 0);
    EXPECT_FALSE(lock.follow({}, &position, &orientation, &normal, &owner));
    EXPECT_EQ(lock.mHeightFieldNo, -1);
    EXPECT_EQ(owner, 0u);

    // A geometry kind without a lock rule empties the record.
    KxGeomCylinder cylinder;
    OneGeometryUnit holder(&cylinder);
    TriangleInfo onCylinder;
    ASSERT_TRUE(onCylinder.setGeometryHit(&holder.unit, 0, 2));
    lock.lock(onCylinder, kStanding);
    EXPECT_EQ(lock.mpGeometryUnit, nullptr);
    EXPECT_FALSE(lock.follow({}, &position, &orientation, &normal, &owner));
}

// A dynamic unit's triangle: the contact keeps its barycentric place as the
// vertices move, the turn of the face normal turns the orientation; a dying
// unit empties the record.
TEST(SurfaceLockRecord, DynamicUnitTriangle)
{
    dynamic_unit_fixture::DynamicUnit d;
    d.unit.setState(cUnit::STATE_ACTIVE);
    TriangleInfo hit;
    hit.setDynamicHit(&d.unit, 0, 0, 0);
    KxVector4 v0, v1, v2;
    hit.getTriangle(&v0, &v1, &v2);
    const KxVector3 at = v0.getVector3() * 0.5f + v1.getVector3() * 0.25f + v2.getVector3() * 0.25f;
    hit.mPos = {at, 1};
    LockInfo lock;
    lock.lock(hit, kStanding);
    EXPECT_EQ(lock.mpLockDynamicSbc, &d.unit);

    // Tilted 90 degrees about X and lifted: every vertex (x, y, z) goes to
    // (x, -z, y) + (0, 3, 0).
    for (KxVector4& v : d.unit.mSkinnedPositions)
        v = {v.x, 3 - v.z, v.y, 1};
    KxVector3 position, normal;
    KxQuaternion orientation;
    uintptr_t owner = 1;
    ASSERT_TRUE(lock.follow({}, &position, &orientation, &normal, &owner));
    EXPECT_EQ(owner, 0u);
    expectVectorNear(position, {at.x, 3 - at.z, at.y}, "position");
    const KxVector3 before = lock.mLockNormal;
    expectVectorNear(turnOf(orientation).transformVector(turnOf(kStanding).getInverse().transformVector(before)),
                     normal, "the face's turn");

    d.unit.setState(cUnit::STATE_DYING);
    EXPECT_FALSE(lock.follow({}, &position, &orientation, &normal, &owner));
    EXPECT_EQ(lock.mbDynamic, 0);
}

// Geometry units: each kind locks the contact in its own terms and follows
// it as the unit moves (turning the orientation while the unit carries).
TEST(SurfaceLockRecord, GeometryUnitKinds)
{
    KxMatrix44 boxFrame;
    boxFrame.setEulerTranslation({0, 0.5235988f, 0}, {1, 0, 0});
    const KxVector3 boxPoint = boxFrame.transformPoint({0.5f, 2, -0.3f});
    struct Desc {
        const char* name;
        KxGeometry* shape;
        KxVector3 point;  // in the unit's frame, on the surface
        KxVector3 normal; // there, in the unit's frame
        int32_t region;
    };
    KxGeomSphere sphere({1, 0, 0}, 1);
    KxGeomCapsule capsule({0, 0, 0}, {0, 0, -2}, 0.5f);
    KxGeomAABB box({-2, -2, -2}, {2, 2, 2});
    KxGeomOBB oriented(boxFrame, {2, 2, 2});
    KxGeomTriangle triangle;
    triangle.mTriangle = {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}};
    const KxVector3 edge = KxVector3(2, 2, 0.7f);
    const KxVector3 corner = KxVector3(2, -2, 2);
    const KxVector3 inside = KxVector3(0.2f, 0.5f, -0.5f);
    const Desc cases[] = {
        {"sphere", &sphere, {1, 1, 0}, {0, 1, 0}, 0},
        {"capsule along -Z", &capsule, {0.5f, 0, -1.2f}, {1, 0, 0}, 0},
        {"box face", &box, {0.5f, 2, -0.3f}, {0, 1, 0}, 0x08},
        {"box face exactly on the shrunk plane", &box, {1, 2, 0}, {0, 1, 0}, 0x08},
        {"box edge", &box, edge, edge.getNormalized(), 0x0A},
        {"box corner", &box, corner, corner.getNormalized(), 0x26},
        {"box inside", &box, inside, inside.getNormalized(), 0},
        {"oriented box face", &oriented, boxPoint, boxFrame.transformVector({0, 1, 0}), 0x08},
        {"triangle", &triangle, {0.5f, 0, 0.5f}, {0, -1, 0}, 0},
    };
    KxMatrix44 from, to;
    from.setEulerTranslation({0.2f, 0.4f, 0}, {5, 1, 0});
    to.setEulerTranslation({0.3f, 1.1f, -0.2f}, {6, 0, 2});
    for (const Desc& c : cases) {
        OneGeometryUnit holder(c.shape);
        uScrollCollisionGeometry& unit = holder.unit;
        KxObject owner;
        unit.mpOwner = &owner;
        unit.setState(cUnit::STATE_ACTIVE);
        unit.setFlag(0x400, true);
        unit.mMoveMatrix.setMatrix(&from, false, true);
        TriangleInfo hit;
        ASSERT_TRUE(hit.setGeometryHit(&unit, 0, 2));
        hit.mGeometryNo = 0;
        hit.mPos = {from.transformPoint(c.point), 1};
        LockInfo lock;
        lock.lock(hit, kStanding);
        ASSERT_EQ(lock.mpGeometryUnit, &unit) << c.name;
        EXPECT_EQ(lock.mLockRegion, c.region) << c.name;

        unit.mMoveMatrix.setMatrix(&to, false, true);
        ASSERT_FALSE(unit.mMoveMatrix.mFlgStill) << c.name;
        KxVector3 position, normal;
        KxQuaternion orientation;
        uintptr_t followedOwner = 0;
        ASSERT_TRUE(lock.follow({}, &position, &orientation, &normal, &followedOwner)) << c.name;
        expectVectorNear(position, to.transformPoint(c.point), c.name, 1e-3f);
        expectVectorNear(normal, to.transformVector(c.normal), c.name, 1e-3f);
        EXPECT_EQ(followedOwner, reinterpret_cast<uintptr_t>(&owner)) << c.name;
        expectSameTurn(orientation, turnOf(kStanding) * rotationPart(from.getInverse() * to), c.name);

        // Without the carry flag the unit's step moves the contact only.
        unit.setFlag(0x400, false);
        ASSERT_TRUE(lock.follow({}, &position, &orientation, &normal, &followedOwner)) << c.name;
        expectSameTurn(orientation, turnOf(kStanding), c.name);
    }
    // The capsule pointing down -Z turns half way round Y (the 0.01 rule
    // picks X, and Z x X is Y).
    OneGeometryUnit holder(&capsule);
    TriangleInfo hit;
    ASSERT_TRUE(hit.setGeometryHit(&holder.unit, 0, 2));
    hit.mPos = {0.5f, 0, -1, 1};
    LockInfo lock;
    lock.lock(hit, kStanding);
    EXPECT_NEAR(lock.mLockAxisRot.y, 1.0f, 1e-6f);
    EXPECT_NEAR(lock.mLockParam, 1.0f, 1e-6f);
    expectVectorNear(turnOf(lock.mLockAxisRot).transformVector({0, 0, 1}), {0, 0, -1}, "capsule axis");
}

} // namespace
