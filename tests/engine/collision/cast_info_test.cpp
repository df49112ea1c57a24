#include "engine/collision/cast_info.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

#include "engine/collision/area_poly.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_sphere.h"

namespace {

using Base = sCollision::ScrCollisionInfoBase;
using Cast = sCollision::ScrCollisionInfoCastConvex;
using Find = sCollision::ScrCollisionInfoFind;

} // namespace

// Every query kind is made by its own type record, sits below its parent
// and starts with no hit: the finds and casts hold FLT_MAX distances.
TEST(QueryKinds, TypeRecordsMakeEveryKind)
{
    struct Desc {
        KxDTI& record;
        KxDTI& parent;
        bool distances;
    };
    const Desc cases[] = {
        {Base::DTI(), KxObject::DTI(), false},
        {sCollision::ScrCollisionInfo::DTI(), Base::DTI(), false},
        {Find::DTI(), sCollision::ScrCollisionInfo::DTI(), true},
        {Cast::DTI(), sCollision::ScrCollisionInfo::DTI(), true},
        {sCollision::ScrCollisionInfoAdjustPosition::DTI(), Cast::DTI(), true},
        {sCollision::ScrCollisionInfoGetAreaPoly::DTI(), sCollision::ScrCollisionInfo::DTI(), false},
        {sCollision::ScrCollisionInfoOriginal::DTI(), sCollision::ScrCollisionInfo::DTI(), false},
        {sCollision::ScrCollisionInfoPreTraverse::DTI(), sCollision::ScrCollisionInfo::DTI(), false},
        {sCollision::ScrCollisionInfoFind4::DTI(), Base::DTI(), false},
    };
    for (const Desc& c : cases) {
        std::unique_ptr<KxObject> made(c.record.createInstance());
        ASSERT_NE(made, nullptr) << c.record.getName();
        EXPECT_EQ(made->getDTI(), &c.record) << c.record.getName();
        EXPECT_EQ(c.record.getParent(), &c.parent) << c.record.getName();
        EXPECT_TRUE(c.record.isKindOf(&Base::DTI())) << c.record.getName();
        const Base& query = static_cast<const Base&>(*made);
        EXPECT_FALSE(query.mbHit);
        EXPECT_FALSE(query.mbObjectHit);
        EXPECT_EQ(query.mpParam, nullptr);
        EXPECT_EQ(query.mInfo.mSbcNo, -1) << "an empty hit record";
        if (c.record.isKindOf(&Find::DTI())) {
            EXPECT_EQ(static_cast<const Find&>(query).mBest, FLT_MAX) << c.record.getName();
        }
        if (c.record.isKindOf(&Cast::DTI())) {
            EXPECT_EQ(static_cast<const Cast&>(query).mContactTime, FLT_MAX) << c.record.getName();
            EXPECT_EQ(static_cast<const Cast&>(query).mBestTime, FLT_MAX) << c.record.getName();
        }
    }
    sCollision::ScrCollisionInfoGetAreaPoly area;
    EXPECT_EQ(area.mPolyMax, 0) << "made empty, it collects nothing";
}

// resetHit clears everything one pass of the adjustment found: the hit and
// node-hit flags, the distances, the touching and back-side flags.
TEST(QueryKinds, ResetHitClearsOnePass)
{
    sCollision::ScrCollisionInfoAdjustPosition cast;
    cast.mbHit = cast.mbObjectHit = cast.mbOverlap = cast.mbGround = cast.mbBackSide = true;
    cast.mContactTime = cast.mBestTime = cast.mSeparation = cast.mReferenceDistance = 0.5f;
    cast.mLimitHit[0].mDistance = 0.25f;
    cast.resetAdjustIteration();
    EXPECT_FALSE(cast.mbHit || cast.mbObjectHit || cast.mbOverlap || cast.mbGround || cast.mbBackSide);
    for (const float f : {cast.mContactTime, cast.mBestTime, cast.mSeparation, cast.mReferenceDistance})
        EXPECT_EQ(f, FLT_MAX);
    EXPECT_EQ(cast.mLimitHit[0].mDistance, 0.25f) << "limit hits outlive the pass";
    EXPECT_EQ(cast.mTolerance, sCollision::ScrCollisionInfoAdjustPosition::kTolerance);
}

// A hit normal on a moved body comes out in the world and of unit length;
// one on something unplaced is handed back as stored, and one too short to
// turn into a direction is left as it is.
TEST(QueryKinds, HitNormalsComeOutInTheWorld)
{
    KxMatrix44 quarterTurn;
    quarterTurn.setEulerTranslation({0.0f, 1.5707964f, 0.0f}, {7, 8, 9});
    sCollision::SbcInfo moved, unplaced;
    moved.mFlgMatrixValid = 1;
    moved.mpMatrix = &quarterTurn;
    Find find;
    Cast cast;
    find.mDir = {2, 0, 0};
    cast.mNormal = {2, 0, 0};
    for (const KxVector3& n : {find.getHitNormal(moved), cast.getHitNormal(moved)}) {
        EXPECT_NEAR(n.length(), 1.0f, 1e-6f);
        EXPECT_NEAR(std::fabs(n.z), 1.0f, 1e-6f) << "x turned a quarter about y";
        EXPECT_NEAR(n.y, 0.0f, 1e-6f);
    }
    EXPECT_EQ(find.getHitNormal(unplaced).x, 2.0f);
    find.mDir = {1e-9f, 0, 0};
    EXPECT_NEAR(find.getHitNormal(moved).length(), 1e-9f, 1e-12f);
}

// The body-frame sweep box: a sphere grown by its radius and 0.01, a
// capsule by its radius and 0.001 over both ends; a box leaves the box out
// as it was.
TEST(QueryKinds, SweepBoxOfTheBodyFrameShape)
{
    KxGeomSphere sphereWorld({0, 0, 0}, 1), sphereLocal({1, 2, 3}, 0.5f);
    Cast sphere({0, 0, 0}, {0, 0, 0}, &sphereWorld, &sphereLocal, nullptr, 0.01f);
    sphere.mLocalMotion = {2, 0, -1};
    KxAABB box{};
    sphere.getSweepBox(&box);
    EXPECT_NEAR(box.minpos.x, 0.49f, 1e-6f);
    EXPECT_NEAR(box.maxpos.x, 3.51f, 1e-6f);
    EXPECT_NEAR(box.minpos.z, 1.49f, 1e-6f);
    EXPECT_NEAR(box.maxpos.y, 2.51f, 1e-6f);

    KxGeomCapsule capsuleWorld, capsuleLocal;
    capsuleLocal.mCapsule = {{0, 0, 0}, {0, 2, 0}, 0.5f};
    Cast capsule({0, 0, 0}, {0, 0, 0}, &capsuleWorld, &capsuleLocal, nullptr, 0.01f);
    capsule.mLocalMotion = {0, 0, 4};
    capsule.getSweepBox(&box);
    EXPECT_NEAR(box.minpos.y, -0.501f, 1e-6f);
    EXPECT_NEAR(box.maxpos.y, 2.501f, 1e-6f);
    EXPECT_NEAR(box.maxpos.z, 4.501f, 1e-6f);

    KxGeomAABB boxWorld({0, 0, 0}, {1, 1, 1}), boxLocal({0, 0, 0}, {1, 1, 1});
    Cast boxCast({0, 0, 0}, {1, 0, 0}, &boxWorld, &boxLocal, nullptr, 0.01f);
    KxAABB untouched{{-7, -7, -7}, {7, 7, 7}};
    boxCast.getSweepBox(&untouched);
    EXPECT_EQ(untouched.minpos.x, -7.0f);
    EXPECT_EQ(untouched.maxpos.z, 7.0f);
}

namespace {

struct Calls {
    void* user = nullptr;
    void* sameUser = nullptr;
    void* body = nullptr;
    sCollision::SbcInfo* hit = nullptr;
    uintptr_t second = 0;
    int32_t argument = -1;
    int count = 0;
};

int32_t onHit(void* user, sCollision::SbcInfo* hit, uintptr_t second, int32_t argument)
{
    Calls& calls = *static_cast<Calls*>(user);
    calls = {user, nullptr, nullptr, hit, second, argument, calls.count + 1};
    return 5;
}

void onBody(void* user, void* sameUser, void* body, uintptr_t second)
{
    Calls& calls = *static_cast<Calls*>(user);
    calls = {user, sameUser, body, nullptr, second, -1, calls.count + 1};
}

} // namespace

// The forwarding kinds pass their user object, the record or body and the
// second value (never the first) to the caller's function, and do nothing
// without one.
TEST(QueryKinds, ForwardingKindsCallTheCallersFunction)
{
    Calls calls;
    sCollision::SbcInfo hit;
    sCollision::ScrCollisionInfoOriginal original(&calls, onHit, 11, 22);
    EXPECT_EQ(original.callHit(&hit, 3), 5);
    EXPECT_EQ(calls.user, &calls);
    EXPECT_EQ(calls.hit, &hit);
    EXPECT_EQ(calls.second, 22u);
    EXPECT_EQ(calls.argument, 3);
    original.mpHitFunction = nullptr;
    EXPECT_EQ(original.callHit(&hit, 3), 0);
    EXPECT_EQ(calls.count, 1);

    sCollision::ScrCollisionInfoPreTraverse pre;
    int body = 0;
    pre.callPreTraverse(&body);
    pre.mpUser = &calls;
    pre.callPreTraverse(&body);
    pre.mpUser = nullptr;
    pre.mpBodyFunction = onBody;
    pre.callPreTraverse(&body);
    EXPECT_EQ(calls.count, 1) << "both the user object and the function are needed";
    pre.mpUser = &calls;
    pre.mSecond = 9;
    pre.callPreTraverse(&body);
    EXPECT_EQ(calls.count, 2);
    EXPECT_EQ(calls.sameUser, &calls);
    EXPECT_EQ(calls.body, &body);
    EXPECT_EQ(calls.second, 9u);

    KxGeomSphere a({0, 0, 0}, 1), b({0, 0, 0}, 1);
    original.setGeometry(&a, &b);
    EXPECT_EQ(original.mpShape, &a);
    EXPECT_EQ(original.mpWorkShape, &b);
    EXPECT_EQ(original.mpCurrentShape, &a);
}
