#include "engine/collision/sbc_object.h"

#include "engine/collision/scroll_collision_geometry.h"

KX_DTI_DEFINE_RECORD(sCollision::SbcObject, "sCollision::SbcObject", KxObject, 0, 0, KxDTIFor<sCollision::SbcObject>)
KX_DTI_DEFINE_RECORD(sCollision::SbcObject::cRegisterInfo, "sCollision::SbcObject::cRegisterInfo", KxObject, 0, 0,
                     KxDTIFor<sCollision::SbcObject::cRegisterInfo>)

sCollision::SbcObject::SbcObject() = default;

sCollision::SbcObject::~SbcObject()
{
    // Units may outlive the world: none keeps a record that dies here.
    dropQueued();
    for (KxObject* object : mBook.getRegistered().elements()) {
        auto* record = static_cast<cRegisterInfo*>(object);
        if (record->mpUnit)
            record->mpUnit->setCollisionEntry(nullptr);
        removeLeaf(*record);
    }
}

int32_t sCollision::SbcObject::wantedFamily(const uScrollCollisionGeometry& unit)
{
    return unit.isMatrixValid() && !unit.isMatrixStill() ? 1 : 0;
}

sCollision::SbcObject::cRegisterInfo* sCollision::SbcObject::registerUnit(uScrollCollisionGeometry* unit)
{
    auto* record = new cRegisterInfo;
    record->mpUnit = unit;
    mBook.queueRegistration(record);
    return record;
}

void sCollision::SbcObject::unregisterUnit(cRegisterInfo* record)
{
    if (!record || record->mbRemovalQueued)
        return;
    record->mbRemovalQueued = true;
    record->mbRegistered = false;
    // The unit may be gone before the flush.
    record->mpUnit = nullptr;
    mBook.queueRemoval(record);
}

void sCollision::SbcObject::removeLeaf(cRegisterInfo& record)
{
    if (record.mpLeaf && record.mFamily >= 0) {
        cDynamicBVHCollision& tree = mTrees[record.mFamily][record.mGroup];
        tree.removeLeaf(record.mpLeaf, true);
        if (mbReleaseSpareNodes)
            tree.releaseSpareNodes();
    }
    record.mpLeaf = nullptr;
    record.mFamily = -1;
}

void sCollision::SbcObject::flushRegistrations()
{
    mBook.flushRegistrations<cRegisterInfo>([&](cRegisterInfo* record) {
        // Withdrawn before this flush: its removal takes it out again.
        if (record->mbRemovalQueued || !record->mpUnit)
            return;
        record->mbRegistered = true;
        record->mpUnit->updateBoundingBox();
        moveUnit(record);
    });
    mbReleaseSpareNodes = false;
}

void sCollision::SbcObject::flushRemovals()
{
    mBook.flushRemovals<cRegisterInfo>([&](cRegisterInfo* record) { removeLeaf(*record); });
}

void sCollision::SbcObject::dropQueued()
{
    mBook.dropQueued<cRegisterInfo>(
        [](cRegisterInfo* record) {
            if (record->mpUnit)
                record->mpUnit->setCollisionEntry(nullptr);
        },
        [&](cRegisterInfo* record) { removeLeaf(*record); });
}

cDynamicBVHCollision::Node* sCollision::SbcObject::moveUnit(cRegisterInfo* record)
{
    if (!record || !record->mbRegistered || !record->mpUnit)
        return record ? record->mpLeaf : nullptr;
    const uScrollCollisionGeometry& unit = *record->mpUnit;
    const KxAABB& box = unit.getBoundingBox();
    // A unit without active geometry has no box to keep.
    if (box.minpos.x > box.maxpos.x) {
        removeLeaf(*record);
        return nullptr;
    }
    const int32_t family = wantedFamily(unit);
    const uint32_t group = unit.mFilter.getTreeGroup();
    if (record->mpLeaf && record->mFamily == family && record->mGroup == group) {
        mTrees[family][group].updateLeaf(record->mpLeaf, box.minpos, box.maxpos, 2);
        return record->mpLeaf;
    }
    removeLeaf(*record);
    record->mpLeaf = mTrees[family][group].insertLeaf(box.minpos, box.maxpos, record->mpUnit);
    record->mFamily = record->mpLeaf ? family : -1;
    record->mGroup = group;
    return record->mpLeaf;
}

void sCollision::SbcObject::updateAll()
{
    flushRegistrations();
    flushRemovals();
    // A unit may unregister itself (its owner died) during its update; the
    // array only changes at the flushes.
    for (uint32_t i = 0; i < getRegisteredNum(); ++i) {
        cRegisterInfo* record = getRegistered(i);
        if (record->mbRegistered && record->mpUnit)
            record->mpUnit->updateCollision();
    }
    mbReleaseSpareNodes = false;
}

void sCollision::SbcObject::shiftAll(const KxVector3& position)
{
    const KxVector4 row(position, 1.0f);
    for (uint32_t i = 0; i < getRegisteredNum(); ++i) {
        uScrollCollisionGeometry* unit = getRegistered(i)->mpUnit;
        if (!unit)
            continue;
        const bool moving = wantedFamily(*unit) == 1;
        KxMatrix44 current = *unit->mMoveMatrix.getMatrix(0);
        current.setRow(3, row);
        if (moving) {
            KxMatrix44 previous = *unit->mMoveMatrix.getMatrix(2);
            previous.setRow(3, row);
            unit->setReserveMatrix(previous, false);
            unit->updateCollision();
        }
        unit->setReserveMatrix(current, !moving);
        unit->updateCollision();
    }
}

bool sCollision::SbcObject::isRegistered(const uScrollCollisionGeometry* unit) const
{
    for (KxObject* object : mBook.getRegistered().elements()) {
        const auto* record = static_cast<const cRegisterInfo*>(object);
        if (record->mbRegistered && record->mpUnit == unit)
            return true;
    }
    return false;
}

void sCollision::SbcObject::reset()
{
    for (auto& family : mTrees) {
        for (cDynamicBVHCollision& tree : family)
            tree.releaseSpareNodes();
    }
    // Nothing reaches a dropped request later: a queued registration is
    // forgotten by its unit, a queued removal applied.
    dropQueued();
}
