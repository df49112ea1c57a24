#pragma once
#include <cstdint>

#include "engine/core/base/array.h"
#include "engine/math/collision_util/allocater_intermediate.h"
#include "engine/math/primitives.h"
#include "engine/math/vector.h"

class KxGeometry;

// The dynamic axis-aligned box tree: leaves (a box and an opaque user
// pointer) are inserted, removed and moved one at a time, and queries by
// seven shape kinds visit the leaves whose boxes the shape touches. Leaf
// boxes are exactly the caller's (no fattening). Every internal node has
// two children and its box holds both of theirs. Changes come from one
// thread at a time; queries may run together, each thread on the traversal
// stacks of its own thread slot.
class cDynamicBVHCollision : public KxObject {
    KX_DTI_DECLARE(cDynamicBVHCollision)

public:
    // One node: internal with two children, or a leaf whose child 0 holds
    // the user pointer and child 1 is null.
    class Node : public nCollision::cAllocaterIntermediate {
        KX_DTI_DECLARE(Node)

    public:
        Node();
        // An internal node deletes its subtree.
        ~Node() override;
        void registerProperties(KxPropertyList* list) override;

        bool isLeaf() const { return mpChild[1] == nullptr; }
        void* getUserData() const { return reinterpret_cast<void*>(mpChild[0]); }
        void setUserData(void* user) { mpChild[0] = reinterpret_cast<Node*>(user); }

        Node* mpParent = nullptr;
        Node* mpChild[2] = {nullptr, nullptr};
        KxAABB mAABB;
    };

    // Called for every leaf the query shape touches; nonzero is a hit.
    using Callback = int32_t (*)(void* context, const KxGeometry* shape, void* leafUser, void* user);

    // Nesting levels of queries per thread slot.
    static constexpr int32_t kStackLevels = 3;
    // Threads are numbered into slots by the collision system; each slot
    // has its own traversal stacks.
    static constexpr int32_t kThreadSlotNum = 41;
    using ThreadSlotLookup = int32_t (*)();

    cDynamicBVHCollision() = default;
    ~cDynamicBVHCollision() override;
    cDynamicBVHCollision(const cDynamicBVHCollision&) = delete;
    cDynamicBVHCollision& operator=(const cDynamicBVHCollision&) = delete;
    void registerProperties(KxPropertyList* list) override;

    // A block of count nodes taken before any other source; false (nothing
    // changes) while a reserved node is in use. 0 drops the block.
    bool reserveNodes(uint32_t count);
    // Frees an unused reservation and the recycled nodes.
    void releaseSpareNodes();
    // The new leaf; the caller keeps it as its handle.
    Node* insertLeaf(const KxVector3& min, const KxVector3& max, void* user);
    // Unlinks the leaf; recycle: its node goes back to the pool, else it
    // keeps box and user pointer and may be inserted again.
    void removeLeaf(Node* leaf, bool recycle);
    // Moves a leaf: mode 0 refits, 1 re-inserts below the lowest ancestor
    // that still holds it, 2 re-inserts from the root. Nothing when the box
    // is unchanged.
    void updateLeaf(Node* leaf, const KxVector3& min, const KxVector3& max, int32_t mode);
    // Visits every leaf whose box touches the shape (segment, ray, sphere,
    // capsule, box, oriented box, vertical ray; others visit nothing) and
    // answers the OR of the callback results, or in first-hit mode the first
    // nonzero one. slot -1 looks the calling thread's slot up. 0 for a query
    // nested deeper than kStackLevels on one slot. Without a slot lookup
    // (no collision system in the program) a walk recurses.
    int32_t query(const KxGeometry* shape, void* context, Callback callback, void* user, bool firstHit = false,
                  int32_t slot = -1) const;
    // The same walk; off the job-worker slots it recurses instead of using
    // the slot stacks.
    int32_t queryWorkerStack(const KxGeometry* shape, void* context, Callback callback, void* user,
                             bool firstHit = false, int32_t slot = -1) const;
    // Moves every box by v.
    void translate(const KxVector3& v);
    bool hasNodes() const { return mpRoot != nullptr; }
    // Removes every node; reserved nodes are free again.
    void clear();

    Node* getRoot() const { return mpRoot; }
    uint32_t getReservedFreeNum() const { return mReservedNodeNoUseNum; }
    uint32_t getReservedNum() const { return mReservedNodeNoUseMax; }
    uint32_t getRecycledNum() const { return mNoUseNodeArray.getLength(); }

    // The traversal stacks shared by all trees: made, emptied (storage
    // freed) or freed only while no query runs.
    static void createStacks();
    static void resetStacks();
    static void destroyStacks();
    // The calling thread's slot for queries given slot -1.
    static void setThreadSlotLookup(ThreadSlotLookup lookup);

    Node* mpRoot = nullptr;
    int32_t mUpdateBackNum = -1;
    uint32_t mLeafNum = 0;

private:
    Node* allocNode();
    void recycleNode(Node* node);
    bool isReserved(const Node* node) const;
    // Links leaf below start (a leaf or an internal node).
    void insertBelow(Node* start, Node* leaf);
    // Recomputes boxes from node up; stops at the first unchanged one.
    static void refit(Node* node);
    // Unlinks every node of the tree (delete or back to the free list).
    void unlinkAll();
    // Calls fn on every node, parents before their children, whose links
    // fn may clear.
    template <class Fn>
    void forEachNode(Fn fn);
    void freeReservation();
    // The walk of both query forms; workerStacksOnly: recurse off the job
    // worker slots.
    int32_t walk(const KxGeometry* shape, void* context, Callback callback, void* user, bool firstHit, int32_t slot,
                 bool workerStacksOnly) const;

    Node* mpReservedNodes = nullptr;
    Node** mpReservedFreeList = nullptr;
    uint32_t mReservedNodeNoUseNum = 0;
    uint32_t mReservedNodeNoUseMax = 0;
    KxArray mNoUseNodeArray;
};
