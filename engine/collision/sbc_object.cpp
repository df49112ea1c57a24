#include "engine/collision/sbc_object.h"

#include <algorithm>
#include <unordered_set>

#include "engine/collision/scroll_collision_geometry.h"

sCollision::SbcObject::~SbcObject()
{
    reset();
}

sCollision::SbcObject::cRegisterInfo* sCollision::SbcObject::regist(uScrollCollisionGeometry* unit)
{
    auto* entry = new cRegisterInfo;
    entry->mpUnit = unit;
    entry->mGroup = uint8_t(unit->mFilter.getTreeGroup());
    mPending[getThreadSlot()].push_back(entry);
    return entry;
}

void sCollision::SbcObject::unregist(cRegisterInfo* entry)
{
    if (!entry)
        return;
    entry->mbRegistered = false;
    if (entry->mpUnit)
        entry->mGroup = uint8_t(entry->mpUnit->mFilter.getTreeGroup());
    entry->mpUnit = nullptr;
    mRemoval[getThreadSlot()].push_back(entry);
}

void sCollision::SbcObject::removeLeaf(cRegisterInfo& entry)
{
    if (entry.mpLeaf)
        mTrees[entry.mTreeSet][entry.mGroup].removeLeaf(entry.mpLeaf, true);
    entry.mpLeaf = nullptr;
    entry.mTreeSet = -1;
}

void sCollision::SbcObject::updateEntry(cRegisterInfo* entry, uint32_t)
{
    if (!entry || !entry->mbRegistered || !entry->mpUnit)
        return;
    const uScrollCollisionGeometry& unit = *entry->mpUnit;
    const KxAABB& box = unit.getBoundingBox();
    const int32_t set = unit.isMatrixValid() && !unit.isMatrixStill() ? 1 : 0;
    // A unit without active geometry has no box to keep.
    if (box.minpos.x > box.maxpos.x) {
        removeLeaf(*entry);
        return;
    }
    if (entry->mpLeaf && entry->mTreeSet == set) {
        mTrees[set][entry->mGroup].updateLeaf(entry->mpLeaf, box.minpos, box.maxpos, 0);
        return;
    }
    removeLeaf(*entry);
    entry->mpLeaf = mTrees[set][entry->mGroup].insertLeaf(box.minpos, box.maxpos, entry->mpUnit);
    entry->mTreeSet = entry->mpLeaf ? set : -1;
}

void sCollision::SbcObject::update()
{
    std::unordered_set<cRegisterInfo*> removed;
    for (auto& list : mRemoval) {
        removed.insert(list.begin(), list.end());
        list.clear();
    }
    if (!removed.empty()) {
        for (auto& list : mPending)
            std::erase_if(list, [&](cRegisterInfo* e) { return removed.count(e) != 0; });
        std::erase_if(mRegistered, [&](cRegisterInfo* e) { return removed.count(e) != 0; });
        for (cRegisterInfo* entry : removed) {
            removeLeaf(*entry);
            delete entry;
        }
    }
    for (auto& list : mPending) {
        for (cRegisterInfo* entry : list) {
            entry->mbRegistered = true;
            entry->mGroup = uint8_t(entry->mpUnit->mFilter.getTreeGroup());
            entry->mpUnit->updateBoundingBox();
            updateEntry(entry, 0);
            mRegistered.push_back(entry);
        }
        list.clear();
    }
    // A unit may unregister itself (its owner died) during its update.
    const std::vector<cRegisterInfo*> registered = mRegistered;
    for (cRegisterInfo* entry : registered) {
        if (entry->mbRegistered && entry->mpUnit)
            entry->mpUnit->updateCollision();
    }
}

void sCollision::SbcObject::shiftOrigin(const KxVector3& origin)
{
    const KxVector4 row(origin, 1.0f);
    const std::vector<cRegisterInfo*> registered = mRegistered;
    for (cRegisterInfo* entry : registered) {
        uScrollCollisionGeometry* unit = entry->mpUnit;
        if (!unit)
            continue;
        const bool moving = unit->isMatrixValid() && !unit->isMatrixStill();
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
    return std::any_of(mRegistered.begin(), mRegistered.end(),
                       [&](const cRegisterInfo* e) { return e->mbRegistered && e->mpUnit == unit; });
}

void sCollision::SbcObject::reset()
{
    std::unordered_set<cRegisterInfo*> all(mRegistered.begin(), mRegistered.end());
    for (auto& list : mPending) {
        all.insert(list.begin(), list.end());
        list.clear();
    }
    for (auto& list : mRemoval) {
        all.insert(list.begin(), list.end());
        list.clear();
    }
    mRegistered.clear();
    for (cRegisterInfo* entry : all) {
        if (entry->mpUnit)
            entry->mpUnit->setCollisionEntry(nullptr);
        delete entry;
    }
    for (auto& set : mTrees) {
        for (cDynamicBVHCollision& tree : set)
            tree.clear();
    }
}
