#pragma once
#include <atomic>
#include <cstdint>

#include "engine/collision/collision_system.h"
#include "engine/collision/node.h"
#include "engine/core/base/array.h"

// Moving collision between units: attack shapes against damage shapes,
// chains against bodies, geometry sets against each other. Each collider
// group (bit i of a group mask selects group i) holds one node list per
// collision step of the frame. During a frame threads register passive
// nodes and active tests into the current list of the groups they select;
// each step prepares the current lists, tests every active test against the
// nodes of its list, reports the contacts through callbacks and moves on to
// the next list. Nothing registered survives into the next frame. From a
// reset until the frame's end the collider ignores registrations. A member
// of the collision system, which begins, steps and unlocks it.
//
// With mbParallelTest the event callbacks, the filters and the hit nodes'
// contact callbacks run on several job workers at once, several of them
// possibly for one owner: receivers that collect contacts keep per-thread
// results indexed by sCollision::getThreadSlot. A node set up by several
// preparation jobs (registered in several slots or lists) is set up once.
class sCollision::Collider : public KxObject {
    KX_DTI_DECLARE(Collider)

public:
    // The node lists of one collider group, index 0 first; it owns them.
    class cNodeListArray : public KxArray {
        KX_DTI_DECLARE(cNodeListArray)

    public:
        cNodeListArray() { setAutoDelete(true); }
        NodeList* getList(uint32_t index) const;
        // Creates lists at the end or deletes them from it; a new list
        // learns its position.
        void setListNum(uint32_t count);
    };

    Collider();
    ~Collider() override;
    Collider(const Collider&) = delete;
    Collider& operator=(const Collider&) = delete;

    // groupNum empty groups with the current number of lists each; the
    // preparation and the tests run as jobs when the job pool has workers.
    void initialize(uint32_t groupNum);
    void setNodeListNum(uint32_t count);
    uint32_t getNodeListArrayNum() const { return mNodeListArrays.getLength(); }
    uint32_t getGroupNum() const { return getNodeListArrayNum(); }
    // Null for a missing group or list.
    NodeList* getNodeList(uint32_t group, uint32_t index) const;
    // NodeList::reserve for every list of every group in the mask.
    void reserve(uint32_t groupMask, uint32_t nodeCapacity, uint32_t activeCapacity);

    // ---- Registration (any thread, between the frame's begin and a step) ----

    // A passive node into the current list of each selected group.
    void addNode(Node* node, uint32_t groupMask);
    // An active test into the current list of each selected group.
    void addActiveNode(Node* node, uint32_t groupMask, KxObject* owner, Node::EventFunc callback, uint32_t userValue,
                       uint32_t testMode);
    void addActiveNode(Node* node, uint32_t groupMask, KxObject* owner, Node::EventFunc callback,
                       Node::NodeFilterFunc nodeFilter, Node::GeometryFilterFunc geometryFilter, uint32_t userValue,
                       uint32_t testMode);
    // An immediate test against list listIndex (below the write index,
    // already prepared) of each selected group: events 0, 1, 4 and 2
    // before it returns, never event 3.
    void checkNode(Node* node, uint32_t groupMask, uint32_t listIndex, KxObject* owner, Node::EventFunc callback,
                   uint32_t userValue, uint32_t testMode);
    void checkNode(Node* node, uint32_t groupMask, uint32_t listIndex, KxObject* owner, Node::EventFunc callback,
                   Node::NodeFilterFunc nodeFilter, Node::GeometryFilterFunc geometryFilter, uint32_t userValue,
                   uint32_t testMode);

    // ---- Frame (main thread) ----

    // Keeps as many lists as the last frame's steps needed, starts at list
    // 0 and empties every list.
    void beginFrame();
    // One step: prepare, test and finish the current lists, then move on.
    void update();
    // Clears every list's group-tree switch and the lock.
    void unlock();
    void lock() { mbLock.store(true, std::memory_order_release); }
    bool isLocked() const { return mbLock.load(std::memory_order_acquire); }
    // NodeList::reset for every list.
    void resetNodeLists();

    uint32_t getWriteIndex() const { return mIndex; }
    uint32_t getNodeListNum() const { return mNodeListNum; }
    uint32_t getCurrentGroupBit() const { return mCurrentGroupBit; }

    bool mbParallelUpdate = false;
    bool mbParallelTest = false;
    bool mbParallelFinish = false;

private:
    cNodeListArray* getArray(uint32_t group) const;
    // Calls fn(list) for the current list of each selected group.
    template <class Fn>
    void forEachCurrentList(uint32_t groupMask, uint32_t index, Fn fn) const;
    void prepareLists();

    KxArray mNodeListArrays;
    uint32_t mIndex = 0;
    uint32_t mNodeListNum = 2;
    uint32_t mCurrentGroupBit = 0;
    std::atomic<bool> mbLock{false};
};
