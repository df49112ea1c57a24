#include "engine/collision/sbc_skin_mesh.h"

#include "engine/collision/dynamic_sbc.h"
#include "engine/framework/main_system.h"
#include "engine/math/geometry/geom_aabb.h"

KX_DTI_DEFINE_RECORD(sCollision::cSbcSkinMesh, "sCollision::cSbcSkinMesh", KxObject, 0, 0,
                     KxDTIFor<sCollision::cSbcSkinMesh>)
KX_DTI_DEFINE_RECORD(sCollision::cSbcSkinMesh::cRegisterInfo, "sCollision::cSbcSkinMesh::cRegisterInfo", KxObject, 0, 0,
                     KxDTIFor<sCollision::cSbcSkinMesh::cRegisterInfo>)

namespace {

// Whether the main system runs its job lists on more than the caller.
bool runsJobThreads()
{
    return sMain::mpInstance && sMain::mpInstance->getJobThreadNum() > 1;
}

void runJobs()
{
    if (sMain::mpInstance)
        sMain::mpInstance->runJobs();
}

} // namespace

sCollision::cSbcSkinMesh::cSbcSkinMesh()
{
    mRegistered.setAutoDelete(true);
}

sCollision::cSbcSkinMesh::~cSbcSkinMesh()
{
    // Queued removals are registered records too; queued registrations
    // belong to no array yet.
    for (KxArray& list : mRegisterLists) {
        for (KxObject* record : list.elements())
            delete record;
        list.clear(true);
    }
    for (KxArray& list : mRemovalLists)
        list.clear(true);
    for (KxObject* object : mRegistered.elements()) {
        auto* record = static_cast<cRegisterInfo*>(object);
        if (record->mpLeaf)
            mTree.removeLeaf(record->mpLeaf, true);
        record->mpLeaf = nullptr;
    }
    mRegistered.clear(true);
}

sCollision::cSbcSkinMesh::cRegisterInfo* sCollision::cSbcSkinMesh::registerBody(cUnit* unit)
{
    if (!unit || unit->getDTI()->getID() != uDynamicSbc::DTI().getID())
        return nullptr;
    auto* record = new cRegisterInfo;
    record->mpBody = static_cast<uDynamicSbc*>(unit);
    mRegisterLists[getThreadSlot()].push(record);
    mPendingRegistrations.fetch_add(1, std::memory_order_acq_rel);
    return record;
}

void sCollision::cSbcSkinMesh::unregisterBody(cRegisterInfo* record)
{
    if (!record || record->mbRemovalQueued)
        return;
    record->mbRemovalQueued = true;
    record->mbRegistered = false;
    // The body may be gone before the flush.
    record->mpBody = nullptr;
    mRemovalLists[getThreadSlot()].push(record);
    mPendingRemovals.fetch_add(1, std::memory_order_acq_rel);
}

void sCollision::cSbcSkinMesh::flushRegistrations()
{
    if (mPendingRegistrations.load(std::memory_order_acquire) <= 0)
        return;
    mPendingRegistrations.store(0, std::memory_order_release);
    for (KxArray& list : mRegisterLists) {
        for (KxObject* object : list.elements()) {
            auto* record = static_cast<cRegisterInfo*>(object);
            // A removal queued before this flush takes the record out again.
            record->mbRegistered = !record->mbRemovalQueued;
            mRegistered.push(record);
        }
        list.clear(false);
    }
}

void sCollision::cSbcSkinMesh::flushRemovals()
{
    if (mPendingRemovals.load(std::memory_order_acquire) <= 0)
        return;
    mPendingRemovals.store(0, std::memory_order_release);
    for (KxArray& list : mRemovalLists) {
        for (KxObject* object : list.elements()) {
            auto* record = static_cast<cRegisterInfo*>(object);
            if (record->mpLeaf)
                mTree.removeLeaf(record->mpLeaf, true);
            record->mpLeaf = nullptr;
            if (!mRegistered.remove(record)) {
                // Still waiting in a registration list: withdrawn there.
                for (KxArray& pending : mRegisterLists) {
                    if (pending.remove(record))
                        break;
                }
                delete record;
            }
        }
        list.clear(false);
    }
}

void sCollision::cSbcSkinMesh::updateLeaf(cRegisterInfo& record)
{
    const uDynamicSbc& body = *record.mpBody;
    const KxVector3 min = body.mBoxMin.getVector3();
    const KxVector3 max = body.mBoxMax.getVector3();
    if (record.mpLeaf)
        mTree.updateLeaf(record.mpLeaf, min, max, 2);
    else
        record.mpLeaf = mTree.insertLeaf(min, max, record.mpBody);
}

void sCollision::cSbcSkinMesh::update()
{
    flushRegistrations();
    flushRemovals();
    const auto forEachMoving = [&](auto step) {
        for (KxObject* object : mRegistered.elements()) {
            auto* record = static_cast<cRegisterInfo*>(object);
            if (record->mpBody && record->mpBody->getMove())
                step(*record);
        }
    };
    bool queued = false;
    if (!runsJobThreads()) {
        forEachMoving([&](cRegisterInfo& record) {
            record.mpBody->mFlgMultiThread = false;
            record.mpBody->update(true, true, true, true);
            updateLeaf(record);
        });
    } else {
        forEachMoving([&](cRegisterInfo& record) {
            record.mpBody->mFlgMultiThread = true;
            record.mpBody->update(true, false, false, false);
            queued = true;
        });
        if (queued)
            runJobs();
    }
    // With one job thread the refits and bounds run once more here.
    queued = false;
    forEachMoving([&](cRegisterInfo& record) {
        record.mpBody->mFlgMultiThread = true;
        record.mpBody->update(false, true, false, false);
        queued = true;
    });
    if (queued)
        runJobs();
    forEachMoving([&](cRegisterInfo& record) {
        record.mpBody->mFlgMultiThread = true;
        record.mpBody->update(false, false, true, true);
        updateLeaf(record);
    });
}

bool sCollision::cSbcSkinMesh::isRegistered(const uDynamicSbc* body) const
{
    for (uint32_t i = 0; i < getRegisteredNum(); ++i)
        if (getRegistered(i)->mpBody == body)
            return true;
    return false;
}

bool sCollision::cSbcSkinMesh::isInBox(const KxVector3& min, const KxVector3& max) const
{
    if (!mTree.hasNodes())
        return false;
    KxGeomAABB box(min, max);
    const auto hit = [](void*, const KxGeometry*, void*, void*) -> int32_t { return 1; };
    return mTree.query(&box, nullptr, hit, nullptr, true) != 0;
}
