#pragma once
#include <cstdint>

#include "engine/collision/collision_system.h"
#include "engine/collision/slot_registry.h"
#include "engine/math/collision_util/dynamic_bvh.h"

class uScrollCollisionGeometry;

// The registry of geometry collision units: registrations and removals are
// queued on the calling thread's slot and applied at the world's step,
// registrations first, which then brings every registered unit up to date.
// Each unit's box lives in one of two trees of its group: the still family
// (units that stand still or have no placement) and the moving family.
class sCollision::SbcObject : public KxObject {
    KX_DTI_DECLARE(SbcObject)

public:
    class cRegisterInfo : public KxObject {
        KX_DTI_DECLARE(cRegisterInfo)

    public:
        bool mbRegistered = false;
        uScrollCollisionGeometry* mpUnit = nullptr;
        cDynamicBVHCollision::Node* mpLeaf = nullptr;
        // -1 in no tree, else 0 (still) or 1 (moving).
        int32_t mFamily = -1;
        // The group whose tree holds the leaf.
        uint32_t mGroup = 0;
        // Set once the removal is queued: a second one does nothing.
        bool mbRemovalQueued = false;
    };
    static constexpr uint32_t kGroupNum = 32;

    SbcObject();
    ~SbcObject() override;
    SbcObject(const SbcObject&) = delete;
    SbcObject& operator=(const SbcObject&) = delete;

    // A new record queued on the calling thread's slot; the caller keeps it
    // as its handle.
    cRegisterInfo* registerUnit(uScrollCollisionGeometry* unit);
    // Queues the record's removal; a registration not yet applied is
    // withdrawn with it. The unit is forgotten at once.
    void unregisterUnit(cRegisterInfo* record);
    void flushRegistrations();
    void flushRemovals();
    // Moves the record's leaf to the tree its unit's placement and group
    // ask for, or refits it there; the new leaf.
    cDynamicBVHCollision::Node* moveUnit(cRegisterInfo* record);
    // The flushes, then every registered unit's per-frame update.
    void updateAll();
    // The world's origin moved to position: every registered unit is placed
    // there with its rotation kept and brought up to date at once (a moving
    // unit first takes its previous rotation there, so it stays moving).
    void shiftAll(const KxVector3& position);
    // The world clears: the trees give up their spare nodes and the queued
    // requests are dropped (a queued registration is forgotten by its unit,
    // a queued removal is applied).
    void reset();

    void beginFrame() {}
    // Whether the unit is registered and taken in.
    bool isRegistered(const uScrollCollisionGeometry* unit) const;
    const cDynamicBVHCollision& getTree(uint32_t group, bool moving) const { return mTrees[moving ? 1 : 0][group]; }
    uint32_t getRegisteredNum() const { return mBook.getRegistered().getLength(); }
    cRegisterInfo* getRegistered(uint32_t i) const { return static_cast<cRegisterInfo*>(mBook.getRegistered().get(i)); }
    // Capacity of a slot's registration list.
    uint32_t getRegisterListCapacity(int32_t slot) const { return mBook.getRegisterListCapacity(slot); }

    bool mbEnable = true;
    // Set by the world when it clears: removed leaves take the tree's spare
    // nodes with them until the next flush.
    bool mbReleaseSpareNodes = false;

private:
    void dropQueued();
    void removeLeaf(cRegisterInfo& record);
    // The family the unit's placement asks for.
    static int32_t wantedFamily(const uScrollCollisionGeometry& unit);

    cDynamicBVHCollision mTrees[2][kGroupNum];
    cSlotRegistry mBook;
};
