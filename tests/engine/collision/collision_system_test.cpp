#include "engine/collision/collision_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "engine/collision/cast_info.h"
#include "engine/collision/col_array.h"
#include "engine/collision/collider.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_array.h"
#include "engine/collision/system_initialize_param.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"
#include "tests/engine/collision/collision_fixture.h"
#include "tests/engine/collision/static_mesh_writer.h"

namespace {

KxMatrix44 translation(float x, float y, float z)
{
    KxMatrix44 m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

float tx(const KxMatrix44* m)
{
    return m->m[3][0];
}

TEST(CollisionSystem, AttributeTest)
{
    const sCollision system;
    struct Case {
        uint32_t mask;
        uint32_t attribute;
        bool passes;
    };
    const Case cases[] = {
        {0x3FFFFFFF, 0x00000001, true},  {0x3FFFFFFF, 0x20000000, true},  {0x3FFFFFFF, 0x00000000, false},
        {0x40001000, 0x00000002, true},  {0x40001000, 0x00001002, false}, {0x00001000, 0x40000002, true},
        {0x00001000, 0x40001002, false}, {0x00000000, 0x00000003, false}, {0x00000000, 0x40000003, true},
        {0x40000003, 0x40000001, true},  {0x40000003, 0x40000004, false}, {0xC0000001, 0x80000001, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(system.testAttribute(c.mask, &c.attribute), c.passes)
            << std::hex << "mask " << c.mask << " attribute " << c.attribute;
    }
}

TEST(CollisionSystem, SurfaceClassesWithDefaultAngles)
{
    const sCollision system;
    struct Case {
        uint16_t type;
        float normalY;
        uint32_t expected;
    };
    const float steepY = std::sin(5.0f * 3.14159265f / 180.0f);
    const Case cases[] = {
        {0, 0.6f, 1},   {0, 0.3f, 2},  {0, 0.0f, 4},  {0, -0.1f, 4}, {0, -0.5f, 8}, {0, 0.49f, 2},
        {0, steepY, 4}, {1, 0.3f, 1},  {1, 0.0f, 4},  {1, -0.5f, 8}, {2, 0.6f, 2},  {2, 0.3f, 2},
        {2, 0.0f, 4},   {3, 0.9f, 4},  {3, -0.5f, 8}, {4, 0.9f, 16}, {4, -1, 16},   {5, 0.6f, 1},
        {5, 0.3f, 4},   {5, -0.5f, 8}, {7, 0.9f, 2},  {7, -1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(system.classifySurface(c.type, c.normalY), c.expected) << "type " << c.type << " y " << c.normalY;

    sCollision forced;
    forced.mForceFloorMask = 0x1;
    forced.mForceWallMask = 0x4;
    const KxVector3 down(0, -1, 0);
    EXPECT_EQ(forced.classifySurfaceByMask(0, down, 0x80000001), sCollision::FORCED_FLOOR);
    EXPECT_EQ(forced.classifySurfaceByMask(0, down, 0x80000004), sCollision::FORCED_STEEP);
    EXPECT_EQ(forced.classifySurfaceByMask(0, down, 0x4), sCollision::FORCED_WALL);
    EXPECT_EQ(forced.classifySurfaceByMask(0, down, 0x2), sCollision::SURFACE_CEILING);
}

TEST(CollisionSystem, SlopeLimitsKeepFloorBelowWall)
{
    sCollision system;
    EXPECT_NEAR(system.mFloorCos, 0.5f, 1e-6f);
    EXPECT_NEAR(system.mCeilingSin, -0.173648f, 1e-5f);
    system.setWallAngle(50.0f);
    EXPECT_EQ(system.mFloorAngle, 50.0f);
    EXPECT_NEAR(system.mFloorCos, std::cos(50.0f * 3.14159265f / 180.0f), 1e-6f);
    system.setFloorAngle(85.0f);
    EXPECT_EQ(system.mWallAngle, 85.0f);
    EXPECT_EQ(system.mWallCos, system.mFloorCos);
}

TEST(CollisionSystem, ContactPreference)
{
    // A static part hit: the records read the attribute through the part.
    const rCollision::Part part{};
    sCollision system;
    const uint32_t floorBit = 0x1;
    system.mForceFloorMask = floorBit;
    const uint32_t plain = 0x2;
    const sCollision::Param param;

    // The query's own hit is a floor when its attribute forces one; the
    // candidate when its attribute does.
    struct Case {
        const char* what;
        float t;
        float best;
        bool ownFloor;
        bool candidateFloor;
        bool ground;
        KxVector3 normal;
        float reference;
        bool accepted;
    };
    const KxVector3 up(0, 1, 0);
    const KxVector3 side(1, 0, 0);
    const Case cases[] = {
        {"nearer, no floors", 0.2f, 0.5f, false, false, false, side, FLT_MAX, true},
        {"nearer within the gap, only own floor", 0.4995f, 0.5f, true, false, false, side, FLT_MAX, false},
        {"nearer beyond the gap, only own floor", 0.2f, 0.5f, true, false, false, side, FLT_MAX, true},
        {"time 0 never", 0.0f, 0.5f, false, false, false, side, FLT_MAX, false},
        {"reference contact set", 0.2f, 0.5f, false, false, false, side, 1.0f, false},
        {"farther within the gap, only candidate floor", 0.5005f, 0.5f, false, true, false, side, FLT_MAX, true},
        {"farther within the gap, only own floor", 0.5005f, 0.5f, true, false, false, side, FLT_MAX, false},
        {"farther, equal, grounded, opposite normal", 0.5005f, 0.5f, false, false, true, up, FLT_MAX, true},
        {"farther, equal, not grounded", 0.5005f, 0.5f, false, false, false, up, FLT_MAX, false},
        {"farther, equal, grounded, other normal", 0.5005f, 0.5f, false, false, true, side, FLT_MAX, false},
        {"farther beyond the gap", 0.6f, 0.5f, false, false, true, up, FLT_MAX, false},
    };
    const KxVector3 referenceNormal(0, -1, 0);
    for (const Case& c : cases) {
        sCollision::ScrCollisionInfoCastConvex query;
        query.mpParam = &param;
        query.mContactTime = c.best;
        query.mReferenceDistance = c.reference;
        query.mbGround = c.ground;
        query.mNormal = side;
        query.mInfo.mpAttribute = c.ownFloor ? &floorBit : &plain;
        query.mInfo.mpPartsData = &part;
        sCollision::SbcInfo candidate;
        candidate.mpAttribute = c.candidateFloor ? &floorBit : &plain;
        candidate.mpPartsData = &part;
        EXPECT_EQ(system.acceptCastContact(c.t, c.normal, candidate, query, referenceNormal, 0.01f), c.accepted)
            << c.what;
    }

    // The candidate's normal is classified with its y negated.
    sCollision::ScrCollisionInfoCastConvex query;
    query.mpParam = &param;
    query.mNormal = side;
    query.mInfo.mpAttribute = &plain;
    query.mInfo.mpPartsData = &part;
    sCollision::SbcInfo candidate;
    candidate.mpAttribute = &plain;
    candidate.mpPartsData = &part;
    EXPECT_EQ(system.compareCastContacts(0.0f, KxVector3(0, -1, 0), candidate, query), 2);
    EXPECT_EQ(system.compareCastContacts(0.0f, KxVector3(0, 1, 0), candidate, query), 0);
    query.mNormal = up;
    EXPECT_EQ(system.compareCastContacts(0.0f, KxVector3(0, 1, 0), candidate, query), 1);
    EXPECT_EQ(system.compareCastContacts(0.002f, KxVector3(0, 1, 0), candidate, query), 0);
}

TEST(CollisionSystem, CreatedThroughItsTypeRecordWithTheDefaults)
{
    std::unique_ptr<KxObject> object(sCollision::DTI().createInstance());
    ASSERT_NE(object, nullptr);
    auto* system = static_cast<sCollision*>(object.get());
    EXPECT_EQ(sCollision::mpInstance, system);
    EXPECT_TRUE(system->getMultiThreadFlag());
    EXPECT_FALSE(system->isLockEnabled());
    EXPECT_EQ(system->getCollider().getGroupNum(), 8u);
    EXPECT_EQ(system->mAdjustStateA[40], 2u);
    EXPECT_EQ(system->mLongSegmentSq, 9000000.0f);
    EXPECT_EQ(system->getWorkPool().getPageCount(), 157u);
    EXPECT_EQ(system->getScratchOBB(3, 5).getType(), 8u);
    EXPECT_EQ(system->getScratchTriangle(40, 0).getType(), 11u);
    EXPECT_EQ(system->getScratchAABB(0, 0).getMargin(), 0.04f);
    EXPECT_EQ(system->getDrawColor(), 0xFF808080u);
    EXPECT_EQ(system->getDefaultMask(), 0x3FFFFFFFu);
    EXPECT_EQ(system->updateEnd(), 8u);
    object.reset();
    EXPECT_EQ(sCollision::mpInstance, nullptr);
}

TEST(CollisionSystem, ShowModelPropertiesHaveNoEffect)
{
    sCollision system;
    KxPropertyList list;
    system.registerProperties(&list);
    for (const char* name : {"Show Model", "Show Model Triangle"}) {
        KxProperty* p = list.find(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_TRUE(p->isAccessor()) << name;
        EXPECT_EQ(p->mType, KxProperty::TYPE_BOOL) << name;
        EXPECT_EQ(p->getBool(), 0) << name;
    }
}

TEST(CollisionSystem, InitialRequestCapacitiesComeFromTheParameter)
{
    sCollision::cSystemInitializeParam param;
    param.mRequestCapacity[sCollision::REQUEST_MOVE] = 4;
    param.mColliderGroupNum = 3;
    param.setStaticTreeNodes(9, 32);
    EXPECT_EQ(param.getStaticTreeNodes(32), 0u);
    EXPECT_EQ(param.getStaticTreeNodes(31), 3u);
    param.setStaticTreeNodes(300, 0);
    param.setStillPartTreeNodes(50, 0);
    sCollision system(&param);
    EXPECT_EQ(system.getCollider().getGroupNum(), 3u);
    const sCollision::cSbcArrayBP& bodies = system.getSbcArray();
    EXPECT_EQ(bodies.mStaticTree[0].getReservedNum(), 300u);
    EXPECT_EQ(bodies.mStaticTree[1].getReservedNum(), 3u);
    EXPECT_EQ(bodies.mStillPartsTree[0].getReservedNum(), 50u);
    EXPECT_EQ(bodies.mMovingTree[31].getReservedNum(), 0u);
    for (int32_t slot : {0, 17, 40}) {
        EXPECT_EQ(system.getRequestCapacity(sCollision::REQUEST_MOVE, slot), 4u);
        EXPECT_EQ(system.getRequestCapacity(sCollision::REQUEST_REGIST, slot), 0u);
    }
}

using CollisionRequests = CollisionWorld;

TEST_F(CollisionRequests, ListsGrowByOneAndLoseTheirStorageAtReset)
{
    rCollision* resource = newResource();
    const uint32_t slot = mSystem->registerSbc(resource, 1, 0);
    const int32_t mine = sCollision::getThreadSlot();
    for (uint32_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(mSystem->reserveMoveSbc(slot, translation(float(n), 0, 0), false));
        EXPECT_EQ(mSystem->getRequestCount(sCollision::REQUEST_MOVE, mine), n);
        EXPECT_EQ(mSystem->getRequestCapacity(sCollision::REQUEST_MOVE, mine), n);
    }
    EXPECT_EQ(mSystem->getPendingCount(sCollision::REQUEST_MOVE), 3);
    mSystem->move();
    EXPECT_EQ(mSystem->getRequestCount(sCollision::REQUEST_MOVE, mine), 0u);
    EXPECT_EQ(mSystem->getRequestCapacity(sCollision::REQUEST_MOVE, mine), 3u);
    EXPECT_EQ(mSystem->getPendingCount(sCollision::REQUEST_MOVE), 0);

    ASSERT_TRUE(mSystem->reserveMoveSbc(slot, translation(9, 0, 0), false));
    mSystem->reset();
    EXPECT_EQ(mSystem->getRequestCount(sCollision::REQUEST_MOVE, mine), 0u);
    EXPECT_EQ(mSystem->getRequestCapacity(sCollision::REQUEST_MOVE, mine), 0u);
    EXPECT_EQ(mSystem->getPendingCount(sCollision::REQUEST_MOVE), 0);
    // The reset dropped the body as well as the queued move.
    EXPECT_EQ(mSystem->getSbcArray().getSbcNum(), 0u);
    resource->release();
}

TEST_F(CollisionRequests, KindOrderBeatsPushOrderAndTheLaterMoveWins)
{
    rCollision* resource = newResource();
    const uint32_t a = mSystem->registerSbc(resource, 1, 0);
    const uint32_t b = mSystem->registerSbc(resource, 1, 0);
    const uint32_t c = mSystem->registerSbc(resource, 1, 0);
    sCollision::Sbc* bodyA = mSystem->getSbcArray().getSbc(a);
    sCollision::Sbc* bodyB = mSystem->getSbcArray().getSbc(b);
    sCollision::Sbc* bodyC = mSystem->getSbcArray().getSbc(c);

    // a: a reset pushed before a move still runs after it.
    ASSERT_TRUE(mSystem->reserveMoveResetSbc(a));
    ASSERT_TRUE(mSystem->reserveMoveSbc(a, translation(1, 0, 0), false));
    // b: two moves: the later one is the current placement.
    ASSERT_TRUE(mSystem->reserveMoveSbc(b, translation(2, 0, 0), false));
    ASSERT_TRUE(mSystem->reserveMoveSbc(b, translation(3, 0, 0), false));
    // c: a move after a reset of the previous frame.
    ASSERT_TRUE(mSystem->reserveMoveSbc(c, translation(4, 0, 0), false));
    mSystem->move();

    EXPECT_FALSE(bodyA->mMoveMatrix.mFlgValid);
    ASSERT_TRUE(bodyB->mMoveMatrix.mFlgValid);
    EXPECT_EQ(tx(bodyB->mMoveMatrix.getMatrix(0)), 3.0f);
    EXPECT_EQ(tx(bodyB->mMoveMatrix.getMatrix(2)), 2.0f);
    EXPECT_EQ(tx(bodyC->mMoveMatrix.getMatrix(0)), 4.0f);
    resource->release();
}

// Pushes a move of one body from a job worker, tagged with its slot.
class WorkerMove : public KxObject {
public:
    void run(uint32_t)
    {
        const int32_t slot = sCollision::getThreadSlot();
        if (slot == 0) {
            // The calling thread works on the list too: it holds its job
            // until a worker has queued, however busy the machine is.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (maxSlot.load() == 0 && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return;
        }
        KxMatrix44 m = translation(100.0f + float(slot), 0, 0);
        if (sCollision::mpInstance->reserveMoveSbc(body, m, false))
            maxSlot.store(std::max(maxSlot.load(), slot));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    uint32_t body = 0;
    std::atomic<int32_t> maxSlot{0};
};

TEST_F(CollisionRequests, HigherSlotsApplyLaterWhateverTheirTiming)
{
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(4);
    main->updateFrameTimer();
    rCollision* resource = newResource();
    WorkerMove worker;
    worker.body = mSystem->registerSbc(resource, 1, 0);
    for (uint32_t i = 0; i < 12; ++i)
        main->addJob<&WorkerMove::run>(&worker, i);
    main->runJobs();
    ASSERT_GT(worker.maxSlot.load(), 0) << "a worker queued a move";
    // Pushed last, by the main thread (slot 0): applied first.
    ASSERT_TRUE(mSystem->reserveMoveSbc(worker.body, translation(1, 0, 0), false));
    mSystem->move();
    const sCollision::Sbc* body = mSystem->getSbcArray().getSbc(worker.body);
    EXPECT_EQ(tx(body->mMoveMatrix.getMatrix(0)), 100.0f + float(worker.maxSlot.load()));
    resource->release();
    mSystem.reset();
    main.reset();
}

TEST(CollisionColArray, OwnsItsElements)
{
    std::unique_ptr<KxObject> object(sCollision::cColArray::DTI().createInstance());
    ASSERT_NE(object, nullptr);
    auto* array = static_cast<sCollision::cColArray*>(object.get());
    EXPECT_TRUE(array->isAutoDelete());
    EXPECT_EQ(array->getLength(), 0u);
    array->setElementDti(&sCollision::Param::DTI());
    array->setAutoCreate(true);
    ASSERT_TRUE(array->setLength(3));
    EXPECT_EQ(array->get(2)->getDTI(), &sCollision::Param::DTI());
    EXPECT_TRUE(array->setLength(1));
    EXPECT_EQ(array->getLength(), 1u);
}

TEST_F(CollisionRequests, UnregistrationRunsBeforeRegistration)
{
    rCollision* first = newResource();
    rCollision* second = newResource();
    const uint32_t a = mSystem->registerSbc(first, 1, 0);
    const uint32_t b = mSystem->registerSbc(first, 1, 0);
    EXPECT_EQ(first->getRefCount(), 3);

    uint32_t newSlot = 99;
    ASSERT_TRUE(mSystem->reserveRegisterSbc(second, &newSlot, 2, 5));
    EXPECT_EQ(second->getRefCount(), 2) << "the request holds a reference";
    mSystem->unregisterSbc(a);
    // Disabled at once: new moves are refused before the step.
    EXPECT_FALSE(mSystem->getSbcArray().getSbc(a)->mbEnable);
    EXPECT_FALSE(mSystem->reserveMoveSbc(a, translation(1, 0, 0), false));
    EXPECT_EQ(mSystem->getSbcResource(a), first);
    mSystem->move();

    // Slot a was freed first, so the registration reused it.
    EXPECT_EQ(newSlot, a);
    EXPECT_EQ(mSystem->getSbcResource(a), second);
    EXPECT_EQ(mSystem->getSbcResource(b), first);
    EXPECT_EQ(first->getRefCount(), 2);
    EXPECT_EQ(second->getRefCount(), 2) << "the body's reference replaced the request's";
    const sCollision::Sbc* body = mSystem->getSbcArray().getSbc(a);
    EXPECT_EQ(body->mFilter.mScrType, 2u);
    EXPECT_EQ(body->mFilter.getScrGroupIndex(), 5u);
    EXPECT_EQ(body->mFilter.getScrGroup(), 1u << 5);
    EXPECT_TRUE(body->mbEnable);

    mSystem->reset();
    EXPECT_EQ(first->getRefCount(), 1);
    EXPECT_EQ(second->getRefCount(), 1);
    first->release();
    second->release();
}

TEST_F(CollisionRequests, ResetDropsTheReferencesOfQueuedRegistrations)
{
    rCollision* resource = newResource();
    uint32_t slot = 99;
    ASSERT_TRUE(mSystem->reserveRegisterSbc(resource, &slot, 1, 0));
    EXPECT_EQ(resource->getRefCount(), 2);
    mSystem->reset();
    EXPECT_EQ(resource->getRefCount(), 1);
    EXPECT_EQ(slot, 99u);
    resource->release();
}

TEST_F(CollisionRequests, DoorsIgnoreSlotsWithoutBodies)
{
    rCollision* resource = newResource();
    const uint32_t slot = mSystem->registerSbc(resource, 1, 0);
    for (uint32_t bad : {slot + 1, 0xFFFFFFFFu}) {
        EXPECT_EQ(mSystem->getSbcResource(bad), nullptr);
        EXPECT_FALSE(mSystem->reserveMoveSbc(bad, KxMatrix44(), false));
        EXPECT_FALSE(mSystem->reserveMoveResetSbc(bad));
        mSystem->unregisterSbc(bad);
        mSystem->releaseSbc(bad);
    }
    EXPECT_EQ(mSystem->getPendingCount(sCollision::REQUEST_UNREGIST), 0);
    // The resource has no parts: part requests are refused.
    sCollision::Sbc* body = mSystem->getSbcArray().getSbc(slot);
    EXPECT_FALSE(mSystem->reserveMoveSbcPart(slot, 0, KxMatrix44(), false));
    EXPECT_FALSE(mSystem->reserveMoveResetSbcPart(slot, 0));
    EXPECT_FALSE(mSystem->applySbcPartMove(body, 0, nullptr, false));

    // Two registrations: one release keeps the body, the second ends it.
    EXPECT_EQ(mSystem->registerSbc(resource, 1, 0), slot + 1);
    mSystem->getSbcArray().getSbc(slot)->mRefCount = 2;
    mSystem->releaseSbc(slot);
    EXPECT_EQ(mSystem->getSbcResource(slot), resource);
    mSystem->releaseSbc(slot);
    EXPECT_EQ(mSystem->getSbcResource(slot), nullptr);
    resource->release();
}

TEST_F(CollisionRequests, ShiftArithmetic)
{
    rCollision* resource = newResource();
    const uint32_t still = mSystem->registerSbc(resource, 1, 0);
    const uint32_t moving = mSystem->registerSbc(resource, 1, 0);
    const uint32_t placed = mSystem->registerSbc(resource, 1, 0);
    sCollision::Sbc* bodyStill = mSystem->getSbcArray().getSbc(still);
    sCollision::Sbc* bodyMoving = mSystem->getSbcArray().getSbc(moving);
    sCollision::Sbc* bodyPlaced = mSystem->getSbcArray().getSbc(placed);
    const KxMatrix44 at10 = translation(10, 0, 0);
    const KxMatrix44 at13 = translation(13, 0, 0);
    const KxMatrix44 at7 = translation(7, 0, 0);
    mSystem->moveSbcNow(moving, &at10, false);
    mSystem->moveSbcNow(moving, &at13, false);
    ASSERT_FALSE(bodyMoving->mMoveMatrix.mFlgStill);
    mSystem->moveSbcNow(placed, &at7, false);

    mSystem->shiftOrigin({1, 0, 0}, {});
    mSystem->shiftOrigin({1, 0, 0}, {});
    EXPECT_EQ(mSystem->getWorldOffset().x, 2.0f);
    // A body without placement is placed at the origin.
    ASSERT_TRUE(bodyStill->mMoveMatrix.mFlgValid);
    EXPECT_EQ(tx(bodyStill->mMoveMatrix.getMatrix(0)), 2.0f);
    // A moving body keeps its last step: previous - current + origin.
    EXPECT_EQ(tx(bodyMoving->mMoveMatrix.getMatrix(0)), 2.0f);
    EXPECT_EQ(tx(bodyMoving->mMoveMatrix.getMatrix(2)), 2.0f - 3.0f);

    mSystem->shiftOrigin({1, 0, 0}, {5, 0, 0});
    EXPECT_EQ(mSystem->getWorldOffset().x, 5.0f);
    EXPECT_EQ(tx(bodyPlaced->mMoveMatrix.getMatrix(0)), 5.0f);
    resource->release();
}

TEST(CollisionSystem, ResetEmptiesTheStaticAndPartTreesOnly)
{
    sCollision system;
    sCollision::cSbcArrayBP& bodies = system.getSbcArray();
    bodies.mStaticTree[4].insertLeaf({0, 0, 0}, {1, 1, 1}, nullptr);
    bodies.mMovingPartsTree[4].insertLeaf({0, 0, 0}, {1, 1, 1}, nullptr);
    KxVector3 min(0, 0, 0), max(1, 1, 1);
    cDynamicBVHCollision::Node* moving = bodies.mMovingTree[4].insertLeaf(min, max, nullptr);
    system.reset();
    EXPECT_FALSE(bodies.mStaticTree[4].hasNodes());
    EXPECT_FALSE(bodies.mMovingPartsTree[4].hasNodes());
    EXPECT_EQ(bodies.mMovingTree[4].getRoot(), moving);
}

TEST(CollisionSystem, LockedStepsStillRun)
{
    sCollision system;
    system.enableLock();
    system.updateBegin();
    system.move();
    system.reset();
    EXPECT_TRUE(system.getCollider().isLocked());
    EXPECT_EQ(system.updateEnd(), 8u);
    EXPECT_FALSE(system.getCollider().isLocked());
}

// Bodies addressed by handle: a resource whose three parts carry IDs 7, 8, 7.
class SbcAccess : public CollisionWorld {
protected:
    void SetUp() override
    {
        CollisionWorld::SetUp();
        static_mesh::SbcFile file;
        file.build();
        const uint32_t ids[] = {7, 8, 7};
        for (uint32_t p = 0; p < 3; ++p)
            file.bytes.putU32(file.partsAt + p * 80 + 68, ids[p]);
        mResource = new rCollision;
        ASSERT_TRUE(static_mesh::loadSbc(*mResource, file.bytes.data));
        mSlot = mSystem->registerSbc(mResource, 0x11, 2);
    }
    void TearDown() override
    {
        mResource->release();
        CollisionWorld::TearDown();
    }
    sCollision::Sbc& body() { return *mSystem->getSbcArray().getSbc(mSlot); }
    uint32_t queued(sCollision::RequestKind kind) const
    {
        return mSystem->getRequestCount(kind, sCollision::getThreadSlot());
    }

    rCollision* mResource = nullptr;
    uint32_t mSlot = 0;
};

TEST_F(SbcAccess, InvalidHandlesReadZeroChangeNothingAndRefuseMoves)
{
    // An unregistered body in slot 1 and a valid body in slot 0 to watch.
    const uint32_t freed = mSystem->registerSbc(mResource, 1, 0);
    mSystem->getSbcArray().getSbc(freed)->unregist();
    const KxMatrix44 m = translation(1, 2, 3);
    KxMatrix44 out = translation(9, 9, 9);
    for (const uint32_t bad : {0xFFFFFFFFu, mSystem->getSbcNum()}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(mSystem->getSbcGroup(bad), 0u);
        EXPECT_EQ(mSystem->getSbcGroupNo(bad), 0);
        EXPECT_EQ(mSystem->getSbcType(bad), 0u);
        EXPECT_FALSE(mSystem->isSbcActive(bad));
        EXPECT_FALSE(mSystem->getSbcPartMatrixById(bad, 7, &out));
        mSystem->setSbcActive(bad, false);
        mSystem->setSbcType(bad, 5);
        mSystem->setSbcOwner(5, bad);
        mSystem->setSbcGroup(8, bad);
        mSystem->setSbcPartValue(bad, 0, 0);
        mSystem->setSbcPartValueById(bad, 7, 0);
    }
    for (const uint32_t bad : {0xFFFFFFFFu, mSystem->getSbcNum(), freed}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(mSystem->getSbcPartMatrixById(bad, 7, &out));
        EXPECT_FALSE(mSystem->moveSbc(bad, m, false));
        EXPECT_FALSE(mSystem->moveSbc(bad, KxVector3{1, 2, 3}, KxQuaternion{}, false));
        EXPECT_FALSE(mSystem->moveSbcPart(bad, 0, m, false));
        EXPECT_FALSE(mSystem->moveSbcPartsById(bad, 7, m, false));
        EXPECT_FALSE(mSystem->resetSbcMove(bad));
        EXPECT_FALSE(mSystem->resetSbcPartsMoveById(bad, 7));
        EXPECT_FALSE(mSystem->resetSbcPartMove(bad, 0));
        EXPECT_FALSE(mSystem->moveSbcNow(bad, &m, false));
        EXPECT_FALSE(mSystem->moveSbcNow(bad, nullptr, false));
        EXPECT_FALSE(mSystem->moveSbcPartNow(bad, 0, &m, false));
    }
    EXPECT_EQ(tx(&out), 9.0f);
    for (uint32_t k = 0; k < sCollision::REQUEST_KIND_NUM; ++k)
        EXPECT_EQ(mSystem->getPendingCount(sCollision::RequestKind(k)), 0);
    EXPECT_TRUE(mSystem->isSbcActive(mSlot));
    EXPECT_EQ(mSystem->getSbcType(mSlot), 0x11u);
    EXPECT_EQ(mSystem->getSbcGroupNo(mSlot), 2);
    EXPECT_EQ(mSystem->getSbcGroup(mSlot), 4u);
    EXPECT_EQ(body().mOwnerId, 0);
    EXPECT_EQ(body().getParts(0)->mbEnable, 1);
}

TEST_F(SbcAccess, SettersAndIdRules)
{
    mSystem->setSbcActive(false, mSlot);
    EXPECT_FALSE(mSystem->isSbcActive(mSlot));
    mSystem->enableAllSbc();
    EXPECT_TRUE(mSystem->isSbcActive(mSlot));
    mSystem->setSbcOwner(-4, mSlot);
    EXPECT_EQ(body().mOwnerId, -4);
    mSystem->setSbcPartValue(mSlot, 3, 0); // beyond the parts: nothing
    mSystem->setSbcPartValueById(mSlot, 7, 0);
    EXPECT_EQ(body().getParts(0)->mbEnable, 0);
    EXPECT_EQ(body().getParts(1)->mbEnable, 1);
    EXPECT_EQ(body().getParts(2)->mbEnable, 0);

    // Disabled parts refuse their moves, so the ID move fails; an ID that
    // no part carries is true with nothing queued.
    EXPECT_FALSE(mSystem->moveSbcPartsById(mSlot, 7, translation(1, 0, 0), false));
    EXPECT_TRUE(mSystem->moveSbcPartsById(mSlot, 99, translation(1, 0, 0), false));
    EXPECT_EQ(queued(sCollision::REQUEST_PARTS_MOVE), 0u);
    mSystem->setSbcPartValue(mSlot, 0, 1);
    mSystem->setSbcPartValue(mSlot, 2, 1);
    EXPECT_TRUE(mSystem->moveSbcPartsById(mSlot, 7, KxVector3{0, 0, 5}, KxQuaternion{0, 1, 0, 0}, false));
    EXPECT_EQ(queued(sCollision::REQUEST_PARTS_MOVE), 2u);
    EXPECT_EQ(mSystem->getPendingCount(sCollision::REQUEST_PARTS_MOVE), 2);

    // Never moved: the identity; an unknown ID: false and out untouched.
    KxMatrix44 out = translation(3, 3, 3);
    EXPECT_FALSE(mSystem->getSbcPartMatrixById(mSlot, 99, &out));
    EXPECT_EQ(tx(&out), 3.0f);
    EXPECT_FALSE(mSystem->getSbcPartMatrixById(mSlot, 7, nullptr));
    ASSERT_TRUE(mSystem->getSbcPartMatrixById(mSlot, 7, &out));
    EXPECT_EQ(out.getRow(0).x, 1.0f);
    EXPECT_EQ(tx(&out), 0.0f);
    mSystem->move();
    // Half a turn about y from the quaternion: x and z flip.
    ASSERT_TRUE(mSystem->getSbcPartMatrixById(mSlot, 7, &out));
    EXPECT_EQ(out.getRow(0).x, -1.0f);
    EXPECT_EQ(out.getRow(2).z, -1.0f);
    EXPECT_EQ(out.getRow(3).z, 5.0f);
    EXPECT_TRUE(body().getParts(2)->mMoveMatrix.mFlgValid);
    EXPECT_FALSE(body().getParts(1)->mMoveMatrix.mFlgValid);
    EXPECT_EQ(queued(sCollision::REQUEST_PARTS_MOVE), 0u);
}

TEST_F(SbcAccess, RefusalsAndWholeBodyResetById)
{
    EXPECT_FALSE(mSystem->resetSbcPartMove(mSlot, 0)); // never moved
    EXPECT_FALSE(mSystem->moveSbcPart(mSlot, 3, translation(1, 0, 0), false));

    ASSERT_TRUE(mSystem->moveSbc(mSlot, translation(2, 0, 0), false));
    ASSERT_TRUE(mSystem->moveSbcPart(mSlot, 1, translation(4, 0, 0), false));
    mSystem->move();
    // The part move ran before the body move, which took it away again.
    EXPECT_TRUE(body().mMoveMatrix.mFlgValid);
    EXPECT_FALSE(body().getParts(1)->mMoveMatrix.mFlgValid);
    ASSERT_TRUE(mSystem->moveSbcPart(mSlot, 1, translation(4, 0, 0), false));
    mSystem->move();
    ASSERT_TRUE(body().getParts(1)->mMoveMatrix.mFlgValid);

    // Reset by the ID of part 1 (8): the body and every part lose theirs.
    ASSERT_TRUE(mSystem->moveSbcPart(mSlot, 0, translation(6, 0, 0), false));
    mSystem->move();
    ASSERT_TRUE(mSystem->resetSbcPartsMoveById(mSlot, 8));
    mSystem->move();
    EXPECT_FALSE(body().mMoveMatrix.mFlgValid);
    for (uint32_t p = 0; p < 3; ++p)
        EXPECT_FALSE(body().getParts(p)->mMoveMatrix.mFlgValid) << p;
    EXPECT_EQ(body().mLeafKind, sCollision::Sbc::kLeafStatic);
    EXPECT_NE(body().mpLeaf, nullptr);

    // A disabled body refuses moves but takes resets.
    mSystem->setSbcActive(mSlot, false);
    EXPECT_FALSE(mSystem->moveSbc(mSlot, translation(1, 0, 0), false));
    EXPECT_FALSE(mSystem->moveSbcPart(mSlot, 0, translation(1, 0, 0), false));
    EXPECT_TRUE(mSystem->resetSbcMove(mSlot));
    EXPECT_EQ(queued(sCollision::REQUEST_MOVE), 0u);
    EXPECT_EQ(queued(sCollision::REQUEST_MOVE_RESET), 1u);
}

} // namespace
