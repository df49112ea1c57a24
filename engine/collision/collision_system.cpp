#include "engine/collision/collision_system.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/collision/bvh_collision.h"
#include "engine/collision/cast_info.h"
#include "engine/collision/chain_world_collision.h"
#include "engine/collision/collider.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/collision_resource.h"
#include "engine/collision/height_field_set.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_array.h"
#include "engine/collision/sbc_info.h"
#include "engine/collision/sbc_object.h"
#include "engine/collision/sbc_reserve_info.h"
#include "engine/collision/sbc_skin_mesh.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/collision/system_initialize_param.h"
#include "engine/core/object/fatal_error.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"
#include "engine/framework/registered_threads.h"
#include "engine/math/collision_util/dynamic_bvh.h"
#include "engine/math/collision_util/shared_slot_guard.h"
#include "platform/process.h"

KX_DTI_DEFINE(sCollision, cSystem, 0, 0)

sCollision* sCollision::mpInstance = nullptr;

static_assert(cDynamicBVHCollision::kThreadSlotNum == sCollision::kThreadSlotNum);
static_assert(cSharedSlotGuard::kSharedSlot == sCollision::kSharedSlot);

namespace {

// Dynamic trees walk on the slot stacks of the threads this system numbers.
[[maybe_unused]] const bool kTreeSlotsSet =
    (cDynamicBVHCollision::setThreadSlotLookup(&sCollision::getThreadSlot), true);

// Gap beyond which two cast contacts are not compared.
constexpr float kContactGap = 0.001f;

float degreesToRadians(float degrees)
{
    return degrees * std::numbers::pi_v<float> / 180.0f;
}

void setTranslation(KxMatrix44& m, const KxVector3& t)
{
    m.m[3][0] = t.x;
    m.m[3][1] = t.y;
    m.m[3][2] = t.z;
}

// Re-places a placement at origin: a moving one first gets its previous
// matrix moved by the same amount (as still), so its last step is kept.
template <class Apply>
void shiftPlacement(const nCollision::cScrCollisionMoveMatrix& mm, const KxVector3& origin, Apply apply)
{
    const KxMatrix44 current = *mm.getMatrix(0);
    if (!mm.mFlgStill) {
        KxMatrix44 previous = *mm.getMatrix(2);
        const KxVector3 shifted(previous.m[3][0] - current.m[3][0] + origin.x,
                                previous.m[3][1] - current.m[3][1] + origin.y,
                                previous.m[3][2] - current.m[3][2] + origin.z);
        setTranslation(previous, shifted);
        apply(previous, true);
    }
    KxMatrix44 placed = current;
    setTranslation(placed, origin);
    apply(placed, false);
}

} // namespace

class sCollision::StepLock {
public:
    explicit StepLock(sCollision& system) : mpSystem(system.mbUseLock ? &system : nullptr)
    {
        if (mpSystem)
            mpSystem->lock();
    }
    ~StepLock()
    {
        if (mpSystem)
            mpSystem->unlock();
    }
    StepLock(const StepLock&) = delete;
    StepLock& operator=(const StepLock&) = delete;

private:
    sCollision* mpSystem;
};

sCollision::sCollision(const cSystemInitializeParam* param)
    : mpSbcArray(new cSbcArrayBP), mpGeometryRegistry(std::make_unique<SbcObject>()),
      mpDynamicRegistry(std::make_unique<cSbcSkinMesh>()), mpHeightFields(std::make_unique<cSbcHeightField>()),
      mpCollider(std::make_unique<Collider>()),
      mpPartsMoveLists(std::make_unique<cReserveListArray<cSbcMoveReserveInfo>>()),
      mpPartsMoveResetLists(std::make_unique<cReserveListArray<cSbcMoveResetReserveInfo>>()),
      mpRegistLists(std::make_unique<cReserveListArray<cSbcRegistReserveInfo>>()),
      mpUnregistLists(std::make_unique<cReserveListArray<uint32_t>>()),
      mpMoveLists(std::make_unique<cReserveListArray<cSbcMoveReserveInfoAll>>()),
      mpMoveResetLists(std::make_unique<cReserveListArray<cSbcMoveResetReserveInfoAll>>())
{
    if (!mpSbcArray)
        fatalError("sCollision: no memory for the static collision body array");
    const cSystemInitializeParam defaults;
    if (!param)
        param = &defaults;

    setMultiThreadFlag(true);
    mpInstance = this;
    installChainWorld();
    cDynamicBVHCollision::createStacks();
    cBVHCollision::createStacks();

    setFloorAngle(60.0f);
    setWallAngle(80.0f);
    setCeilingAngle(-10.0f);
    for (int32_t slot = 0; slot < kThreadSlotNum; ++slot) {
        mAdjustIterations[slot] = 0;
        mAdjustStateA[slot] = 2;
        mAdjustStateB[slot] = 0;
    }

    mpSbcArray->reserveNodes(*param);
    mpCollider->initialize(param->mColliderGroupNum);
    for (auto& pending : mPending)
        pending.store(0, std::memory_order_relaxed);
    // A list that cannot be had stays empty; its first push tries again.
    for (int32_t slot = 0; slot < kThreadSlotNum; ++slot) {
        mpPartsMoveLists->mLists[slot].reserve(param->mRequestCapacity[REQUEST_PARTS_MOVE]);
        mpPartsMoveResetLists->mLists[slot].reserve(param->mRequestCapacity[REQUEST_PARTS_MOVE_RESET]);
        mpRegistLists->mLists[slot].reserve(param->mRequestCapacity[REQUEST_REGIST]);
        mpUnregistLists->mLists[slot].reserve(param->mRequestCapacity[REQUEST_UNREGIST]);
        mpMoveLists->mLists[slot].reserve(param->mRequestCapacity[REQUEST_MOVE]);
        mpMoveResetLists->mLists[slot].reserve(param->mRequestCapacity[REQUEST_MOVE_RESET]);
    }

    mLongSegmentSq = kLongSegment * kLongSegment;
    mWorkPool.create(DTI().getAllocator(), kWorkPoolBytes, kWorkPageSize);
    mWorldOffset = {};
}

sCollision::~sCollision()
{
    reset();
    if (mpInstance == this)
        mpInstance = nullptr;
    mpSbcArray->clear(true);
    cDynamicBVHCollision::destroyStacks();
    cBVHCollision::destroyStacks();
}

void sCollision::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &sCollision::getShowModel, &sCollision::setShowModel>(this, "Show Model"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &sCollision::getShowModel, &sCollision::setShowModel>(this, "Show Model Triangle"));
}

// ---- Frame steps ----

void sCollision::updateBegin()
{
    mpCollider->beginFrame();
    StepLock lock(*this);
    mpGeometryRegistry->beginFrame();
    mpDynamicRegistry->beginFrame();
}

void sCollision::move()
{
    StepLock lock(*this);
    mpGeometryRegistry->updateAll();
    applyRequests();
    mpDynamicRegistry->update();
    if (mbColliderEnabled)
        mpCollider->update();
}

uint32_t sCollision::updateEnd()
{
    mpCollider->unlock();
    return mpCollider->getGroupNum();
}

namespace {

// Runs apply on every request of every slot in slot order, each slot's in
// push order, then empties the lists and the counter.
template <class T, class Apply>
void applyAll(cReserveListArray<T>& lists, std::atomic<int32_t>& pending, Apply apply)
{
    if (pending.load(std::memory_order_acquire) <= 0)
        return;
    for (cReserveList<T>& list : lists.mLists) {
        for (T& request : list.elements())
            apply(request);
        list.empty();
    }
    pending.store(0, std::memory_order_release);
}

} // namespace

void sCollision::applyRequests()
{
    cSbcArrayBP& bodies = *mpSbcArray;
    applyAll(*mpPartsMoveLists, mPending[REQUEST_PARTS_MOVE],
             [&](cSbcMoveReserveInfo& r) { bodies.applyPartsMove(r); });
    applyAll(*mpMoveLists, mPending[REQUEST_MOVE], [&](cSbcMoveReserveInfoAll& r) { bodies.applyMove(r); });
    applyAll(*mpPartsMoveResetLists, mPending[REQUEST_PARTS_MOVE_RESET],
             [&](cSbcMoveResetReserveInfo& r) { bodies.applyPartsMoveReset(r); });
    applyAll(*mpMoveResetLists, mPending[REQUEST_MOVE_RESET],
             [&](cSbcMoveResetReserveInfoAll& r) { bodies.applyMoveReset(r); });
    applyAll(*mpUnregistLists, mPending[REQUEST_UNREGIST], [&](uint32_t& slot) { releaseSbc(slot); });
    applyAll(*mpRegistLists, mPending[REQUEST_REGIST], [&](cSbcRegistReserveInfo& r) { bodies.applyRegist(r); });
}

void sCollision::reset()
{
    StepLock lock(*this);
    cSbcArrayBP& bodies = *mpSbcArray;
    for (uint32_t slot = 0; slot < bodies.getSbcNum(); ++slot) {
        Sbc* body = bodies.getSbc(slot);
        if (!body)
            continue;
        if (body->mRefCount <= 1) {
            body->mRefCount = 0;
            body->unregist();
        } else {
            --body->mRefCount;
        }
    }
    if (bodies.isAutoDelete())
        bodies.clear(true);
    mpHeightFields->clear();

    mpCollider->resetNodeLists();
    mpCollider->lock();
    mpGeometryRegistry->mbReleaseSpareNodes = true;
    mpGeometryRegistry->beginFrame();
    mpDynamicRegistry->beginFrame();
    mpSbcArray->clearTrees();
    mpGeometryRegistry->reset();
    mpDynamicRegistry->reset();
    cDynamicBVHCollision::resetStacks();
    cBVHCollision::resetStacks();

    mLongSegmentSq = kLongSegment * kLongSegment;

    // Registrations that never ran hand their resource references back.
    for (cReserveList<cSbcRegistReserveInfo>& list : mpRegistLists->mLists) {
        for (cSbcRegistReserveInfo& request : list.elements()) {
            if (request.mpResource)
                request.mpResource->release();
        }
    }
    for (int32_t slot = 0; slot < kThreadSlotNum; ++slot) {
        mpPartsMoveLists->mLists[slot].clear();
        mpPartsMoveResetLists->mLists[slot].clear();
        mpRegistLists->mLists[slot].clear();
        mpUnregistLists->mLists[slot].clear();
        mpMoveLists->mLists[slot].clear();
        mpMoveResetLists->mLists[slot].clear();
    }
    for (auto& pending : mPending)
        pending.store(0, std::memory_order_release);
    mWorldOffset = {};
    // The start-up's collider reserve; without sizes it changes nothing.
    mpCollider->reserve(0, 0, 0);
}

void sCollision::shiftOrigin(const KxVector3& delta, const KxVector3& newOrigin)
{
    if (newOrigin.x != 0.0f || newOrigin.y != 0.0f || newOrigin.z != 0.0f)
        mWorldOffset = {newOrigin.x, newOrigin.y, newOrigin.z};
    else
        mWorldOffset += delta;
    const KxVector3 origin = mWorldOffset;
    cSbcArrayBP& bodies = *mpSbcArray;
    for (uint32_t slot = 0; slot < bodies.getSbcNum(); ++slot) {
        Sbc* body = bodies.getSbc(slot);
        if (!body)
            continue;
        if (body->mMoveMatrix.mFlgValid) {
            shiftPlacement(body->mMoveMatrix, origin,
                           [&](const KxMatrix44& m, bool still) { moveSbcNow(slot, &m, still); });
        } else {
            KxMatrix44 placed;
            setTranslation(placed, origin);
            moveSbcNow(slot, &placed, false);
        }
        for (uint32_t p = 0; p < body->getPartsNum(); ++p) {
            const Sbc::Parts* part = body->getParts(p);
            if (part->mMoveMatrix.mFlgValid) {
                shiftPlacement(part->mMoveMatrix, origin,
                               [&](const KxMatrix44& m, bool still) { moveSbcPartNow(slot, p, &m, still); });
            }
        }
    }
    mpGeometryRegistry->shiftAll(origin);
}

// ---- Attribute test and surface classes ----

bool sCollision::testAttribute(uint32_t mask, const uint32_t* attribute) const
{
    const uint32_t a = *attribute;
    const uint32_t common = mask & a & kAttributeBits;
    const bool inverted = ((mask ^ a) & kAttributeInvert) != 0;
    return inverted ? common == 0 : common != 0;
}

void sCollision::setFloorAngle(float degrees)
{
    mFloorAngle = degrees;
    mFloorCos = std::cos(degreesToRadians(degrees));
    if (degrees > mWallAngle) {
        mWallAngle = degrees;
        mWallCos = mFloorCos;
    }
}

void sCollision::setWallAngle(float degrees)
{
    mWallAngle = degrees;
    mWallCos = std::cos(degreesToRadians(degrees));
    if (mFloorAngle > degrees)
        setFloorAngle(degrees);
}

void sCollision::setCeilingAngle(float degrees)
{
    mCeilingAngle = degrees;
    mCeilingSin = std::sin(degreesToRadians(degrees));
}

uint32_t sCollision::classifySurface(uint16_t type, float n) const
{
    const bool floor = n > mFloorCos;
    const bool steep = n > mWallCos;
    const bool side = n > 0.0f ? mWallCos >= n : n >= mCeilingSin;
    switch (type) {
        case 0:
            return floor ? SURFACE_FLOOR : steep ? SURFACE_STEEP : side ? SURFACE_WALL : SURFACE_CEILING;
        case 1:
            return (floor || steep) ? SURFACE_FLOOR : side ? SURFACE_WALL : SURFACE_CEILING;
        case 2:
            return (floor || steep) ? SURFACE_STEEP : side ? SURFACE_WALL : SURFACE_CEILING;
        case 3:
            return (floor || steep || side) ? SURFACE_WALL : SURFACE_CEILING;
        case 4:
            return SURFACE_TYPE4;
        case 5:
            return floor ? SURFACE_FLOOR : (steep || side) ? SURFACE_WALL : SURFACE_CEILING;
        default:
            return SURFACE_STEEP;
    }
}

uint32_t sCollision::classifySurfaceByMask(uint16_t type, const KxVector3& normal, uint32_t attribute) const
{
    if (attribute & mForceFloorMask)
        return FORCED_FLOOR;
    if (attribute & mForceSteepMask)
        return FORCED_STEEP;
    if (attribute & mForceWallMask)
        return FORCED_WALL;
    return classifySurface(type, normal.y);
}

int32_t sCollision::compareCastContacts(float gap, const KxVector3& normal, const SbcInfo& candidate,
                                        const ScrCollisionInfoCastConvex& query) const
{
    if (gap > kContactGap)
        return 0;
    const uint16_t type = query.mpParam ? static_cast<uint16_t>(query.mpParam->mMoveFlags & 0xFFFF) : 0;
    const uint32_t candidateClass =
        classifySurfaceByMask(type, KxVector3(normal.x, -normal.y, normal.z), candidate.getAttribute());
    const uint32_t ownClass = classifySurfaceByMask(type, query.mNormal, query.mInfo.getAttribute());
    const bool candidateFloor = (candidateClass & SURFACE_FLOOR) != 0;
    const bool ownFloor = (ownClass & SURFACE_FLOOR) != 0;
    if (ownFloor && !candidateFloor)
        return 1;
    if (candidateFloor && !ownFloor)
        return 2;
    return 0;
}

bool sCollision::acceptCastContact(float t, const KxVector3& normal, const SbcInfo& candidate,
                                   const ScrCollisionInfoCastConvex& query, const KxVector3& referenceNormal,
                                   float limit) const
{
    if (t == 0.0f || query.mReferenceDistance != FLT_MAX)
        return false;
    const float d = query.mContactTime;
    if (t <= d)
        return compareCastContacts(d - t, normal, candidate, query) != 1;
    switch (compareCastContacts(t - d, normal, candidate, query)) {
        case 1:
            return false;
        case 2:
            return true;
        default:
            return query.mbGround && normal.x == -referenceNormal.x && normal.y == -referenceNormal.y &&
                   normal.z == -referenceNormal.z && t - d <= limit;
    }
}

// ---- Thread slots ----

int32_t sCollision::getThreadSlot()
{
    if (const sMain* main = sMain::mpInstance) {
        const int32_t job = main->getJobThreadIndex();
        if (job >= 0)
            return job;
        const int32_t delay = main->getDelayJobThreadIndex();
        // Slot 16 itself would be the main thread's, which answered above:
        // the eighth delay-job thread takes it instead of a registered slot.
        if (delay > 0)
            return kDelayJobSlotBase + delay % 8;
    }
    const int32_t entry = gRegisteredThreads.find(platform::currentThreadId());
    if (entry >= 0 && entry < kRegisteredSlotNum)
        return kRegisteredSlotBase + entry;
    return kSharedSlot;
}

// ---- Static bodies ----

template <class T>
bool sCollision::pushRequest(RequestKind kind, cReserveListArray<T>& lists, const T& request)
{
    const int32_t slot = getThreadSlot();
    cSharedSlotGuard guard(slot);
    if (!lists.mLists[slot].push(request))
        return false;
    mPending[kind].fetch_add(1, std::memory_order_acq_rel);
    return true;
}

uint32_t sCollision::registerSbc(rCollision* resource, uint32_t type, uint32_t group, bool, bool)
{
    return mpSbcArray->registerSbc(resource, type, group);
}

bool sCollision::reserveRegisterSbc(rCollision* resource, uint32_t* outSlot, uint32_t type, uint8_t group)
{
    cSbcRegistReserveInfo request;
    if (!request.fill(resource, outSlot, type, group))
        return false;
    if (pushRequest(REQUEST_REGIST, *mpRegistLists, request))
        return true;
    if (resource)
        resource->release();
    return false;
}

void sCollision::unregisterSbc(uint32_t slot)
{
    Sbc* body = mpSbcArray->getSbc(slot);
    if (!body)
        return;
    body->mbEnable = 0;
    pushRequest(REQUEST_UNREGIST, *mpUnregistLists, slot);
}

void sCollision::releaseSbc(uint32_t slot)
{
    Sbc* body = mpSbcArray->getSbc(slot);
    if (!body)
        return;
    if (body->mRefCount == 0 || --body->mRefCount == 0)
        body->unregist();
}

rCollision* sCollision::getSbcResource(uint32_t slot) const
{
    const Sbc* body = mpSbcArray->getSbc(slot);
    return body ? body->mpCollision : nullptr;
}

bool sCollision::reserveMoveSbc(uint32_t slot, const KxMatrix44& matrix, bool stillHint)
{
    cSbcMoveReserveInfoAll request;
    return request.fill(mpSbcArray->getSbc(slot), matrix, stillHint) &&
           pushRequest(REQUEST_MOVE, *mpMoveLists, request);
}

bool sCollision::reserveMoveResetSbc(uint32_t slot)
{
    Sbc* body = mpSbcArray->getSbc(slot);
    cSbcMoveResetReserveInfoAll request;
    return body && body->mpCollision && request.fill(body) &&
           pushRequest(REQUEST_MOVE_RESET, *mpMoveResetLists, request);
}

bool sCollision::reserveMoveSbcPart(uint32_t slot, uint32_t part, const KxMatrix44& matrix, bool stillHint)
{
    cSbcMoveReserveInfo request;
    return request.fill(mpSbcArray->getSbc(slot), part, matrix, stillHint) &&
           pushRequest(REQUEST_PARTS_MOVE, *mpPartsMoveLists, request);
}

bool sCollision::reserveMoveResetSbcPart(uint32_t slot, uint32_t part)
{
    cSbcMoveResetReserveInfo request;
    return request.fill(mpSbcArray->getSbc(slot), part) &&
           pushRequest(REQUEST_PARTS_MOVE_RESET, *mpPartsMoveResetLists, request);
}

bool sCollision::applySbcPartMove(Sbc* body, uint32_t part, const KxMatrix44* matrix, bool still)
{
    if (!body || (matrix && !body->mpCollision) || part >= body->getPartsNum())
        return false;
    if (matrix) {
        cSbcMoveReserveInfo request;
        if (!request.fill(body, part, *matrix, still))
            return false;
        mpSbcArray->applyPartsMove(request);
        return true;
    }
    cSbcMoveResetReserveInfo request;
    if (!request.fill(body, part))
        return false;
    mpSbcArray->applyPartsMoveReset(request);
    return true;
}

bool sCollision::moveSbcNow(uint32_t handle, const KxMatrix44* matrix, bool still)
{
    Sbc* body = mpSbcArray->getSbc(handle);
    if (!body || !body->mpCollision)
        return false;
    if (matrix) {
        cSbcMoveReserveInfoAll request;
        if (!request.fill(body, *matrix, still))
            return false;
        mpSbcArray->applyMove(request);
        return true;
    }
    cSbcMoveResetReserveInfoAll request;
    request.fill(body);
    mpSbcArray->applyMoveReset(request);
    return true;
}

bool sCollision::moveSbcPartNow(uint32_t handle, uint32_t part, const KxMatrix44* matrix, bool still)
{
    Sbc* body = mpSbcArray->getSbc(handle);
    if (!body || (matrix && !body->mpCollision))
        return false;
    return applySbcPartMove(body, part, matrix, still);
}

// ---- Body access by handle ----

uint32_t sCollision::getHeightFieldNum() const
{
    return mpHeightFields->getCount();
}

namespace {

KxMatrix44 placement(const KxVector3& position, const KxQuaternion& rotation)
{
    KxMatrix44 m;
    m.setQuaternion(rotation);
    m.setRow(3, {position, 1.0f});
    return m;
}

} // namespace

uint32_t sCollision::getSbcNum() const
{
    return mpSbcArray->getSbcNum();
}

uint32_t sCollision::getSbcGroup(uint32_t handle) const
{
    const Sbc* body = mpSbcArray->getSbc(handle);
    return body ? body->mFilter.getScrGroup() : 0;
}

uint8_t sCollision::getSbcGroupNo(uint32_t handle) const
{
    const Sbc* body = mpSbcArray->getSbc(handle);
    return body ? body->mFilter.getScrGroupIndex() : 0;
}

uint32_t sCollision::getSbcType(uint32_t handle) const
{
    const Sbc* body = mpSbcArray->getSbc(handle);
    return body ? body->mFilter.mScrType : 0;
}

bool sCollision::isSbcActive(uint32_t handle) const
{
    const Sbc* body = mpSbcArray->getSbc(handle);
    return body && body->mbEnable;
}

bool sCollision::getSbcPartMatrixById(uint32_t handle, uint32_t partId, KxMatrix44* out) const
{
    const Sbc* body = mpSbcArray->getSbc(handle);
    if (!out || !body || !body->mpCollision)
        return false;
    const rCollision& resource = *body->mpCollision;
    for (uint32_t i = 0; i < resource.getPartsNum(); ++i) {
        if (resource.getPart(i)->mId != partId)
            continue;
        const Sbc::Parts* part = body->getParts(i);
        if (!part)
            return false;
        const KxMatrix44* current = part->mMoveMatrix.getMatrix(0);
        *out = current ? *current : nCollision::cScrCollisionMoveMatrix::identity();
        return true;
    }
    return false;
}

void sCollision::setSbcActive(uint32_t handle, bool flag)
{
    if (Sbc* body = mpSbcArray->getSbc(handle))
        body->mbEnable = flag ? 1 : 0;
}

void sCollision::disableAllSbc()
{
    for (uint32_t slot = 0; slot < mpSbcArray->getSbcNum(); ++slot)
        setSbcActive(slot, false);
}

void sCollision::enableAllSbc()
{
    for (uint32_t slot = 0; slot < mpSbcArray->getSbcNum(); ++slot)
        setSbcActive(slot, true);
}

void sCollision::setSbcType(uint32_t handle, uint32_t type)
{
    if (Sbc* body = mpSbcArray->getSbc(handle))
        body->mFilter.mScrType = type;
}

void sCollision::setSbcOwner(int32_t owner, uint32_t handle)
{
    if (Sbc* body = mpSbcArray->getSbc(handle))
        body->mOwnerId = owner;
}

void sCollision::setSbcGroup(uint32_t mask, uint32_t handle)
{
    if (Sbc* body = mpSbcArray->getSbc(handle))
        body->setGroupMask(mask);
}

void sCollision::setSbcPartValue(uint32_t handle, uint32_t part, uint8_t value)
{
    const Sbc* body = mpSbcArray->getSbc(handle);
    if (Sbc::Parts* record = body ? body->getParts(part) : nullptr)
        record->mbEnable = value;
}

void sCollision::setSbcPartValueById(uint32_t handle, uint32_t partId, uint8_t value)
{
    const Sbc* body = mpSbcArray->getSbc(handle);
    if (!body || !body->mpCollision)
        return;
    for (uint32_t i = 0; i < body->mpCollision->getPartsNum(); ++i)
        if (body->mpCollision->getPart(i)->mId == partId && i < body->getPartsNum())
            body->getParts(i)->mbEnable = value;
}

bool sCollision::moveSbc(uint32_t handle, const KxMatrix44& matrix, bool stillHint)
{
    return reserveMoveSbc(handle, matrix, stillHint);
}

bool sCollision::moveSbc(uint32_t handle, const KxVector3& position, const KxQuaternion& rotation, bool stillHint)
{
    return moveSbc(handle, placement(position, rotation), stillHint);
}

bool sCollision::moveSbcPart(uint32_t handle, uint32_t part, const KxMatrix44& matrix, bool stillHint)
{
    return reserveMoveSbcPart(handle, part, matrix, stillHint);
}

bool sCollision::moveSbcPart(uint32_t handle, uint32_t part, const KxVector3& position, const KxQuaternion& rotation,
                             bool stillHint)
{
    return moveSbcPart(handle, part, placement(position, rotation), stillHint);
}

bool sCollision::moveSbcPartsById(uint32_t handle, uint32_t partId, const KxMatrix44& matrix, bool stillHint)
{
    const Sbc* body = mpSbcArray->getSbc(handle);
    if (!body || !body->mpCollision)
        return false;
    bool all = true;
    for (uint32_t i = 0; i < body->mpCollision->getPartsNum(); ++i)
        if (body->mpCollision->getPart(i)->mId == partId && !moveSbcPart(handle, i, matrix, stillHint))
            all = false;
    return all;
}

bool sCollision::moveSbcPartsById(uint32_t handle, uint32_t partId, const KxVector3& position,
                                  const KxQuaternion& rotation, bool stillHint)
{
    return moveSbcPartsById(handle, partId, placement(position, rotation), stillHint);
}

bool sCollision::resetSbcMove(uint32_t handle)
{
    return reserveMoveResetSbc(handle);
}

bool sCollision::resetSbcPartsMoveById(uint32_t handle, uint32_t)
{
    return reserveMoveResetSbc(handle);
}

bool sCollision::resetSbcPartMove(uint32_t handle, uint32_t part)
{
    return reserveMoveResetSbcPart(handle, part);
}

bool sCollision::isDynamicSbcInBox(const KxVector3& min, const KxVector3& max) const
{
    return mpDynamicRegistry->mbEnable && mpDynamicRegistry->isInBox(min, max);
}

void sCollision::registScrollGeometry(uScrollCollisionGeometry* unit)
{
    if (unit && !unit->getCollisionEntry())
        unit->setCollisionEntry(mpGeometryRegistry->registerUnit(unit));
}

void sCollision::unregistScrollGeometry(uScrollCollisionGeometry* unit)
{
    if (!unit || !unit->getCollisionEntry())
        return;
    mpGeometryRegistry->unregisterUnit(unit->getCollisionEntry());
    unit->setCollisionEntry(nullptr);
}

void sCollision::updateScrollGeometry(uScrollCollisionGeometry* unit, uint32_t)
{
    if (unit)
        mpGeometryRegistry->moveUnit(unit->getCollisionEntry());
}

// ---- Work pool ----

void sCollision::freeWork(cWorkPool::Holder* holder)
{
    if (mpInstance)
        mpInstance->mWorkPool.free(holder);
}

bool sCollision::allocWork(cWorkPool::Holder* holder, uint32_t bytesInUse, uint32_t elementSize)
{
    return mWorkPool.alloc(holder, bytesInUse, elementSize);
}

// ---- Per-slot state ----

uint32_t sCollision::getRequestCount(RequestKind kind, int32_t slot) const
{
    return listSize(kind, slot, false);
}

uint32_t sCollision::getRequestCapacity(RequestKind kind, int32_t slot) const
{
    return listSize(kind, slot, true);
}

uint32_t sCollision::listSize(RequestKind kind, int32_t slot, bool capacity) const
{
    auto size = [&](const auto& lists) {
        const auto& list = lists.mLists[slot];
        return capacity ? list.getCapacity() : list.getCount();
    };
    switch (kind) {
        case REQUEST_PARTS_MOVE:
            return size(*mpPartsMoveLists);
        case REQUEST_PARTS_MOVE_RESET:
            return size(*mpPartsMoveResetLists);
        case REQUEST_REGIST:
            return size(*mpRegistLists);
        case REQUEST_UNREGIST:
            return size(*mpUnregistLists);
        case REQUEST_MOVE:
            return size(*mpMoveLists);
        case REQUEST_MOVE_RESET:
            return size(*mpMoveResetLists);
        default:
            return 0;
    }
}
