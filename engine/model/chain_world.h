#pragma once
#include <atomic>

#include "engine/math/vector.h"

class KxObject;

// The static collision world as chains see it. The collision system, which
// builds on the models, installs its own when it starts; until then chains
// find nothing to collide with in the world.
class cChainWorld {
public:
    virtual ~cChainWorld() = default;

    // A new query parameter block of the world's kind (masks 0x7FFFFFFF and
    // 0x3FFFFFFF, up to 10 iterations); the caller owns it.
    virtual KxObject* createParam() = 0;
    // Sweeps a sphere of radius r from start to end (a capsule: from start
    // and start + offset); true on a hit, end then holds the corrected
    // position. inList: the sweep of the gathered-list form.
    virtual bool sweepSphere(const KxObject& param, float r, const KxVector3& start, KxVector3& end, bool inList) = 0;
    virtual bool sweepCapsule(const KxObject& param, const KxVector3& offset, float r, const KxVector3& start,
                              KxVector3& end, bool inList) = 0;

    static cChainWorld* get() { return instance().load(std::memory_order_acquire); }
    static void install(cChainWorld* world) { instance().store(world, std::memory_order_release); }

private:
    static std::atomic<cChainWorld*>& instance()
    {
        static std::atomic<cChainWorld*> world{nullptr};
        return world;
    }
};
