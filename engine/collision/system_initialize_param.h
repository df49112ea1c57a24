#pragma once
#include <cstdint>

#include "engine/collision/collision_system.h"

// The start-up sizes of the collision world: node pools of the five tree
// kinds per collision group, the request lists' first capacities and the
// collider's group count.
class sCollision::cSystemInitializeParam : public KxObject {
    KX_DTI_DECLARE(cSystemInitializeParam)

public:
    static constexpr uint32_t kGroupNum = 32;

    cSystemInitializeParam();

    // Indices of 32 or more are ignored (the getters answer 0).
    void setStaticTreeNodes(uint32_t value, uint32_t group) { set(mStaticTreeNodes, value, group); }
    void setMovingTreeNodes(uint32_t value, uint32_t group) { set(mMovingTreeNodes, value, group); }
    void setStillTreeNodes(uint32_t value, uint32_t group) { set(mStillTreeNodes, value, group); }
    void setStillPartTreeNodes(uint32_t value, uint32_t group) { set(mStillPartTreeNodes, value, group); }
    void setMovingPartTreeNodes(uint32_t value, uint32_t group) { set(mMovingPartTreeNodes, value, group); }
    uint32_t getStaticTreeNodes(uint32_t group) const { return get(mStaticTreeNodes, group); }
    uint32_t getMovingTreeNodes(uint32_t group) const { return get(mMovingTreeNodes, group); }
    uint32_t getStillTreeNodes(uint32_t group) const { return get(mStillTreeNodes, group); }
    uint32_t getStillPartTreeNodes(uint32_t group) const { return get(mStillPartTreeNodes, group); }
    uint32_t getMovingPartTreeNodes(uint32_t group) const { return get(mMovingPartTreeNodes, group); }

    uint32_t mWord = 256;
    uint32_t mStaticTreeNodes[kGroupNum];
    uint32_t mMovingTreeNodes[kGroupNum];
    uint32_t mStillTreeNodes[kGroupNum];
    uint32_t mStillPartTreeNodes[kGroupNum];
    uint32_t mMovingPartTreeNodes[kGroupNum];
    // Per request kind, in sCollision::RequestKind order.
    uint32_t mRequestCapacity[REQUEST_KIND_NUM] = {};
    uint32_t mColliderGroupNum = 8;

private:
    static void set(uint32_t* table, uint32_t value, uint32_t group)
    {
        if (group < kGroupNum)
            table[group] = value;
    }
    static uint32_t get(const uint32_t* table, uint32_t group) { return group < kGroupNum ? table[group] : 0; }
};
