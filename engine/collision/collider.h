#pragma once
#include <cstdint>

#include "engine/collision/collision_system.h"

// The node lists of moving collision and their pair tests. So far the group
// count, the lock flag and empty steps; the lists come with the moving
// collision.
class sCollision::Collider {
public:
    void initialize(uint32_t groupNum) { mGroupNum = groupNum; }
    void reserve(uint32_t, uint32_t, uint32_t) {}
    void beginFrame() {}
    void update() {}
    void resetNodeLists() {}
    void lock() { mbLock = true; }
    void unlock() { mbLock = false; }
    uint32_t getGroupNum() const { return mGroupNum; }
    bool isLocked() const { return mbLock; }

private:
    uint32_t mGroupNum = 0;
    bool mbLock = false;
};
