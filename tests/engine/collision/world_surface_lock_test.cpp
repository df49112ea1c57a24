#include <gtest/gtest.h>

#include "collision_fixture.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_array.h"
#include "engine/collision/sbc_info.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/collision/scroll_collision_sbc.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "world_fixture.h"

namespace {

using namespace world_fixture;
using Param = sCollision::Param;

const KxSphere kModel{0, 0, 0, 0.5f};
const KxVector3 kDown{0, -2, 0};

class WorldSurfaceLock : public CollisionWorld {
protected:
    // Both operations leave the caller's parameter as it was.
    void expectUntouched(const Param& param) const
    {
        EXPECT_EQ(param.mIgnoreKind, Param::IGNORE_NONE);
        EXPECT_EQ(param.mpIgnoreObject, nullptr);
        EXPECT_EQ(param.mbSearchDynamicSbc, mSearchDynamic);
    }
    bool mSearchDynamic = true;
};

// A model standing on a platform that travels a path (sliding, rising and
// turning) stays where it stood on it, frame after frame: follow early in
// the frame, lock again at the end.
TEST_F(WorldSurfaceLock, ModelRidesAPlatformAlongAPath)
{
    const uint32_t platform = addBody(*mSystem, levelSquare(0.0f, 10.0f), kFourWide);
    // The first change of a placement still counts as still: two before
    // the ride starts.
    KxMatrix44 at = placement(0.0f, {-0.3f, 0, 0});
    ASSERT_TRUE(mSystem->moveSbcNow(platform, &at, false));
    at = placement(0.0f, {0, 0, 0});
    ASSERT_TRUE(mSystem->moveSbcNow(platform, &at, false));
    const Param param;
    sCollision::SbcLockInfo lock;
    // 0.1 clear of the top.
    KxVector4 position{2, 0.6f, -1, 0};
    const KxVector3 onPlatform = position.getVector3();
    ASSERT_TRUE(mSystem->lockSurface(position.getVector3(), position.getVector3() + kDown, kModel,
                                     KxQuaternion::IDENTITY, lock, param));
    KxQuaternion rotation = KxQuaternion::IDENTITY;
    for (int frame = 1; frame <= 12; ++frame) {
        at = placement(4.0f * float(frame), {0.3f * float(frame), 0.05f * float(frame), -0.2f * float(frame)});
        ASSERT_TRUE(mSystem->moveSbcNow(platform, &at, false));
        const uint32_t result = mSystem->followSurface(position, &rotation, kModel, lock, param);
        ASSERT_NE(result & 0x80000000u, 0u) << frame;
        EXPECT_EQ(position.w, 0.0f);
        const KxVector3 local = at.getInverse().transformPoint(position.getVector3());
        EXPECT_NEAR(local.x, onPlatform.x, 2e-3f) << frame;
        EXPECT_NEAR(local.y, onPlatform.y, 2e-3f) << frame;
        EXPECT_NEAR(local.z, onPlatform.z, 2e-3f) << frame;
        // The turn of the last step, about Y.
        KxMatrix44 turn;
        turn.setQuaternion(rotation);
        EXPECT_NEAR(turn.m[0][0], std::cos(4.0f * 3.14159265f / 180.0f), 1e-4f) << frame;
        ASSERT_TRUE(mSystem->lockSurface(position.getVector3(), position.getVector3() + kDown, kModel,
                                         KxQuaternion::IDENTITY, lock, param))
            << frame;
    }
    expectUntouched(param);
}

// The same ride with the platform carried by a scrolled static unit that
// follows its owner: the unit queues the moves, the system's step applies
// them, and the model follows and locks again each frame.
TEST_F(WorldSurfaceLock, ModelRidesAPlatformCarriedByAScrolledStaticUnit)
{
    const uint32_t platform = addBody(*mSystem, levelSquare(0.0f, 10.0f), kFourWide);
    uCoord owner;
    owner.setMoveLine(5);
    owner.setState(cUnit::STATE_ACTIVE);
    owner.setMove(true);
    uScrollCollisionSbc unit;
    unit.setMoveLine(10);
    unit.setState(cUnit::STATE_ACTIVE);
    unit.setSbcHandle(int32_t(platform));
    const auto pose = [&](int frame) {
        const float half = 2.0f * float(frame) * 3.14159265f / 180.0f;
        owner.mPos = {1.0f + 0.3f * float(frame), 0.05f * float(frame), -0.2f * float(frame)};
        owner.mQuat = {0, std::sin(half), 0, std::cos(half)};
    };
    const auto step = [&]() {
        unit.move();
        mSystem->move();
        return *mSystem->getSbcArray().getSbc(platform)->mMoveMatrix.getMatrix(0);
    };
    // Two changes of placement before the ride: the first compared one
    // still counts as still.
    pose(-2);
    unit.setOwner(&owner);
    pose(-1);
    step();
    pose(0);
    KxMatrix44 at = step();
    const KxVector3 onPlatform(2, 0.6f, -1);
    KxVector4 position(at.transformPoint(onPlatform), 0);
    const Param param;
    sCollision::SbcLockInfo lock;
    ASSERT_TRUE(mSystem->lockSurface(position.getVector3(), position.getVector3() + kDown, kModel,
                                     KxQuaternion::IDENTITY, lock, param));
    KxQuaternion rotation = KxQuaternion::IDENTITY;
    for (int frame = 1; frame <= 12; ++frame) {
        pose(frame);
        at = step();
        ASSERT_NE(mSystem->followSurface(position, &rotation, kModel, lock, param) & 0x80000000u, 0u) << frame;
        const KxVector3 local = at.getInverse().transformPoint(position.getVector3());
        EXPECT_NEAR(local.x, onPlatform.x, 2e-3f) << frame;
        EXPECT_NEAR(local.y, onPlatform.y, 2e-3f) << frame;
        EXPECT_NEAR(local.z, onPlatform.z, 2e-3f) << frame;
        ASSERT_TRUE(mSystem->lockSurface(position.getVector3(), position.getVector3() + kDown, kModel,
                                         KxQuaternion::IDENTITY, lock, param))
            << frame;
    }
    EXPECT_NEAR(at.m[3][0], 1.0f + 0.3f * 12, 1e-4f) << "the platform went with its owner";
    expectUntouched(param);
}

// A model standing on a box carried by a geometry unit that moves along a
// path (placements fed each frame, applied by the system's step) stays on
// it frame after frame.
TEST_F(WorldSurfaceLock, ModelRidesAGeometryUnit)
{
    uScrollCollisionGeometry unit;
    unit.setGeometryNum(0);
    const uint32_t record[uScrollCollisionGeometry::kAttributeWords] = {1, 0, 0, 0, 0};
    const KxGeomAABB deck({-5, -1, -5}, {5, 0, 5});
    unit.addGeometry(&deck, record);
    unit.setState(cUnit::STATE_ACTIVE);
    unit.setMove(true);
    unit.setReserveMatrix(placement(0.0f, {-0.3f, 0, 0}), true);
    unit.init();
    mSystem->move();
    KxMatrix44 at = placement(0.0f, {0, 0, 0});
    unit.setReserveMatrix(at, false);
    mSystem->move();
    ASSERT_FALSE(unit.isMatrixStill());
    const Param param;
    sCollision::SbcLockInfo lock;
    KxVector4 position{2, 0.6f, -1, 0};
    const KxVector3 onDeck = position.getVector3();
    ASSERT_TRUE(mSystem->lockSurface(position.getVector3(), position.getVector3() + kDown, kModel,
                                     KxQuaternion::IDENTITY, lock, param));
    ASSERT_EQ(lock.mpGeometryUnit, &unit);
    KxQuaternion rotation = KxQuaternion::IDENTITY;
    for (int frame = 1; frame <= 12; ++frame) {
        at = placement(4.0f * float(frame), {0.3f * float(frame), 0.05f * float(frame), -0.2f * float(frame)});
        unit.setReserveMatrix(at, false);
        mSystem->move();
        ASSERT_NE(mSystem->followSurface(position, &rotation, kModel, lock, param) & 0x80000000u, 0u) << frame;
        const KxVector3 local = at.getInverse().transformPoint(position.getVector3());
        EXPECT_NEAR(local.x, onDeck.x, 2e-3f) << frame;
        EXPECT_NEAR(local.y, onDeck.y, 2e-3f) << frame;
        EXPECT_NEAR(local.z, onDeck.z, 2e-3f) << frame;
        ASSERT_TRUE(mSystem->lockSurface(position.getVector3(), position.getVector3() + kDown, kModel,
                                         KxQuaternion::IDENTITY, lock, param))
            << frame;
        EXPECT_EQ(lock.mpGeometryUnit, &unit) << frame;
    }
    expectUntouched(param);
    // Without the moving static units searched, the moving unit is still
    // something near that may move.
    Param noDynamic;
    noDynamic.mbSearchDynamicSbc = false;
    EXPECT_TRUE(mSystem->lockSurface(position.getVector3(), position.getVector3() + kDown, kModel,
                                     KxQuaternion::IDENTITY, lock, noDynamic));
}

// Surfaces that never move are not locked onto; with the moving static
// units not searched, nothing moving near means no lock at all.
TEST_F(WorldSurfaceLock, LocksOnlyWhatMayMove)
{
    const uint32_t ground = addBody(*mSystem, levelSquare(0.0f, 10.0f), kFourWide);
    sCollision::SbcLockInfo lock;
    lock.mSbcNo = 5;
    Param param;
    const KxVector3 above(0, 0.6f, 0);
    EXPECT_FALSE(mSystem->lockSurface(above, above + kDown, kModel, KxQuaternion::IDENTITY, lock, param));
    EXPECT_EQ(lock.mSbcNo, -1);
    expectUntouched(param);

    // Placed once: it has a matrix (still), so it may be locked onto.
    const KxMatrix44 once = placement(0.0f, {0, 0, 0});
    ASSERT_TRUE(mSystem->moveSbcNow(ground, &once, false));
    EXPECT_TRUE(mSystem->lockSurface(above, above + kDown, kModel, KxQuaternion::IDENTITY, lock, param));
    EXPECT_EQ(lock.mSbcNo, int32_t(ground));
    // Not searching the moving units: only moving bodies near the sweep
    // let it run, and the still one is none.
    param.mbSearchDynamicSbc = false;
    mSearchDynamic = false;
    EXPECT_FALSE(mSystem->lockSurface(above, above + kDown, kModel, KxQuaternion::IDENTITY, lock, param));
    EXPECT_EQ(lock.mSbcNo, -1);
    const KxMatrix44 changed = placement(5.0f, {0, 0, 0.5f}), moving = placement(8.0f, {0, 0, 0.7f});
    for (const KxMatrix44* m : {&changed, &moving}) {
        ASSERT_TRUE(mSystem->moveSbcNow(ground, m, false));
    }
    EXPECT_TRUE(mSystem->lockSurface(above, above + kDown, kModel, KxQuaternion::IDENTITY, lock, param));
    expectUntouched(param);
}

// An empty record is not followed; a surface that did not move keeps the
// model where the adjustment leaves it and still answers bit 31.
TEST_F(WorldSurfaceLock, FollowWithoutLockOrWithoutMotion)
{
    const Param param;
    sCollision::SbcLockInfo lock;
    KxVector4 position{1, 2, 3, 7};
    KxQuaternion rotation{1, 0, 0, 0};
    EXPECT_EQ(mSystem->followSurface(position, &rotation, kModel, lock, param), 0u);
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.w, 7.0f);

    // A geometry unit's sphere that stays where it was.
    KxGeomSphere ball({0, 0, 0}, 1);
    uScrollCollisionGeometry unit;
    const uint32_t record[uScrollCollisionGeometry::kAttributeWords] = {sCollision::kAttributeBits};
    unit.setGeometry(&ball, record, 0);
    sCollision::TriangleInfo hit;
    ASSERT_TRUE(hit.setGeometryHit(&unit, 0, 2));
    hit.mPos = {0, 1, 0, 1};
    lock.lock(hit, KxQuaternion::IDENTITY);
    position = {0, 1.6f, 0, 7};
    const uint32_t result = mSystem->followSurface(position, &rotation, kModel, lock, param);
    EXPECT_EQ(result, mSystem->classifySurface(0, 1.0f) | 0x80000000u);
    EXPECT_NEAR(position.y, 1.6f, 1e-6f);
    EXPECT_EQ(position.w, 0.0f);
    EXPECT_NEAR(rotation.w, 1.0f, 1e-6f);
    expectUntouched(param);
}

} // namespace
