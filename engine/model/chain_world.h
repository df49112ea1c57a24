#pragma once
#include <atomic>
#include <cstdint>

#include "engine/math/vector.h"

class KxGeometry;
class KxObject;
class uCnsTinyChain;

// The collision system as chains see it: the static world and the nodes of
// moving collision. The collision system, which builds on the models,
// installs its own when it starts; until then chains find nothing to
// collide with.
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

    // ---- Collision nodes: a chain group's shapes as one node ----

    // A node without geometries; the caller owns it.
    virtual KxObject* createNode() = 0;
    virtual void clearNodeShapes(KxObject& node) = 0;
    // Appends a geometry of the shape (null: an empty entry), attribute and
    // user id -1. The shape is not copied: the node sees the caller's record
    // as it changes.
    virtual void addNodeShape(KxObject& node, KxGeometry* shape) = 0;
    // The node's attribute mask, its group (equal groups never touch) and
    // the owner object the hit callbacks receive.
    virtual void setNodeOwner(KxObject& node, uint32_t attribute, uint32_t group, KxObject* owner) = 0;
    // Registers the node for this frame in each collider group whose bit is
    // set in mask; nothing while the collider is locked.
    virtual void registerNode(KxObject& node, uint32_t mask) = 0;
    // Tests the node at once against the nodes registered under mask in
    // the frame's first list, reporting every contact to the unit's
    // onCollisionHit; nothing until the collider has prepared that list.
    virtual void queryNode(KxObject& node, uint32_t mask, uCnsTinyChain& owner) = 0;

    static cChainWorld* get() { return instance().load(std::memory_order_acquire); }
    static void install(cChainWorld* world) { instance().store(world, std::memory_order_release); }

private:
    static std::atomic<cChainWorld*>& instance()
    {
        static std::atomic<cChainWorld*> world{nullptr};
        return world;
    }
};
