#include "engine/collision/collider.h"

#include <algorithm>

#include "engine/collision/node_info.h"
#include "engine/collision/node_list.h"
#include "engine/framework/main_system.h"
#include "engine/math/collision_util/shared_slot_guard.h"

KX_DTI_DEFINE_RECORD(sCollision::Collider, "sCollision::Collider", KxObject, 0, 0, KxDTIFor<sCollision::Collider>)
KX_DTI_DEFINE_RECORD(sCollision::Collider::cNodeListArray, "sCollision::Collider::cNodeListArray", KxArray, 0, 0,
                     KxDTIFor<sCollision::Collider::cNodeListArray>)

namespace {

// Group masks have 32 bits.
constexpr uint32_t kMaskBits = 32;

bool hasJobWorkers()
{
    return sMain::mpInstance && sMain::mpInstance->getJobThreadNum() > 1;
}

} // namespace

// ---- cNodeListArray ----

sCollision::NodeList* sCollision::Collider::cNodeListArray::getList(uint32_t index) const
{
    return static_cast<NodeList*>(get(index));
}

void sCollision::Collider::cNodeListArray::setListNum(uint32_t count)
{
    while (getLength() < count) {
        auto* list = new NodeList;
        if (!list)
            return;
        list->mIndex = getLength();
        if (!push(list)) {
            delete list;
            return;
        }
    }
    while (getLength() > count)
        removeAt(getLength() - 1);
}

// ---- Collider ----

sCollision::Collider::Collider()
{
    mNodeListArrays.setAutoDelete(true);
}

sCollision::Collider::~Collider() = default;

void sCollision::Collider::initialize(uint32_t groupNum)
{
    mNodeListArrays.clear(true);
    for (uint32_t i = 0; i < groupNum; ++i) {
        auto* array = new cNodeListArray;
        if (array && !mNodeListArrays.push(array))
            delete array;
    }
    setNodeListNum(mNodeListNum);
    mbParallelFinish = false;
    mbParallelUpdate = hasJobWorkers();
    mbParallelTest = mbParallelUpdate;
}

void sCollision::Collider::setNodeListNum(uint32_t count)
{
    mNodeListNum = count;
    for (uint32_t group = 0; group < getNodeListArrayNum(); ++group)
        getArray(group)->setListNum(count);
}

sCollision::Collider::cNodeListArray* sCollision::Collider::getArray(uint32_t group) const
{
    return static_cast<cNodeListArray*>(mNodeListArrays.get(group));
}

sCollision::NodeList* sCollision::Collider::getNodeList(uint32_t group, uint32_t index) const
{
    const cNodeListArray* array = getArray(group);
    return array ? array->getList(index) : nullptr;
}

void sCollision::Collider::reserve(uint32_t groupMask, uint32_t nodeCapacity, uint32_t activeCapacity)
{
    const uint32_t groups = std::min(getNodeListArrayNum(), kMaskBits);
    for (uint32_t group = 0; group < groups; ++group) {
        if (!(groupMask & (1u << group)))
            continue;
        const cNodeListArray* array = getArray(group);
        for (uint32_t i = 0; i < array->getLength(); ++i)
            array->getList(i)->reserve(nodeCapacity, activeCapacity);
    }
}

template <class Fn>
void sCollision::Collider::forEachCurrentList(uint32_t groupMask, uint32_t index, Fn fn) const
{
    const uint32_t groups = std::min(getNodeListArrayNum(), kMaskBits);
    for (uint32_t group = 0; group < groups; ++group) {
        if (!(groupMask & (1u << group)))
            continue;
        if (NodeList* list = getNodeList(group, index))
            fn(*list);
    }
}

// ---- Registration ----

void sCollision::Collider::addNode(Node* node, uint32_t groupMask)
{
    if (isLocked())
        return;
    const int32_t slot = getThreadSlot();
    cSharedSlotGuard guard(slot);
    forEachCurrentList(groupMask, mIndex, [&](NodeList& list) { list.addNode(node, slot); });
}

void sCollision::Collider::addActiveNode(Node* node, uint32_t groupMask, KxObject* owner, Node::EventFunc callback,
                                         uint32_t userValue, uint32_t testMode)
{
    addActiveNode(node, groupMask, owner, callback, nullptr, nullptr, userValue, testMode);
}

void sCollision::Collider::addActiveNode(Node* node, uint32_t groupMask, KxObject* owner, Node::EventFunc callback,
                                         Node::NodeFilterFunc nodeFilter, Node::GeometryFilterFunc geometryFilter,
                                         uint32_t userValue, uint32_t testMode)
{
    if (isLocked())
        return;
    const int32_t slot = getThreadSlot();
    cSharedSlotGuard guard(slot);
    forEachCurrentList(groupMask, mIndex, [&](NodeList& list) {
        list.addActiveNode(slot, node, owner, callback, nodeFilter, geometryFilter, userValue, testMode);
    });
}

void sCollision::Collider::checkNode(Node* node, uint32_t groupMask, uint32_t listIndex, KxObject* owner,
                                     Node::EventFunc callback, uint32_t userValue, uint32_t testMode)
{
    checkNode(node, groupMask, listIndex, owner, callback, nullptr, nullptr, userValue, testMode);
}

void sCollision::Collider::checkNode(Node* node, uint32_t groupMask, uint32_t listIndex, KxObject* owner,
                                     Node::EventFunc callback, Node::NodeFilterFunc nodeFilter,
                                     Node::GeometryFilterFunc geometryFilter, uint32_t userValue, uint32_t testMode)
{
    if (isLocked() || listIndex >= mIndex || !node)
        return;
    forEachCurrentList(groupMask, listIndex, [&](NodeList& list) {
        ActiveNodeInfo record;
        record.mpNode = node;
        record.mpOwner = owner;
        record.mCallback = callback;
        record.mNodeFilter = nodeFilter;
        record.mGeometryFilter = geometryFilter;
        record.mUserValue = userValue;
        record.mTestMode = testMode;
        node->clearUpdate();
        node->setup();
        node->updateBounds();
        list.testActiveNode(&record);
    });
}

// ---- Frame ----

void sCollision::Collider::beginFrame()
{
    mNodeListNum = std::max(mNodeListNum, mIndex);
    mIndex = 0;
    // Lists are made here, where no registration runs, rather than by the
    // registration that first needs one: registrations come from many
    // threads at once and must not grow the shared arrays.
    setNodeListNum(mNodeListNum);
    for (uint32_t group = 0; group < getNodeListArrayNum(); ++group) {
        const cNodeListArray* array = getArray(group);
        for (uint32_t i = 0; i < array->getLength(); ++i)
            array->getList(i)->beginFrame();
    }
}

void sCollision::Collider::prepareLists()
{
    const uint32_t groups = getNodeListArrayNum();
    sMain* main = sMain::mpInstance;
    if (!mbParallelUpdate || !hasJobWorkers()) {
        for (uint32_t group = 0; group < groups; ++group) {
            NodeList* list = getNodeList(group, mIndex);
            if (list && list->mbEnable)
                list->update();
        }
        return;
    }
    for (uint32_t group = 0; group < groups; ++group) {
        NodeList* list = getNodeList(group, mIndex);
        if (!list || !list->mbEnable)
            continue;
        for (int32_t slot = 0; slot < kThreadSlotNum; ++slot)
            main->addJob<&NodeList::updateNodeBucket>(list, slot);
    }
    main->runJobs();
    for (uint32_t group = 0; group < groups; ++group) {
        NodeList* list = getNodeList(group, mIndex);
        if (!list || !list->mbEnable)
            continue;
        main->addJob<&NodeList::buildGroups>(list);
        main->addJob<&NodeList::updatePersistent>(list);
        main->addJob<&NodeList::countEntries>(list);
        for (int32_t slot = 0; slot < kThreadSlotNum; ++slot)
            main->addJob<&NodeList::updateActiveBucket>(list, slot);
    }
    main->runJobs();
}

void sCollision::Collider::update()
{
    const uint32_t groups = getNodeListArrayNum();
    prepareLists();

    mCurrentGroupBit = 1;
    for (uint32_t group = 0; group < groups; ++group, mCurrentGroupBit <<= 1) {
        NodeList* list = getNodeList(group, mIndex);
        if (list && list->mbEnable)
            list->testActiveNodes(mbParallelTest);
    }

    mCurrentGroupBit = 1;
    for (uint32_t group = 0; group < groups; ++group, mCurrentGroupBit <<= 1) {
        NodeList* list = getNodeList(group, mIndex);
        if (list && list->mbEnable && list->getActiveTestNum() != 0)
            list->finishActiveNodes(mbParallelFinish);
    }
    ++mIndex;
}

void sCollision::Collider::unlock()
{
    for (uint32_t group = 0; group < getNodeListArrayNum(); ++group) {
        const cNodeListArray* array = getArray(group);
        for (uint32_t i = 0; i < array->getLength(); ++i)
            array->getList(i)->mbUseGroupTree = false;
    }
    mbLock.store(false, std::memory_order_release);
}

void sCollision::Collider::resetNodeLists()
{
    for (uint32_t group = 0; group < getNodeListArrayNum(); ++group) {
        const cNodeListArray* array = getArray(group);
        for (uint32_t i = 0; i < array->getLength(); ++i)
            array->getList(i)->reset();
    }
}
