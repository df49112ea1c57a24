#include "engine/collision/chain_world_collision.h"

#include "engine/collision/collider.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/node.h"
#include "engine/collision/query_callbacks.h"
#include "engine/math/primitives.h"
#include "engine/model/chain_world.h"
#include "engine/model/cns_tiny_chain.h"

namespace {

// Hands the collider's events of one node query to the chain unit, with the
// chain group that owns the queried node.
class cChainHitForward : public KxObject {
public:
    explicit cChainHitForward(uCnsTinyChain& unit) : mUnit(unit) {}

    void onEvent(uint32_t event, sCollision::Node* node, sCollision::Node*, KxContactInfo* contact, uint32_t, uint32_t,
                 uint32_t index, uint32_t, uint32_t)
    {
        if (node->Owner)
            mUnit.onCollisionHit(event, *static_cast<uCnsTinyChain::cChainGroup*>(node->Owner), contact, index);
    }

private:
    uCnsTinyChain& mUnit;
};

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

    KxObject* createNode() override { return new sCollision::Node(nullptr, 0xFFFFFFFF, 0xFFFFFFFF, nullptr); }

    void clearNodeShapes(KxObject& node) override { static_cast<sCollision::Node&>(node).clearGeometry(); }

    void addNodeShape(KxObject& node, KxGeometry* shape) override
    {
        static_cast<sCollision::Node&>(node).addGeometry(shape, 0xFFFFFFFF, 0xFFFFFFFF, nullptr, false, false);
    }

    void setNodeOwner(KxObject& node, uint32_t attribute, uint32_t group, KxObject* owner) override
    {
        auto& n = static_cast<sCollision::Node&>(node);
        n.Attribute = attribute;
        n.Group = group;
        n.Owner = owner;
    }

    void registerNode(KxObject& node, uint32_t mask) override
    {
        if (sCollision* system = sCollision::mpInstance)
            system->getCollider().addNode(&static_cast<sCollision::Node&>(node), mask);
    }

    void queryNode(KxObject& node, uint32_t mask, uCnsTinyChain& owner) override
    {
        sCollision* system = sCollision::mpInstance;
        if (!system)
            return;
        cChainHitForward forward(owner);
        system->getCollider().checkNode(&static_cast<sCollision::Node&>(node), mask, 0, &forward,
                                        static_cast<sCollision::Node::EventFunc>(&cChainHitForward::onEvent), 0,
                                        sCollision::Node::TEST_SWEEP);
    }
};

} // namespace

void installChainWorld()
{
    static cChainWorldCollision world;
    cChainWorld::install(&world);
}
