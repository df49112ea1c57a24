#include "engine/collision/zone/zone_layout.h"

#include <new>

#include "engine/collision/zone/shape_info_base.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"

KX_DTI_DEFINE(cZoneLayout, KxObject, 0, 0)
KX_DTI_DEFINE_RECORD(cZoneLayout::cDynamicBVHMaster, "cZoneLayout::cDynamicBVHMaster", KxObject, 0, 0,
                     KxDTIFor<cZoneLayout::cDynamicBVHMaster>)
KX_DTI_DEFINE_RECORD(cZoneLayout::cInGameGroupManager, "cZoneLayout::cInGameGroupManager", KxObject, 0, 0,
                     KxDTIFor<cZoneLayout::cInGameGroupManager>)

using nZone::cLayoutElement;

namespace {

int32_t jobThreadIndex()
{
    return sMain::mpInstance ? sMain::mpInstance->getJobThreadIndex() : -1;
}

} // namespace

// ---- cZoneLayout::cDynamicBVHMaster ----

cZoneLayout::cDynamicBVHMaster::~cDynamicBVHMaster()
{
    for (KxArray& list : mRequestLists)
        list.clear(true);
    mForeignList.clear(true);
}

void cZoneLayout::cDynamicBVHMaster::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mDynamicBVH", mDynamicBVH));
}

bool cZoneLayout::cDynamicBVHMaster::request(cLayoutElement* element)
{
    const int32_t index = jobThreadIndex();
    if (index >= 0 && index < int32_t(kListNum)) {
        if (!mRequestLists[index].push(element))
            return false;
    } else {
        std::lock_guard<std::mutex> lock(mForeignLock);
        if (!mForeignList.push(element))
            return false;
    }
    mPendingNum.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

void cZoneLayout::cDynamicBVHMaster::flushList(KxArray& list)
{
    for (KxObject* object : list.elements()) {
        auto* element = static_cast<cLayoutElement*>(object);
        if (element->mIsDynamic) {
            if (!element->mpShapeInfo)
                continue;
            KxAABB box;
            element->mpShapeInfo->getBoundingBox(&box);
            if (element->mpLeaf)
                mDynamicBVH.updateLeaf(element->mpLeaf, box.minpos, box.maxpos, 2);
            else
                element->mpLeaf = mDynamicBVH.insertLeaf(box.minpos, box.maxpos, element);
            continue;
        }
        if (element->mpLeaf) {
            mDynamicBVH.removeLeaf(element->mpLeaf, true);
            element->mpLeaf = nullptr;
        }
        element->restoreResourceShape();
    }
    list.clear(false);
}

void cZoneLayout::cDynamicBVHMaster::update()
{
    if (mPendingNum.load(std::memory_order_acquire) == 0)
        return;
    for (KxArray& list : mRequestLists)
        flushList(list);
    {
        std::lock_guard<std::mutex> lock(mForeignLock);
        flushList(mForeignList);
    }
    mPendingNum.store(0, std::memory_order_release);
}

void cZoneLayout::cDynamicBVHMaster::clear()
{
    mDynamicBVH.clear();
    for (KxArray& list : mRequestLists)
        list.clear(false);
    std::lock_guard<std::mutex> lock(mForeignLock);
    mForeignList.clear(false);
    mPendingNum.store(0, std::memory_order_release);
}

// ---- cZoneLayout::cInGameGroupManager ----

cZoneLayout::cInGameGroupManager::~cInGameGroupManager()
{
    delete mpDynamicBvhMaster;
}

void cZoneLayout::cInGameGroupManager::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mIndex", mIndex, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpUserOwner", mpUserOwner, KX_PROP_REFERENCE));
    list->addProperty(
        P::member<P::TYPE_CLASSREF>(this, "mpSystemOwner", mpSystemOwner, KX_PROP_REFERENCE | KX_PROP_TRANSIENT));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &cInGameGroupManager::getResourceGroupValue>(
        this, "mpResourceGroupManager", KX_PROP_REFERENCE | KX_PROP_READONLY | KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgEnable", mFlgEnable));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpDynamicBvhMaster", mpDynamicBvhMaster,
                                                  KX_PROP_REFERENCE | KX_PROP_TRANSIENT));
}

void cZoneLayout::cInGameGroupManager::update()
{
    if (mpDynamicBvhMaster)
        mpDynamicBvhMaster->update();
}

void cZoneLayout::cInGameGroupManager::setEnable(bool enable)
{
    if (mpSystemOwner && mIndex != kInvalidIndex)
        mpSystemOwner->setGroupEnable(int32_t(mIndex), enable);
}

cLayoutElement* cZoneLayout::cInGameGroupManager::getElement(int32_t i) const
{
    if (!mpSystemOwner || !mpResourceGroupManager || i < 0)
        return nullptr;
    const int32_t index = mpResourceGroupManager->getElementIndex(uint32_t(i));
    return index < 0 ? nullptr : mpSystemOwner->getLayoutElement(uint32_t(index));
}

uint32_t cZoneLayout::cInGameGroupManager::getGlobalElementNum() const
{
    return mpResourceGroupManager ? mpResourceGroupManager->mGlobalElementNum : 0;
}

const nZone::ElementBounds* cZoneLayout::cInGameGroupManager::getElementBounds(const cLayoutElement& element) const
{
    const rZone::cGroupManager* group = mpResourceGroupManager;
    if (!group || !group->mpElementBounds || element.mIndexOfLayoutGroup >= group->mElementNum)
        return nullptr;
    return &group->mpElementBounds[element.mIndexOfLayoutGroup];
}

bool cZoneLayout::cInGameGroupManager::isTreeComplete() const
{
    if (!mpDynamicBvhMaster || !mpResourceGroupManager)
        return true;
    return mpDynamicBvhMaster->mDynamicBVH.mLeafNum >= mpResourceGroupManager->mElementNum;
}

void cZoneLayout::cInGameGroupManager::requestUpdate(cLayoutElement* element)
{
    if (!mpDynamicBvhMaster)
        mpDynamicBvhMaster = new cDynamicBVHMaster;
    if (mpDynamicBvhMaster)
        mpDynamicBvhMaster->request(element);
}

// ---- cZoneLayout ----

cZoneLayout::cZoneLayout(const KxDTI* groupManagerType)
{
    const KxDTI& base = cInGameGroupManager::DTI();
    mpGroupManagerType = groupManagerType && groupManagerType->isKindOf(&base) ? groupManagerType : &base;
    mGroupManagerArray.setAutoDelete(true);
}

cZoneLayout::~cZoneLayout()
{
    if (mbOwnsContentsPool)
        delete mpContentsPool;
    mpContentsPool = nullptr;
    if (mpNativeResource)
        mpNativeResource->release();
    mpNativeResource = nullptr;
    delete[] mpLayoutElementArray;
    deleteGroupManagers();
    mGroupManagerArray.clear(true);
    delete mpDynamicBvhMaster;
}

void cZoneLayout::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mIndex", mIndex, KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &cZoneLayout::getHandle, &cZoneLayout::setHandle>(
        this, "mHandle", KX_PROP_READONLY | KX_PROP_TRANSIENT));
    list->addProperty(
        KxProperty(this, "mpNativeResource", "resource", &mpNativeResource, KX_PROP_READONLY | KX_PROP_TRANSIENT, 0));
    list->addProperty(
        P::member<P::TYPE_CLASSREF>(this, "mpContentsPool", mpContentsPool, KX_PROP_REFERENCE | KX_PROP_TRANSIENT));
    list->addProperty(
        P::accessor<P::TYPE_CLASSREF, &cZoneLayout::getLayoutElement, nullptr, &cZoneLayout::getElementCount>(
            this, "mLayoutElementArray", KX_PROP_ARRAY | KX_PROP_READONLY | KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mGroupManagerArray", mGroupManagerArray, KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mWorldOffset", mWorldOffset));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgEnableApplyOffset", mFlgEnableApplyOffset));
}

void cZoneLayout::setResource(rZone* resource)
{
    if (!resource)
        return;
    if (resource != mpNativeResource) {
        if (mpNativeResource)
            mpNativeResource->release();
        mpNativeResource = resource;
        resource->addRef();
    }
    build();
}

void cZoneLayout::detachFromTrees()
{
    for (uint32_t i = 0; i < mLayoutElementNum; ++i)
        mpLayoutElementArray[i].mpLeaf = nullptr;
    if (mpDynamicBvhMaster)
        mpDynamicBvhMaster->clear();
    for (KxObject* object : mGroupManagerArray.elements())
        if (auto* manager = static_cast<cInGameGroupManager*>(object); manager && manager->mpDynamicBvhMaster)
            manager->mpDynamicBvhMaster->clear();
}

void cZoneLayout::deleteGroupManagers()
{
    for (KxObject*& manager : mGroupManagerArray.elements()) {
        delete manager;
        manager = nullptr;
    }
    mGroupManagerArray.clear(false);
}

void cZoneLayout::build()
{
    rZone* zone = mpNativeResource;
    if (!zone)
        return;
    detachFromTrees();

    if (zone->mFlags & rZone::FLAG_NATIVE_CONTENTS) {
        if (mbOwnsContentsPool)
            delete mpContentsPool;
        mbOwnsContentsPool = false;
        mpContentsPool = &zone->mContentsPool;
    } else {
        if (!mbOwnsContentsPool) {
            mpContentsPool = new nZone::cContentsPool;
            mbOwnsContentsPool = mpContentsPool != nullptr;
        }
        if (mpContentsPool)
            mpContentsPool->copyFrom(zone->mContentsPool);
    }

    if (mLayoutElementNum != zone->mElementNum) {
        delete[] mpLayoutElementArray;
        mpLayoutElementArray = nullptr;
        mLayoutElementNum = 0;
        if (zone->mElementNum) {
            mpLayoutElementArray = new (std::nothrow) cLayoutElement[zone->mElementNum];
            if (mpLayoutElementArray)
                mLayoutElementNum = zone->mElementNum;
        }
    }
    const bool share = (zone->mFlags & rZone::FLAG_SHARE_SHAPES) != 0;
    for (uint32_t i = 0; i < mLayoutElementNum; ++i) {
        cLayoutElement& element = mpLayoutElementArray[i];
        element.mpOwner = this;
        element.setup(this, zone->getElement(i), mpContentsPool, i, share);
    }

    deleteGroupManagers();
    for (uint32_t j = 0; j < zone->mGroupNum; ++j) {
        auto* manager = static_cast<cInGameGroupManager*>(mpGroupManagerType->createInstance());
        if (!manager)
            continue;
        manager->mpResourceGroupManager = zone->getGroup(j);
        manager->mIndex = j;
        manager->mpSystemOwner = this;
        manager->init();
        if (!mGroupManagerArray.push(manager))
            delete manager;
    }
}

void cZoneLayout::update()
{
    switch (getKind()) {
        case rZone::KIND_GROUPED:
            for (KxObject* manager : mGroupManagerArray.elements())
                if (manager)
                    static_cast<cInGameGroupManager*>(manager)->update();
            break;
        case rZone::KIND_LAYOUT:
            if (mpDynamicBvhMaster)
                mpDynamicBvhMaster->update();
            break;
        default:
            break;
    }
}

void cZoneLayout::applyWorldOffset(const KxVector3& delta, const KxVector3& position)
{
    mFlgEnableApplyOffset = true;
    if (position.x == 0.0f && position.y == 0.0f && position.z == 0.0f)
        mWorldOffset = {mWorldOffset.x + delta.x, mWorldOffset.y + delta.y, mWorldOffset.z + delta.z};
    else
        mWorldOffset = {position.x, position.y, position.z};
}

void cZoneLayout::requestDynamicUpdate(cLayoutElement* element)
{
    if (!element)
        return;
    switch (getKind()) {
        case rZone::KIND_GROUPED:
            if (cInGameGroupManager* manager = getGroupManager(int32_t(element->mLayoutGroupIndex)))
                manager->requestUpdate(element);
            break;
        case rZone::KIND_LAYOUT:
            if (!mpDynamicBvhMaster)
                mpDynamicBvhMaster = new cDynamicBVHMaster;
            if (mpDynamicBvhMaster)
                mpDynamicBvhMaster->request(element);
            break;
        default:
            break;
    }
}

cLayoutElement* cZoneLayout::getLayoutElement(uint32_t i) const
{
    return i < mLayoutElementNum ? &mpLayoutElementArray[i] : nullptr;
}

cZoneLayout::cInGameGroupManager* cZoneLayout::getGroupManager(int32_t i) const
{
    return i < 0 ? nullptr : static_cast<cInGameGroupManager*>(mGroupManagerArray.get(uint32_t(i)));
}

cZoneLayout::cInGameGroupManager* cZoneLayout::findGroupManager(int32_t groupId) const
{
    for (KxObject* object : mGroupManagerArray.elements()) {
        auto* manager = static_cast<cInGameGroupManager*>(object);
        if (manager && manager->mpResourceGroupManager && manager->mpResourceGroupManager->mGroupID == groupId)
            return manager;
    }
    return nullptr;
}

cZoneLayout::cInGameGroupManager* cZoneLayout::findGroupManagerOf(const cLayoutElement* element) const
{
    return element ? findGroupManager(element->mGroupID) : nullptr;
}

uint32_t cZoneLayout::getGlobalElementNum() const
{
    return mpNativeResource ? mpNativeResource->getGlobalElementNum() : 0;
}

cLayoutElement* cZoneLayout::getGlobalElement(uint32_t i) const
{
    const int32_t index = mpNativeResource ? mpNativeResource->getGlobalElementIndex(i) : -1;
    return index < 0 ? nullptr : getLayoutElement(uint32_t(index));
}

cLayoutElement* cZoneLayout::getGroupGlobalElement(const cInGameGroupManager* manager, uint32_t i) const
{
    if (!manager || !manager->mpResourceGroupManager)
        return nullptr;
    const int32_t index = manager->mpResourceGroupManager->getGlobalElementIndex(i);
    return index < 0 ? nullptr : getLayoutElement(uint32_t(index));
}

cLayoutElement* cZoneLayout::getElementById(uint32_t id) const
{
    const int32_t index = mpNativeResource ? mpNativeResource->getElementIndexById(id) : -1;
    return index < 0 ? nullptr : getLayoutElement(uint32_t(index));
}

const nZone::ElementBounds* cZoneLayout::getElementBounds(const cLayoutElement& element) const
{
    // Every kind is checked: only kind-2 zones read records from the file,
    // and an index is only trusted once it is known to lie inside them.
    const rZone* zone = mpNativeResource;
    if (!zone || !zone->mpElementBounds || element.mIndex >= zone->mElementNum)
        return nullptr;
    return &zone->mpElementBounds[element.mIndex];
}

bool cZoneLayout::isTreeComplete() const
{
    switch (getKind()) {
        case rZone::KIND_GROUPED:
            for (KxObject* object : mGroupManagerArray.elements()) {
                const auto* manager = static_cast<const cInGameGroupManager*>(object);
                if (manager && manager->mpDynamicBvhMaster && manager->mpResourceGroupManager &&
                    !manager->isTreeComplete())
                    return false;
            }
            return true;
        case rZone::KIND_LAYOUT:
            return !mpDynamicBvhMaster || mpDynamicBvhMaster->mDynamicBVH.mLeafNum >= mLayoutElementNum;
        default:
            return true;
    }
}

void cZoneLayout::setGroupEnable(int32_t group, bool enable)
{
    const cInGameGroupManager* manager = getGroupManager(group);
    if (!manager || !manager->mpResourceGroupManager)
        return;
    const rZone::cGroupManager* source = manager->mpResourceGroupManager;
    for (uint32_t i = 0; i < source->mElementNum; ++i)
        if (cLayoutElement* element = getLayoutElement(source->mpElementList[i]))
            element->setEnable(enable);
}
