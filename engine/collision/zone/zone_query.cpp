#include "engine/collision/zone/zone_query.h"

#include "engine/collision/grid_collision.h"
#include "engine/collision/zone/shape_info_base.h"
#include "engine/collision/zone/zone_listener.h"

namespace nZone {

namespace {

cLayoutElement* at(const KxArray& hits, uint32_t i)
{
    return static_cast<cLayoutElement*>(hits.get(i));
}

// Comparators of the rule sorts: whether x is below y ("x may stay after y").
bool groupBelow(KxObject* x, KxObject* y, void*)
{
    return static_cast<cLayoutElement*>(x)->mGroupID < static_cast<cLayoutElement*>(y)->mGroupID;
}

bool priorityBelowInGroup(KxObject* x, KxObject* y, void*)
{
    const auto* a = static_cast<cLayoutElement*>(x);
    const auto* b = static_cast<cLayoutElement*>(y);
    return a->mGroupID == b->mGroupID && a->mPriority < b->mPriority;
}

bool priorityBelow(KxObject* x, KxObject* y, void*)
{
    return static_cast<cLayoutElement*>(x)->mPriority < static_cast<cLayoutElement*>(y)->mPriority;
}

bool overlaps(const ElementBounds& record, const KxVector3& min, const KxVector3& max)
{
    return record.mMin[0] <= max.x && min.x <= record.mMax[0] && record.mMin[1] <= max.y && min.y <= record.mMax[1] &&
           record.mMin[2] <= max.z && min.z <= record.mMax[2];
}

} // namespace

cZoneQuery::cZoneQuery(cZoneListener& listener, cZoneLayout& layout, KxArray& hits, int32_t slot, uint32_t counter)
    : mListener(listener), mLayout(layout), mHits(hits), mSlot(slot), mCounter(counter),
      mRule(listener.mPriorityRuleType)
{
    const KxVector3 position = listener.getPosition();
    const KxVector3& offset = layout.mWorldOffset;
    mPoint = {position.x - offset.x, position.y - offset.y, position.z - offset.z};
    const KxVector3 half{kBoxHalfSize, kBoxHalfSize, kBoxHalfSize};
    mBox = KxGeomAABB(mPoint - half, mPoint + half);
}

cZoneQuery::Relation cZoneQuery::relate(const cLayoutElement& element) const
{
    if ((mRule != cZoneListener::RULE_PER_GROUP && mRule != cZoneListener::RULE_HIGHEST) || mHits.getLength() == 0)
        return Relation::JOIN;
    const int32_t first = at(mHits, 0)->mPriority;
    if (element.mPriority < first)
        return Relation::SKIP;
    return element.mPriority > first ? Relation::DISPLACE : Relation::JOIN;
}

void cZoneQuery::clearByRule(const cLayoutElement& element)
{
    if (mRule != cZoneListener::RULE_PER_GROUP) {
        mHits.clear(false);
        return;
    }
    for (uint32_t i = mHits.getLength(); i-- > 0;)
        if (at(mHits, i)->mGroupID == element.mGroupID)
            mHits.removeAt(i);
}

void cZoneQuery::testElement(cLayoutElement* element)
{
    if (!element || !element->passesFilter())
        return;
    const Relation relation = relate(*element);
    if (relation == Relation::SKIP)
        return;
    if (!element->mIsDynamic) {
        const ElementBounds* record = nullptr;
        if (mpGroup) {
            record = mpGroup->getElementRecord(*element);
        } else {
            if (mListener.mpGroupManager)
                return;
            record = mLayout.getElementRecord(*element);
        }
        if (record) {
            KxVector3 min;
            KxVector3 max;
            mBox.getAABB(&min, &max);
            if (!overlaps(*record, min, max))
                return;
        }
    }
    if (!element->mpShapeInfo || !element->mpShapeInfo->containsPoint(mPoint))
        return;
    if (relation == Relation::DISPLACE)
        clearByRule(*element);
    mHits.push(element);
}

void cZoneQuery::addGlobals(const cZoneLayout::cInGameGroupManager* group)
{
    if (mListener.mTargetShapeType != cZoneListener::kAnyShape && mListener.mTargetShapeType != SHAPE_GLOBAL)
        return;
    const uint32_t num = group ? group->getGlobalElementNum() : mLayout.getGlobalElementNum();
    for (uint32_t i = 0; i < num; ++i) {
        cLayoutElement* element = group ? mLayout.getGroupGlobalElement(group, i) : mLayout.getGlobalElement(i);
        if (!element || !element->passesFilter())
            continue;
        const Relation relation = relate(*element);
        if (relation == Relation::SKIP)
            continue;
        if (relation == Relation::DISPLACE)
            clearByRule(*element);
        mHits.push(element);
    }
}

bool cZoneQuery::searchGrid(const cGridCollision* grid, const rZone::cGroupManager* group)
{
    if (!grid)
        return false;
    const KxAABB& bounds = grid->getBounds();
    if (mPoint.x < bounds.minpos.x || mPoint.x > bounds.maxpos.x || mPoint.y < bounds.minpos.y ||
        mPoint.y > bounds.maxpos.y || mPoint.z < bounds.minpos.z || mPoint.z > bounds.maxpos.z)
        return false;
    const uint32_t* items = nullptr;
    uint32_t count = 0;
    if (!grid->getCellItems(mPoint, &items, &count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t index = group ? group->getElementIndex(items[i]) : int32_t(items[i]);
        cLayoutElement* element = index >= 0 ? mLayout.getLayoutElement(uint32_t(index)) : nullptr;
        // A dynamic element's grid cell is stale: the tree search reaches it.
        if (element && !element->mIsDynamic)
            testElement(element);
    }
    return true;
}

int32_t cZoneQuery::treeVisit(void* context, const KxGeometry*, void* leafUser, void*)
{
    static_cast<cZoneQuery*>(context)->testElement(static_cast<cLayoutElement*>(leafUser));
    return 0;
}

void cZoneQuery::searchTree(const cZoneLayout::cDynamicBVHMaster* master)
{
    if (master)
        master->mDynamicBVH.query(&mBox, this, &cZoneQuery::treeVisit, nullptr, false, mSlot);
}

bool cZoneQuery::searchGroup(cZoneLayout::cInGameGroupManager& group)
{
    mpGroup = &group;
    if (mRule == cZoneListener::RULE_PER_GROUP)
        mHits.clear(false);
    searchTree(group.mpDynamicBvhMaster);
    const rZone::cGroupManager* source = group.mpResourceGroupManager;
    // The grid is searched even beside a partial tree: the tree holds only the
    // dynamic elements, so skipping the grid would lose every static one.
    const bool gridDone = source && source->mpGrid && searchGrid(source->mpGrid, source);
    if (!gridDone)
        addGlobals(&group);
    mpGroup = nullptr;
    return mRule == cZoneListener::RULE_PER_GROUP ? deliver() : false;
}

bool cZoneQuery::scan()
{
    const cZoneLayout::cInGameGroupManager* only = mListener.mpGroupManager;
    const bool restricted = only && only->mpSystemOwner == &mLayout && only->mpResourceGroupManager;
    const int32_t groupId = restricted ? only->mpResourceGroupManager->mGroupID : 0;
    // The scan tests the listener's own position: no world offset.
    const KxVector3 position = mListener.getPosition();
    for (uint32_t i = 0; i < mLayout.getElementCount(); ++i) {
        cLayoutElement* element = mLayout.getLayoutElement(i);
        if ((restricted && element->mGroupID != groupId) || !element->passesFilter())
            continue;
        const Relation relation = relate(*element);
        if (relation == Relation::SKIP || !element->mpShapeInfo)
            continue;
        if (mListener.mTargetShapeType != cZoneListener::kAnyShape &&
            element->mpShapeInfo->getShapeType() != mListener.mTargetShapeType)
            continue;
        if (!element->mpShapeInfo->containsPoint(position))
            continue;
        if (relation == Relation::DISPLACE)
            clearByRule(*element);
        mHits.push(element);
    }
    switch (mRule) {
        case cZoneListener::RULE_PER_GROUP:
            resolvePerGroup(mHits);
            return deliver();
        case cZoneListener::RULE_HIGHEST:
            mHits.sort(&priorityBelow, nullptr);
            return deliver();
        case cZoneListener::RULE_ALL:
            return deliver();
        default:
            return false;
    }
}

void cZoneQuery::resolvePerGroup(KxArray& hits)
{
    hits.sort(&groupBelow, nullptr);
    hits.sort(&priorityBelowInGroup, nullptr);
    int32_t group = int32_t(0x80000000u);
    int32_t best = 0;
    for (uint32_t i = 0; i < hits.getLength();) {
        const cLayoutElement* element = at(hits, i);
        if (element->mGroupID != group) {
            group = element->mGroupID;
            best = element->mPriority;
        } else if (element->mPriority < best) {
            hits.removeAt(i);
            continue;
        }
        ++i;
    }
}

bool cZoneQuery::deliver()
{
    if (mHits.getLength() == 0)
        return false;
    if (!mListener.mCallNotified)
        return true;
    for (uint32_t i = 0; i < mHits.getLength(); ++i) {
        cLayoutElement* element = at(mHits, i);
        if (mListener.mCallSingleOnContentsGroup) {
            // An element without a contents list is delivered unstamped.
            if (cContentsPool::cContentsList* list = element->getContentsList()) {
                if (list->mStamps[mSlot] == mCounter)
                    continue;
                list->mStamps[mSlot] = mCounter;
            }
        }
        mListener.notify(element);
    }
    return true;
}

bool cZoneQuery::run()
{
    switch (mLayout.getKind()) {
        case rZone::KIND_GROUPED: {
            cZoneLayout::cInGameGroupManager* only = mListener.mpGroupManager;
            if (only && only->mpSystemOwner == &mLayout) {
                const bool found = searchGroup(*only);
                return mRule == cZoneListener::RULE_PER_GROUP ? found : deliver();
            }
            bool found = false;
            for (uint32_t i = 0; i < mLayout.getGroupManagerNum(); ++i)
                if (cZoneLayout::cInGameGroupManager* group = mLayout.getGroupManager(int32_t(i)))
                    found = searchGroup(*group) || found;
            if (mRule != cZoneListener::RULE_PER_GROUP)
                found = deliver() || found;
            return found;
        }
        case rZone::KIND_LAYOUT: {
            searchTree(mLayout.getDynamicBvhMaster());
            const rZone* zone = mLayout.mpNativeResource;
            const bool gridDone = zone->mpGrid && searchGrid(zone->mpGrid, nullptr);
            if (!gridDone)
                addGlobals(nullptr);
            if (mRule == cZoneListener::RULE_PER_GROUP)
                resolvePerGroup(mHits);
            return deliver();
        }
        default:
            return scan();
    }
}

} // namespace nZone
