#include "engine/collision/zone/contents_pool.h"

#include <new>

#include "engine/collision/zone/zone_contents.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE_RECORD(nZone::cContentsPool, "nZone::cContentsPool", KxObject, 0, 0, KxDTIFor<nZone::cContentsPool>)
KX_DTI_DEFINE_RECORD(nZone::cContentsPool::cContentsList, "nZone::cContentsPool::cContentsList", KxObject, 0, 0,
                     KxDTIFor<nZone::cContentsPool::cContentsList>)

namespace nZone {

cContentsPool::cContentsList::~cContentsList()
{
    for (KxObject* content : mZoneContentsArray.elements())
        delete content;
    mZoneContentsArray.setAutoDelete(false);
    mZoneContentsArray.clear(true);
}

void cContentsPool::cContentsList::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mZoneContentsArray", mZoneContentsArray));
    list->addProperty(P::member<P::TYPE_S32>(this, "mGroupID", mGroupID));
    list->addProperty(P::accessor<P::TYPE_U32, &cContentsList::getZoneContentsNum, &cContentsList::setZoneContentsNum>(
        this, "ZoneContentsNum", KX_PROP_READONLY | KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgNativeData", mFlgNativeData));
}

cZoneContents* cContentsPool::cContentsList::getContents(uint32_t n) const
{
    return static_cast<cZoneContents*>(mZoneContentsArray.get(n));
}

void cContentsPool::cContentsList::copyFrom(const cContentsList& other)
{
    const uint32_t n = other.mZoneContentsArray.getLength();
    // Surplus contents belong to this list: delete them before shrinking.
    for (uint32_t i = n; i < mZoneContentsArray.getLength(); ++i) {
        delete mZoneContentsArray.get(i);
        mZoneContentsArray.set(i, nullptr);
    }
    if (!mZoneContentsArray.resize(n))
        return;
    for (uint32_t i = 0; i < n; ++i) {
        cZoneContents* source = other.getContents(i);
        if (!source)
            continue;
        cZoneContents* target = getContents(i);
        if (target && !target->getDTI()->isSameClass(source->getDTI())) {
            delete target;
            target = nullptr;
        }
        if (!target) {
            target = static_cast<cZoneContents*>(source->getDTI()->createInstance());
            mZoneContentsArray.set(i, target);
            if (!target)
                continue;
        }
        target->copyFrom(source);
    }
}

cContentsPool::cContentsPool()
{
    mContentsListArray.setAutoDelete(true);
}

cContentsPool::~cContentsPool()
{
    clear();
}

void cContentsPool::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASS>(this, "mContentsListArray", mContentsListArray));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgNativeData", mFlgNativeData));
}

void cContentsPool::clear()
{
    if (mFlgNativeData) {
        for (KxObject* list : mContentsListArray.elements())
            if (list)
                list->~KxObject();
        mContentsListArray.setAutoDelete(false);
        mContentsListArray.clear(true);
        mContentsListArray.setAutoDelete(true);
        return;
    }
    // Owned lists are deleted whatever the array's flag says.
    for (KxObject*& list : mContentsListArray.elements()) {
        delete list;
        list = nullptr;
    }
    mContentsListArray.clear(true);
}

void cContentsPool::copyFrom(const cContentsPool& other)
{
    const uint32_t n = other.getListNum();
    for (uint32_t i = n; i < getListNum(); ++i) {
        if (!mFlgNativeData)
            delete mContentsListArray.get(i);
        mContentsListArray.set(i, nullptr);
    }
    if (!mContentsListArray.resize(n))
        return;
    for (uint32_t i = 0; i < n; ++i) {
        const cContentsList* source = other.getList(int32_t(i));
        if (!source)
            continue;
        cContentsList* target = getList(int32_t(i));
        if (!target) {
            target = new cContentsList;
            mContentsListArray.set(i, target);
            if (!target)
                continue;
        }
        target->mGroupID = source->mGroupID;
        target->copyFrom(*source);
    }
}

bool cContentsPool::buildNative(void* block, uint32_t count)
{
    clear();
    if (!block)
        return false;
    if (!mContentsListArray.reserve(count))
        return false;
    auto* lists = static_cast<cContentsList*>(block);
    for (uint32_t i = 0; i < count; ++i)
        mContentsListArray.push(::new (&lists[i]) cContentsList);
    mFlgNativeData = true;
    return true;
}

cContentsPool::cContentsList* cContentsPool::getList(int32_t index) const
{
    if (index < 0)
        return nullptr;
    return static_cast<cContentsList*>(mContentsListArray.get(uint32_t(index)));
}

} // namespace nZone
