#include "engine/math/collision_util/list.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(KxCollisionUtil::KxList, KxObject, 0, 0)
KX_DTI_DEFINE(KxCollisionUtil::KxListElement, KxObject, 0, 0)

namespace KxCollisionUtil {

KxList::~KxList()
{
    if (mFlgAutoDelete)
        delete mpRoot;
}

void KxList::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpRoot", mpRoot));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpTail", mpTail, KX_PROP_REFERENCE));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgAutoDelete", mFlgAutoDelete));
}

KxListElement::~KxListElement()
{
    if (!mFlgAutoDelete)
        return;
    delete mpObject;
    // The owned tail goes one element at a time: deleting it recursively
    // would take one stack frame per element of a chain read from a file.
    KxListElement* next = mpNext;
    while (next) {
        KxListElement* after = nullptr;
        if (next->mFlgAutoDelete) {
            after = next->mpNext;
            next->mpNext = nullptr;
        }
        delete next;
        next = after;
    }
}

void KxListElement::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpObject", mpObject));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mFlgAutoDelete", mFlgAutoDelete));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpNext", mpNext));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpBack", mpBack, KX_PROP_REFERENCE));
}

} // namespace KxCollisionUtil
