#include "engine/collision/node_list.h"

#include <unordered_set>
#include <vector>

#include "engine/collision/collision_node_group.h"
#include "engine/collision/node_info.h"
#include "engine/framework/main_system.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/collision_util/shared_slot_guard.h"
#include "engine/math/geometry/geom_aabb.h"

KX_DTI_DEFINE_RECORD(sCollision::NodeList, "sCollision::NodeList", KxObject, 0, 0, KxDTIFor<sCollision::NodeList>)

using nCollision::cCollisionNodeGroup;
using nCollision::cCollisionNodeObject;

namespace {

// The dynamic tree's re-insertion from the root.
constexpr int32_t kTreeReinsert = 2;

template <class T>
T* at(const KxArray& array, uint32_t index)
{
    return static_cast<T*>(array.get(index));
}

// Deletes the elements of a non-owning array and frees its storage.
template <class T>
void deleteAll(KxArray& array)
{
    for (KxObject* element : array.elements())
        delete static_cast<T*>(element);
    array.clear(true);
}

} // namespace

// What a tree query carries to its leaves.
struct sCollision::NodeList::TestContext {
    NodeList* list;
    ActiveNodeInfo* record;
    bool contact;
};

sCollision::NodeList::NodeList()
{
    fillPools();
}

sCollision::NodeList::~NodeList()
{
    deletePools();
    for (KxArray& bucket : mActiveBucket)
        deleteAll<ActiveNodeInfo>(bucket);
    // A record may wait in a removal bucket and still be persistent or
    // waiting to be; each is deleted once.
    std::unordered_set<KxObject*> records;
    auto collect = [&](KxArray& array) {
        for (KxObject* record : array.elements())
            if (record)
                records.insert(record);
        array.clear(true);
    };
    for (int32_t slot = 0; slot < kThreadSlotNum; ++slot) {
        collect(mAddActiveBucket[slot]);
        collect(mAddPassiveBucket[slot]);
        collect(mRemoveActiveBucket[slot]);
        collect(mRemovePassiveBucket[slot]);
    }
    collect(mActiveArray);
    collect(mPassiveArray);
    for (KxObject* record : records)
        delete record;
}

void sCollision::NodeList::fillPools()
{
    for (uint32_t i = 0; i < kGroupPoolNum; ++i) {
        auto* group = new cCollisionNodeGroup;
        if (group && !mGroupPool.push(group))
            delete group;
    }
    for (KxArray& pool : mActivePool) {
        for (uint32_t i = 0; i < kActivePoolNum; ++i) {
            auto* record = new ActiveNodeInfo;
            if (record && !pool.push(record))
                delete record;
        }
    }
}

void sCollision::NodeList::deletePools()
{
    for (KxArray& pool : mActivePool)
        deleteAll<ActiveNodeInfo>(pool);
    mGroupTree.clear();
    deleteAll<cCollisionNodeGroup>(mGroupArray);
    deleteAll<cCollisionNodeGroup>(mGroupPool);
}

// ---- Registration ----

sCollision::ActiveNodeInfo* sCollision::NodeList::takeActiveNodeInfo(int32_t slot)
{
    KxArray& pool = mActivePool[slot];
    if (pool.getLength() == 0)
        return new ActiveNodeInfo;
    auto* record = at<ActiveNodeInfo>(pool, pool.getLength() - 1);
    pool.resize(pool.getLength() - 1);
    *record = ActiveNodeInfo();
    return record;
}

void sCollision::NodeList::addNode(Node* node, int32_t slot)
{
    if (mNodeBucket[slot].push(node) && node)
        node->clearUpdate();
}

void sCollision::NodeList::addActiveNode(int32_t slot, Node* node, KxObject* owner, Node::EventFunc callback,
                                         Node::NodeFilterFunc nodeFilter, Node::GeometryFilterFunc geometryFilter,
                                         uint32_t userValue, uint32_t testMode)
{
    ActiveNodeInfo* record = takeActiveNodeInfo(slot);
    if (!record)
        return;
    if (!mActiveBucket[slot].push(record)) {
        if (!mActivePool[slot].push(record))
            delete record;
        return;
    }
    record->mpNode = node;
    record->mpOwner = owner;
    record->mCallback = callback;
    record->mNodeFilter = nodeFilter;
    record->mGeometryFilter = geometryFilter;
    record->mUserValue = userValue;
    record->mTestMode = testMode;
    if (node)
        node->clearUpdate();
}

sCollision::ColliderPassiveNodeInfo* sCollision::NodeList::addPersistentNode(Node* node, bool updateBounds)
{
    const int32_t slot = getThreadSlot();
    cSharedSlotGuard guard(slot);
    auto* record = new ColliderPassiveNodeInfo;
    if (!record)
        return nullptr;
    record->mpNode = node;
    record->mbUpdateBounds = updateBounds;
    if (!mAddPassiveBucket[slot].push(record)) {
        delete record;
        return nullptr;
    }
    return record;
}

sCollision::ColliderActiveNodeInfo* sCollision::NodeList::addPersistentActiveNode(Node* node, KxObject* owner,
                                                                                  Node::EventFunc callback,
                                                                                  uint32_t userValue, uint32_t testMode,
                                                                                  bool updateBounds)
{
    const int32_t slot = getThreadSlot();
    cSharedSlotGuard guard(slot);
    auto* record = new ColliderActiveNodeInfo;
    if (!record)
        return nullptr;
    record->mpNode = node;
    record->mpOwner = owner;
    record->mCallback = callback;
    record->mUserValue = userValue;
    record->mTestMode = testMode;
    record->mbUpdateBounds = updateBounds;
    if (!mAddActiveBucket[slot].push(record)) {
        delete record;
        return nullptr;
    }
    return record;
}

void sCollision::NodeList::removePersistentNode(ColliderPassiveNodeInfo* record)
{
    const int32_t slot = getThreadSlot();
    cSharedSlotGuard guard(slot);
    if (record)
        mRemovePassiveBucket[slot].push(record);
}

void sCollision::NodeList::removePersistentActiveNode(ColliderActiveNodeInfo* record)
{
    const int32_t slot = getThreadSlot();
    cSharedSlotGuard guard(slot);
    if (record)
        mRemoveActiveBucket[slot].push(record);
}

// ---- Frame ----

void sCollision::NodeList::beginFrame()
{
    for (int32_t slot = 0; slot < kThreadSlotNum; ++slot) {
        mNodeBucket[slot].clear(false);
        KxArray& bucket = mActiveBucket[slot];
        KxArray& pool = mActivePool[slot];
        pool.reserve(pool.getLength() + bucket.getLength());
        for (KxObject* record : bucket.elements())
            if (!pool.push(record))
                delete record;
        bucket.clear(false);
    }
}

void sCollision::NodeList::refreshNode(Node* node)
{
    if (node && node->setupOnce())
        node->updateBounds();
}

void sCollision::NodeList::update()
{
    for (int32_t slot = 0; slot < kThreadSlotNum; ++slot)
        updateNodeBucket(slot);
    countEntries();
    buildGroups();
    updatePersistent();
    for (int32_t slot = 0; slot < kThreadSlotNum; ++slot)
        updateActiveBucket(slot);
}

void sCollision::NodeList::updateNodeBucket(int32_t slot)
{
    for (KxObject* node : mNodeBucket[slot].elements())
        refreshNode(static_cast<Node*>(node));
}

void sCollision::NodeList::updateActiveBucket(int32_t slot)
{
    for (KxObject* record : mActiveBucket[slot].elements())
        refreshNode(static_cast<ActiveNodeInfo*>(record)->mpNode);
}

void sCollision::NodeList::countEntries()
{
    uint32_t nodes = 0;
    uint32_t actives = 0;
    for (int32_t slot = 0; slot < kThreadSlotNum; ++slot) {
        nodes += mNodeBucket[slot].getLength();
        actives += mActiveBucket[slot].getLength();
    }
    mNodeNum = nodes;
    mActiveNum = actives;
}

cCollisionNodeGroup* sCollision::NodeList::takeGroup()
{
    cCollisionNodeGroup* group = nullptr;
    if (mGroupPool.getLength() != 0) {
        group = at<cCollisionNodeGroup>(mGroupPool, mGroupPool.getLength() - 1);
        mGroupPool.resize(mGroupPool.getLength() - 1);
        group->reset();
    } else {
        group = new cCollisionNodeGroup;
        if (!group)
            return nullptr;
    }
    if (!mGroupArray.push(group)) {
        if (!mGroupPool.push(group))
            delete group;
        return nullptr;
    }
    return group;
}

void sCollision::NodeList::releaseGroups()
{
    mGroupTree.clear();
    mGroupPool.reserve(mGroupPool.getLength() + mGroupArray.getLength());
    for (KxObject* group : mGroupArray.elements()) {
        static_cast<cCollisionNodeGroup*>(group)->mpLeaf = nullptr;
        if (!mGroupPool.push(group))
            delete group;
    }
    mGroupArray.clear(false);
}

cCollisionNodeGroup* sCollision::NodeList::getGroup(uint32_t index) const
{
    return at<cCollisionNodeGroup>(mGroupArray, index);
}

void sCollision::NodeList::buildGroups()
{
    releaseGroups();
    cCollisionNodeGroup* current = nullptr;
    for (const KxArray& bucket : mNodeBucket) {
        for (KxObject* element : bucket.elements()) {
            auto* node = static_cast<Node*>(element);
            if (!node)
                continue;
            if (current && current->addNode(node))
                continue;
            current = takeGroup();
            if (current)
                current->addNode(node);
        }
    }
    if (!mbUseTree && !mbUseGroupTree)
        return;
    for (KxObject* element : mGroupArray.elements()) {
        auto* group = static_cast<cCollisionNodeGroup*>(element);
        group->mpLeaf = mGroupTree.insertLeaf(group->mAreaAABB.minpos, group->mAreaAABB.maxpos, group);
    }
}

// ---- Persistent records ----

void sCollision::NodeList::updatePersistent()
{
    applyPersistentRemovals();
    clearPersistentUpdated();
    updatePersistentBounds();
    applyPersistentAdds();
}

namespace {

// Takes each record queued in removals[slot] out of the persistent array
// (or, failing that, the first add bucket holding it) and deletes it once:
// later copies in the removal buckets are cleared first.
template <class Unlink>
void applyRemovals(KxArray* removals, int32_t slot, KxArray& persistent, KxArray* adds, Unlink unlink)
{
    KxArray& bucket = removals[slot];
    for (uint32_t k = 0; k < bucket.getLength(); ++k) {
        KxObject* record = bucket.get(k);
        if (!record)
            continue;
        unlink(record);
        if (!persistent.remove(record)) {
            for (int32_t s = 0; s < sCollision::kThreadSlotNum; ++s)
                if (adds[s].remove(record))
                    break;
        }
        for (int32_t later = slot; later < sCollision::kThreadSlotNum; ++later) {
            KxArray& other = removals[later];
            for (uint32_t i = later == slot ? k + 1 : 0; i < other.getLength(); ++i)
                if (other.get(i) == record)
                    other.set(i, nullptr);
        }
        delete record;
    }
    bucket.clear(false);
}

} // namespace

void sCollision::NodeList::applyPersistentRemovals()
{
    for (int32_t slot = 0; slot < kThreadSlotNum; ++slot) {
        applyRemovals(mRemovePassiveBucket, slot, mPassiveArray, mAddPassiveBucket, [&](KxObject* element) {
            auto* record = static_cast<ColliderPassiveNodeInfo*>(element);
            if (record->mpLeaf)
                mPassiveTree.removeLeaf(static_cast<cDynamicBVHCollision::Node*>(record->mpLeaf), true);
            record->mpLeaf = nullptr;
        });
        applyRemovals(mRemoveActiveBucket, slot, mActiveArray, mAddActiveBucket, [](KxObject*) {});
    }
}

void sCollision::NodeList::clearPersistentUpdated()
{
    for (KxObject* element : mPassiveArray.elements()) {
        auto* record = static_cast<ColliderPassiveNodeInfo*>(element);
        if (record->mbUpdateBounds && record->mpNode)
            record->mpNode->clearUpdate();
    }
    for (KxObject* element : mActiveArray.elements()) {
        auto* record = static_cast<ColliderActiveNodeInfo*>(element);
        if (record->mbUpdateBounds && record->mpNode && !record->mpNode->checkUpdate(false))
            record->mpNode->clearUpdate();
    }
}

void sCollision::NodeList::updatePersistentBounds()
{
    for (KxObject* element : mPassiveArray.elements()) {
        auto* record = static_cast<ColliderPassiveNodeInfo*>(element);
        Node* node = record->mpNode;
        if (!node)
            continue;
        node->setup();
        if (!record->mbUpdateBounds)
            continue;
        node->updateBounds();
        if (!mbUseTree)
            continue;
        const KxAABB& box = node->getBoundingAABB();
        if (record->mpLeaf)
            mPassiveTree.updateLeaf(static_cast<cDynamicBVHCollision::Node*>(record->mpLeaf), box.minpos, box.maxpos,
                                    kTreeReinsert);
        else
            record->mpLeaf = mPassiveTree.insertLeaf(box.minpos, box.maxpos, node);
    }
    for (KxObject* element : mActiveArray.elements()) {
        auto* record = static_cast<ColliderActiveNodeInfo*>(element);
        Node* node = record->mpNode;
        if (!node || !node->checkUpdate(false))
            continue;
        node->setup();
        if (record->mbUpdateBounds)
            node->updateBounds();
    }
}

void sCollision::NodeList::applyPersistentAdds()
{
    for (int32_t slot = 0; slot < kThreadSlotNum; ++slot) {
        KxArray& passive = mAddPassiveBucket[slot];
        mPassiveArray.reserve(mPassiveArray.getLength() + passive.getLength());
        for (KxObject* element : passive.elements()) {
            auto* record = static_cast<ColliderPassiveNodeInfo*>(element);
            if (Node* node = record->mpNode) {
                node->setup();
                node->updateBounds();
                if (mbUseTree) {
                    const KxAABB& box = node->getBoundingAABB();
                    record->mpLeaf = mPassiveTree.insertLeaf(box.minpos, box.maxpos, node);
                }
            }
            if (!mPassiveArray.push(record))
                delete record;
        }
        passive.clear(false);

        KxArray& active = mAddActiveBucket[slot];
        mActiveArray.reserve(mActiveArray.getLength() + active.getLength());
        for (KxObject* element : active.elements()) {
            auto* record = static_cast<ColliderActiveNodeInfo*>(element);
            if (record->mpNode && record->mpNode->checkUpdate(false))
                record->mpNode->updateBounds();
            if (!mActiveArray.push(record))
                delete record;
        }
        active.clear(false);
    }
}

void sCollision::NodeList::reset()
{
    deletePools();
    mGroupTree.releaseSpareNodes();
    mPassiveTree.releaseSpareNodes();
    fillPools();
}

void sCollision::NodeList::reserve(uint32_t nodeCapacity, uint32_t activeCapacity)
{
    for (int32_t slot = 0; slot < kThreadSlotNum; ++slot) {
        if (mNodeBucket[slot].getCapacity() < nodeCapacity)
            mNodeBucket[slot].reserve(nodeCapacity);
        if (mActiveBucket[slot].getCapacity() < activeCapacity)
            mActiveBucket[slot].reserve(activeCapacity);
    }
}

// ---- Tests ----

namespace {

// Runs fn(object, record) for every record: as one job each on the main
// system's pool when parallel and the pool has workers, else in order.
template <auto Fn, class C>
void forEachRecord(C* object, const std::vector<KxObject*>& records, bool parallel)
{
    sMain* main = sMain::mpInstance;
    if (parallel && main && main->getJobThreadNum() > 1 && records.size() > 1) {
        for (KxObject* record : records)
            main->addJob<Fn>(object, static_cast<sCollision::ActiveNodeInfo*>(record));
        main->runJobs();
        return;
    }
    for (KxObject* record : records)
        (object->*Fn)(static_cast<sCollision::ActiveNodeInfo*>(record));
}

} // namespace

std::vector<KxObject*> sCollision::NodeList::collectActiveRecords() const
{
    std::vector<KxObject*> records;
    records.reserve(getActiveTestNum());
    for (const KxArray& bucket : mActiveBucket)
        records.insert(records.end(), bucket.elements().begin(), bucket.elements().end());
    records.insert(records.end(), mActiveArray.elements().begin(), mActiveArray.elements().end());
    return records;
}

void sCollision::NodeList::testActiveNodes(bool parallel)
{
    forEachRecord<&NodeList::testActiveNode>(this, collectActiveRecords(), parallel);
}

void sCollision::NodeList::finishActiveNodes(bool parallel)
{
    forEachRecord<&NodeList::finishActiveNode>(this, collectActiveRecords(), parallel);
}

void sCollision::NodeList::finishActiveNode(ActiveNodeInfo* record)
{
    sendEvent(*record, EVENT_FINISH, nullptr);
}

void sCollision::NodeList::sendEvent(ActiveNodeInfo& record, uint32_t event, Node* other)
{
    if (record.mpOwner && record.mCallback)
        (record.mpOwner->*record.mCallback)(event, record.mpNode, other, nullptr, record.mUserValue, 0, 0, 0, 0);
}

void sCollision::NodeList::testActiveNode(ActiveNodeInfo* record)
{
    Node* node = record->mpNode;
    if (!node || !node->hasGeometry())
        return;
    const int32_t slot = getThreadSlot();
    const KxAABB& box = node->getBoundingAABB();
    bool contact = false;
    if (!mbUseTree) {
        for (KxObject* element : mGroupArray.elements()) {
            const auto* group = static_cast<const cCollisionNodeGroup*>(element);
            if (!nCollision::overlapAABB(group->mAreaAABB, box))
                continue;
            for (uint32_t i = 0; i < group->getNodeNum(); ++i) {
                auto* other = static_cast<Node*>(group->getNode(i));
                if (testNodePair(*record, *other)) {
                    contact = true;
                    sendEvent(*record, EVENT_NODE, other);
                }
            }
        }
        for (KxObject* element : mPassiveArray.elements()) {
            Node* other = static_cast<ColliderPassiveNodeInfo*>(element)->mpNode;
            if (other && testNodePair(*record, *other)) {
                contact = true;
                sendEvent(*record, EVENT_NODE, other);
            }
        }
    } else {
        TestContext context{this, record, false};
        const KxGeomAABB shape(box.minpos, box.maxpos);
        mGroupTree.query(&shape, &context, &NodeList::visitGroup, nullptr, false, slot);
        mPassiveTree.query(&shape, &context, &NodeList::visitPassive, nullptr, false, slot);
        contact = context.contact;
    }
    if (contact)
        sendEvent(*record, EVENT_TESTED, nullptr);
}

int32_t sCollision::NodeList::visitGroup(void* context, const KxGeometry*, void* leafUser, void*)
{
    auto& c = *static_cast<TestContext*>(context);
    const auto* group = static_cast<const cCollisionNodeGroup*>(leafUser);
    for (uint32_t i = 0; i < group->getNodeNum(); ++i)
        if (c.list->testNodePair(*c.record, *static_cast<Node*>(group->getNode(i))))
            c.contact = true;
    return 0;
}

int32_t sCollision::NodeList::visitPassive(void* context, const KxGeometry*, void* leafUser, void*)
{
    auto& c = *static_cast<TestContext*>(context);
    if (c.list->testNodePair(*c.record, *static_cast<Node*>(leafUser)))
        c.contact = true;
    return 0;
}

bool sCollision::NodeList::testNodePair(ActiveNodeInfo& record, Node& other)
{
    if (!other.hasGeometry() || !other.isActive() || &other == record.mpNode)
        return false;
    const bool filters = record.mpOwner != nullptr;
    nCollision::NodeTestResult result;
    record.mpNode->checkNode(
        result, other, record.mTestMode, this, static_cast<cCollisionNodeObject::HitFunc>(&NodeList::onContact),
        filters && record.mNodeFilter ? static_cast<cCollisionNodeObject::NodeFilterFunc>(&NodeList::forwardNodeFilter)
                                      : nullptr,
        filters && record.mGeometryFilter
            ? static_cast<cCollisionNodeObject::PairFilterFunc>(&NodeList::forwardGeometryFilter)
            : nullptr,
        &record);
    return result.mHitNum != 0;
}

void sCollision::NodeList::onContact(cCollisionNodeObject*, cCollisionNodeObject* other, uint32_t index,
                                     uint32_t otherIndex, KxContactInfo* contact, void* userData)
{
    auto& record = *static_cast<ActiveNodeInfo*>(userData);
    auto* hit = static_cast<Node*>(other);
    // Negated once, so both receivers see the same record.
    contact->depth = -contact->depth;
    if (record.mpOwner && record.mCallback)
        (record.mpOwner->*record.mCallback)(EVENT_CONTACT, record.mpNode, hit, contact, record.mUserValue, 0, index,
                                            otherIndex, 0);
    hit->notifyContact(EVENT_HIT, record.mpNode, record.mUserValue, contact, 0, otherIndex, index, 0);
}

bool sCollision::NodeList::forwardNodeFilter(cCollisionNodeObject*, cCollisionNodeObject* other, void* userData)
{
    auto& record = *static_cast<ActiveNodeInfo*>(userData);
    return (record.mpOwner->*record.mNodeFilter)(record.mpNode, static_cast<Node*>(other), record.mUserValue);
}

bool sCollision::NodeList::forwardGeometryFilter(cCollisionNodeObject*, cCollisionNodeObject* other, uint32_t index,
                                                 uint32_t otherIndex, void* userData)
{
    auto& record = *static_cast<ActiveNodeInfo*>(userData);
    return (record.mpOwner->*record.mGeometryFilter)(record.mpNode, static_cast<Node*>(other), index, otherIndex,
                                                     record.mUserValue);
}
