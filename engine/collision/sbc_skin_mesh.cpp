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

sCollision::cSbcSkinMesh::cSbcSkinMesh() = default;

sCollision::cSbcSkinMesh::~cSbcSkinMesh()
{
    mBook.dropQueued<cRegisterInfo>([](cRegisterInfo*) {}, [&](cRegisterInfo* record) { removeLeaf(*record); });
    for (KxObject* object : mBook.getRegistered().elements())
        removeLeaf(*static_cast<cRegisterInfo*>(object));
}

sCollision::cSbcSkinMesh::cRegisterInfo* sCollision::cSbcSkinMesh::registerBody(cUnit* unit)
{
    if (!unit || unit->getDTI()->getID() != uDynamicSbc::DTI().getID())
        return nullptr;
    auto* record = new cRegisterInfo;
    record->mpBody = static_cast<uDynamicSbc*>(unit);
    mBook.queueRegistration(record);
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
    mBook.queueRemoval(record);
}

void sCollision::cSbcSkinMesh::flushRegistrations()
{
    // A removal queued before this flush takes the record out again.
    mBook.flushRegistrations<cRegisterInfo>(
        [](cRegisterInfo* record) { record->mbRegistered = !record->mbRemovalQueued; });
}

void sCollision::cSbcSkinMesh::flushRemovals()
{
    mBook.flushRemovals<cRegisterInfo>([&](cRegisterInfo* record) { removeLeaf(*record); });
}

void sCollision::cSbcSkinMesh::removeLeaf(cRegisterInfo& record)
{
    if (record.mpLeaf)
        mTree.removeLeaf(record.mpLeaf, true);
    record.mpLeaf = nullptr;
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
        for (KxObject* object : mBook.getRegistered().elements()) {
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
