#pragma once
#include <cstdint>

#include "engine/collision/collision_system.h"
#include "engine/collision/slot_registry.h"
#include "engine/math/collision_util/dynamic_bvh.h"

class cUnit;
class uDynamicSbc;

// The registry of collision bodies skinned to models. Registrations and
// removals are queued on the calling thread's slot and taken in at the
// step, registrations first; the step then skins and refits every body that
// moves (as jobs of the main system when it runs several job threads) and
// keeps one tree of the bodies' world boxes for the queries. A body gets its
// leaf in the step that first updates it.
class sCollision::cSbcSkinMesh : public KxObject {
    KX_DTI_DECLARE(cSbcSkinMesh)

public:
    class cRegisterInfo : public KxObject {
        KX_DTI_DECLARE(cRegisterInfo)

    public:
        bool mbRegistered = false;
        uDynamicSbc* mpBody = nullptr;
        cDynamicBVHCollision::Node* mpLeaf = nullptr;
        // Set once the removal is queued: a second one does nothing.
        bool mbRemovalQueued = false;
    };

    cSbcSkinMesh();
    ~cSbcSkinMesh() override;
    cSbcSkinMesh(const cSbcSkinMesh&) = delete;
    cSbcSkinMesh& operator=(const cSbcSkinMesh&) = delete;

    // A new record queued on the calling thread's slot; null for a unit
    // that is not a uDynamicSbc.
    cRegisterInfo* registerBody(cUnit* unit);
    // Queues the record's removal; the next removal flush deletes it.
    void unregisterBody(cRegisterInfo* record);
    void flushRegistrations();
    void flushRemovals();
    // Once a frame: the flushes, then every moving body's update and leaf.
    void update();
    const cDynamicBVHCollision& getTree() const { return mTree; }
    void releaseSpareNodes() { mTree.releaseSpareNodes(); }
    // Whether a body's leaf meets the box.
    bool isInBox(const KxVector3& min, const KxVector3& max) const;
    uint32_t getRegisteredNum() const { return mBook.getRegistered().getLength(); }
    cRegisterInfo* getRegistered(uint32_t i) const { return static_cast<cRegisterInfo*>(mBook.getRegistered().get(i)); }
    // Whether the body holds a registered record (a hit record may outlive
    // its body).
    bool isRegistered(const uDynamicSbc* body) const;
    // Capacity of a slot's registration list.
    uint32_t getRegisterListCapacity(int32_t slot) const { return mBook.getRegisterListCapacity(slot); }

    void beginFrame() {}
    // The world clears: the tree gives up its spare nodes.
    void reset() { releaseSpareNodes(); }

    bool mbEnable = true;

private:
    void removeLeaf(cRegisterInfo& record);
    // Inserts or re-inserts the record's leaf with its body's box.
    void updateLeaf(cRegisterInfo& record);

    cDynamicBVHCollision mTree;
    cSlotRegistry mBook;
};
