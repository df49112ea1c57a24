#include "engine/collision/zone/zone_listener.h"

#include <algorithm>
#include <new>

#include "engine/collision/zone/layout_element.h"
#include "engine/collision/zone/zone_layout.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE_ABSTRACT(cZoneListener, KxObject, 0, KxDTI::FLAG_ABSTRACT)
KX_DTI_DEFINE(cZoneListenerEx, cZoneListener, 0, 0)

cZoneListener::~cZoneListener() = default;

void cZoneListener::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mTargetZoneLayoutIndex", mTargetZoneLayoutIndex, KX_PROP_READONLY));
    list->addProperty(P::member<P::TYPE_U32>(this, "mZoneLayoutHandle", mZoneLayoutHandle, KX_PROP_READONLY));
    list->addProperty(
        P::member<P::TYPE_CLASSREF>(this, "mpZoneLayout", mpZoneLayout, KX_PROP_REFERENCE | KX_PROP_TRANSIENT));
    list->addProperty(
        P::member<P::TYPE_CLASSREF>(this, "mpGroupManager", mpGroupManager, KX_PROP_REFERENCE | KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U32>(this, "mTargetShapeType", mTargetShapeType));
    list->addProperty(P::member<P::TYPE_U32>(this, "mPriorityRuleType", mPriorityRuleType));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "Call notified", mCallNotified));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "Call Contents Callback", mCallContentsCallback));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "Call Single On Contents Group", mCallSingleOnContentsGroup));
}

void cZoneListener::notify(nZone::cLayoutElement*) {}

KxVector3 cZoneListener::getPosition()
{
    return {0, 0, 0};
}

KxLineSegment cZoneListener::getSegment()
{
    return {{0, 0, 0}, {1, 0, 0}};
}

const KxGeometry* cZoneListener::getGeometry()
{
    return nullptr;
}

void cZoneListener::reset()
{
    mpZoneLayout = nullptr;
    mTargetZoneLayoutIndex = kUnbound;
    mZoneLayoutHandle = kUnbound;
    mpGroupManager = nullptr;
}

KxVector3 cZoneListener::getWorldOffset() const
{
    return mpZoneLayout ? mpZoneLayout->mWorldOffset : KxVector3{0, 0, 0};
}

// ---- cZoneListenerEx ----

cZoneListenerEx::~cZoneListenerEx()
{
    delete[] mpHits;
}

void cZoneListenerEx::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using L = cZoneListenerEx;
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgAutoExpandBuffer", mFlgAutoExpandBuffer));
    list->addProperty(P::member<P::TYPE_U32>(this, "mLayoutElementArrayNum", mLayoutElementArrayNum,
                                             KX_PROP_READONLY | KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_U32>(this, "mLayoutElementArrayMax", mLayoutElementArrayMax,
                                             KX_PROP_READONLY | KX_PROP_TRANSIENT));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &L::getHit, nullptr, &L::getHitNum>(
        this, "HitLayoutArray", KX_PROP_ARRAY | KX_PROP_REFERENCE | KX_PROP_READONLY | KX_PROP_TRANSIENT));
}

void cZoneListenerEx::notify(nZone::cLayoutElement* element)
{
    if (mLayoutElementArrayNum >= mLayoutElementArrayMax) {
        if (!mFlgAutoExpandBuffer)
            return;
        const uint32_t capacity = mLayoutElementArrayMax + kGrowth;
        auto* grown = new (std::nothrow) nZone::cLayoutElement*[capacity];
        if (!grown)
            return;
        std::copy(mpHits, mpHits + mLayoutElementArrayNum, grown);
        delete[] mpHits;
        mpHits = grown;
        mLayoutElementArrayMax = capacity;
    }
    mpHits[mLayoutElementArrayNum++] = element;
}

KxVector3 cZoneListenerEx::getPosition()
{
    return mPositionSource.mType == KxProperty::TYPE_VECTOR3 ? mPositionSource.getVector3() : KxVector3{0, 0, 0};
}

bool cZoneListenerEx::setPositionSource(KxObject* owner, const char* name)
{
    if (!owner || !name)
        return false;
    KxPropertyList list;
    owner->registerProperties(&list);
    const KxProperty* entry = list.find(name);
    if (!entry)
        return false;
    mPositionSource = *entry;
    mPositionSource.mName = nullptr;
    mPositionSource.mpPrev = nullptr;
    mPositionSource.mpNext = nullptr;
    mPositionSource.mIndex = 0;
    return true;
}

nZone::cLayoutElement* cZoneListenerEx::getHit(uint32_t i) const
{
    return i < mLayoutElementArrayNum ? mpHits[i] : nullptr;
}
