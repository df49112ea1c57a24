#pragma once
#include <cstdint>
#include <vector>

#include "engine/collision/collision_system.h"
#include "engine/math/collision_util/dynamic_bvh.h"

class uScrollCollisionGeometry;

// The registry of geometry collision units: registrations and removals are
// queued on the calling thread's slot and taken in at the step, which also
// brings every registered unit up to date once a frame. Each unit's box
// lives in one of two trees of its group: one for units that stand still
// (or have no placement), one for units that move.
class sCollision::SbcObject {
public:
    class cRegisterInfo {
    public:
        bool mbRegistered = false;
        uScrollCollisionGeometry* mpUnit = nullptr;
        cDynamicBVHCollision::Node* mpLeaf = nullptr;
        // 0 still, 1 moving, -1 in no tree.
        int32_t mTreeSet = -1;
        uint8_t mGroup = 0;
    };
    static constexpr uint32_t kGroupNum = 32;

    SbcObject() = default;
    ~SbcObject();
    SbcObject(const SbcObject&) = delete;
    SbcObject& operator=(const SbcObject&) = delete;

    // A new entry queued on the calling thread's slot.
    cRegisterInfo* regist(uScrollCollisionGeometry* unit);
    // Queues the entry's removal (a pending entry is withdrawn as well).
    void unregist(cRegisterInfo* entry);
    // Moves the entry's leaf to the tree its placement asks for and refits
    // it to the unit's box.
    void updateEntry(cRegisterInfo* entry, uint32_t status);

    void beginFrame() {}
    // Removals, then registrations, then every registered unit's update.
    void update();
    // Forgets every entry and empties the trees.
    void reset();
    // The world's origin moved to origin: every registered unit is placed
    // there with its rotation kept and brought up to date at once (a moving
    // unit first takes its previous rotation there, so it stays moving).
    void shiftOrigin(const KxVector3& origin);
    // Whether the unit is registered and taken in.
    bool isRegistered(const uScrollCollisionGeometry* unit) const;

    const cDynamicBVHCollision& getTree(uint32_t group, bool moving) const { return mTrees[moving ? 1 : 0][group]; }
    uint32_t getRegisteredNum() const { return uint32_t(mRegistered.size()); }

    bool mbEnable = true;
    // Set by the world's reset.
    bool mbResetFlag = false;

private:
    void removeLeaf(cRegisterInfo& entry);

    std::vector<cRegisterInfo*> mPending[kThreadSlotNum];
    std::vector<cRegisterInfo*> mRemoval[kThreadSlotNum];
    std::vector<cRegisterInfo*> mRegistered;
    cDynamicBVHCollision mTrees[2][kGroupNum];
};
