#pragma once
#include <cstdint>
#include <vector>

#include "engine/collision/collision_system.h"
#include "engine/collision/node.h"
#include "engine/core/base/array.h"
#include "engine/math/collision_util/dynamic_bvh.h"

namespace nCollision {
class cCollisionNodeGroup;
}

// The place where moving collision meets for one collider group and one
// step of the frame. Threads register passive nodes and active tests into
// the buckets of their own thread slot without a lock; the step prepares the
// registrations (set-up and boxes of the nodes, greedy spatial groups, the
// persistent records, optionally the trees), tests each active test against
// the nodes and reports the contacts. Records and groups come from pools
// that are refilled every frame. The list owns every record and group it
// holds, never a node. Owned by its collider's node list array.
class sCollision::NodeList : public KxObject {
    KX_DTI_DECLARE(NodeList)

public:
    // Spare active records per slot and spare groups made up front.
    static constexpr uint32_t kActivePoolNum = 80;
    static constexpr uint32_t kGroupPoolNum = 256;

    // The events of an active test (see sCollision::Collider).
    enum Event : uint32_t {
        EVENT_CONTACT = 0,
        EVENT_HIT = 1,
        EVENT_TESTED = 2,
        EVENT_FINISH = 3,
        EVENT_NODE = 4,
    };

    NodeList();
    ~NodeList() override;
    NodeList(const NodeList&) = delete;
    NodeList& operator=(const NodeList&) = delete;

    // ---- Registration, into the given thread slot's buckets ----

    // A passive node for this step; clears its updated flag.
    void addNode(Node* node, int32_t slot);
    // An active test for this step from the slot's pool; clears the node's
    // updated flag.
    void addActiveNode(int32_t slot, Node* node, KxObject* owner, Node::EventFunc callback,
                       Node::NodeFilterFunc nodeFilter, Node::GeometryFilterFunc geometryFilter, uint32_t userValue,
                       uint32_t testMode);
    // Persistent records, posted into the calling thread's slot: made here
    // and entered at the next preparation; the record is the handle of its
    // removal. Null when the bucket cannot grow.
    ColliderPassiveNodeInfo* addPersistentNode(Node* node, bool updateBounds = true);
    ColliderActiveNodeInfo* addPersistentActiveNode(Node* node, KxObject* owner, Node::EventFunc callback,
                                                    uint32_t userValue, uint32_t testMode, bool updateBounds = true);
    // Queues a removal; the record is deleted at the next preparation
    // (once, however often it was queued), also when it is neither
    // persistent nor waiting to be.
    void removePersistentNode(ColliderPassiveNodeInfo* record);
    void removePersistentActiveNode(ColliderActiveNodeInfo* record);

    // ---- Frame ----

    // Empties the node and active buckets; active records go back to the
    // pool of the slot that registered them.
    void beginFrame();
    // The whole preparation on the calling thread.
    void update();
    // Its pieces, as the parallel preparation runs them.
    void updateNodeBucket(int32_t slot);
    void countEntries();
    void buildGroups();
    void updatePersistent();
    void updateActiveBucket(int32_t slot);
    // Deletes the pools and groups and makes them afresh; registrations
    // and persistent records stay.
    void reset();
    // Raises every slot's node and active bucket capacities to at least
    // these; never shrinks.
    void reserve(uint32_t nodeCapacity, uint32_t activeCapacity);

    // ---- Tests ----

    // The step's active tests slot by slot, then the persistent ones;
    // parallel: one job each on the main system's job pool.
    void testActiveNodes(bool parallel);
    // One active test against this list (events 0, 1, 4 and 2).
    void testActiveNode(ActiveNodeInfo* record);
    // Event 3 to every active test of the step and the persistent ones;
    // parallel: as jobs.
    void finishActiveNodes(bool parallel);
    // Active tests of this step and persistent ones.
    uint32_t getActiveTestNum() const { return mActiveNum + mActiveArray.getLength(); }

    // ---- Pools and groups ----

    ActiveNodeInfo* takeActiveNodeInfo(int32_t slot);
    nCollision::cCollisionNodeGroup* takeGroup();
    void releaseGroups();

    // ---- Inspection ----

    uint32_t getGroupNum() const { return mGroupArray.getLength(); }
    nCollision::cCollisionNodeGroup* getGroup(uint32_t index) const;
    uint32_t getActivePoolNum(int32_t slot) const { return mActivePool[slot].getLength(); }
    uint32_t getGroupPoolNum() const { return mGroupPool.getLength(); }
    uint32_t getNodeBucketNum(int32_t slot) const { return mNodeBucket[slot].getLength(); }
    uint32_t getNodeBucketCapacity(int32_t slot) const { return mNodeBucket[slot].getCapacity(); }
    uint32_t getActiveBucketNum(int32_t slot) const { return mActiveBucket[slot].getLength(); }
    uint32_t getActiveBucketCapacity(int32_t slot) const { return mActiveBucket[slot].getCapacity(); }
    uint32_t getPersistentNodeNum() const { return mPassiveArray.getLength(); }
    uint32_t getPersistentActiveNum() const { return mActiveArray.getLength(); }
    const cDynamicBVHCollision& getGroupTree() const { return mGroupTree; }
    const cDynamicBVHCollision& getPassiveTree() const { return mPassiveTree; }

    bool mbEnable = true;
    uint32_t mIndex = 0;
    bool mbUseTree = false;
    bool mbUseGroupTree = false;
    uint32_t mNodeNum = 0;
    uint32_t mActiveNum = 0;

private:
    struct TestContext;

    // The step's active records slot by slot, then the persistent ones.
    std::vector<KxObject*> collectActiveRecords() const;

    // The node-pair test of an active test against one node; true on a
    // contact.
    bool testNodePair(ActiveNodeInfo& record, Node& other);
    // The hit callback of the node test: events 0 and 1 for one contact.
    void onContact(nCollision::cCollisionNodeObject* node, nCollision::cCollisionNodeObject* other, uint32_t index,
                   uint32_t otherIndex, KxContactInfo* contact, void* userData);
    bool forwardNodeFilter(nCollision::cCollisionNodeObject* node, nCollision::cCollisionNodeObject* other,
                           void* userData);
    bool forwardGeometryFilter(nCollision::cCollisionNodeObject* node, nCollision::cCollisionNodeObject* other,
                               uint32_t index, uint32_t otherIndex, void* userData);
    static int32_t visitGroup(void* context, const KxGeometry* shape, void* leafUser, void* user);
    static int32_t visitPassive(void* context, const KxGeometry* shape, void* leafUser, void* user);
    static void sendEvent(ActiveNodeInfo& record, uint32_t event, Node* other);
    void finishActiveNode(ActiveNodeInfo* record);

    // Brings a node up to date once per cycle: set-up and box.
    static void refreshNode(Node* node);
    void applyPersistentRemovals();
    void clearPersistentUpdated();
    void updatePersistentBounds();
    void applyPersistentAdds();
    void fillPools();
    void deletePools();

    KxArray mNodeBucket[kThreadSlotNum];
    KxArray mActiveBucket[kThreadSlotNum];
    KxArray mActivePool[kThreadSlotNum];
    KxArray mGroupArray;
    KxArray mGroupPool;
    cDynamicBVHCollision mGroupTree;
    KxArray mAddActiveBucket[kThreadSlotNum];
    KxArray mAddPassiveBucket[kThreadSlotNum];
    KxArray mRemoveActiveBucket[kThreadSlotNum];
    KxArray mRemovePassiveBucket[kThreadSlotNum];
    KxArray mActiveArray;
    KxArray mPassiveArray;
    cDynamicBVHCollision mPassiveTree;
};
