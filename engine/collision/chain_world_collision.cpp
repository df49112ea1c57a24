#include "engine/collision/chain_world_collision.h"

#include "engine/collision/collision_param.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/query_callbacks.h"
#include "engine/math/primitives.h"
#include "engine/model/chain_world.h"

namespace {

// Sweeps through the running collision system; nothing without one. The
// list form sweeps a candidate list marked invalid, which stands for the
// whole world: the same triangles a gathered list of the nodes' box holds.
class cChainWorldCollision : public cChainWorld {
public:
    KxObject* createParam() override { return new sCollision::Param(0x7FFFFFFF, 0x3FFFFFFF, 0, 0, 10, 0, 1, 1, 0, 1); }

    bool sweepSphere(const KxObject& param, float r, const KxVector3& start, KxVector3& end, bool inList) override
    {
        sCollision* system = sCollision::mpInstance;
        if (!system)
            return false;
        const auto& p = static_cast<const sCollision::Param&>(param);
        const KxSphere sphere{0.0f, 0.0f, 0.0f, r};
        if (inList) {
            const sCollision::cCandidateList whole{nullptr, 0, true};
            return system->castSphereCached(end, start, sphere, &whole, nullptr, p) != 0;
        }
        return system->castSphere(end, start, sphere, nullptr, p) != 0;
    }

    bool sweepCapsule(const KxObject& param, const KxVector3& offset, float r, const KxVector3& start, KxVector3& end,
                      bool inList) override
    {
        sCollision* system = sCollision::mpInstance;
        if (!system)
            return false;
        const auto& p = static_cast<const sCollision::Param&>(param);
        const KxCapsule capsule{{}, offset, r};
        if (inList) {
            const sCollision::cCandidateList whole{nullptr, 0, true};
            return system->castCapsuleCached(end, start, capsule, &whole, nullptr, p) != 0;
        }
        return system->castCapsule(end, start, capsule, nullptr, p) != 0;
    }
};

} // namespace

void installChainWorld()
{
    static cChainWorldCollision world;
    cChainWorld::install(&world);
}
