#include "engine/collision/zone/zone_contents.h"

#include "engine/collision/object_copy.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cZoneContents, KxObject, 0, 0)

cZoneContents::~cZoneContents() = default;

void cZoneContents::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::member<P::TYPE_STRING>(this, "mName", mName));
    list->addProperty(P::member<P::TYPE_STRING>(this, "mCategoryName", mCategoryName));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "Use", Use));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "Native", Native));
}

void cZoneContents::copyAllProperties(KxObject* other)
{
    nCollisionUtil::copyObject(other, this, false, 0);
}

bool cZoneContents::copy(const cZoneContents* other)
{
    if (!other)
        return false;
    // Shared text blocks are kept: only a different text is re-assigned.
    if (!(mName == other->mName))
        mName = other->mName;
    if (!(mCategoryName == other->mCategoryName))
        mCategoryName = other->mCategoryName;
    Use = other->Use;
    return false;
}

void cZoneContents::copyFrom(cZoneContents* other)
{
    if (copy(other))
        return;
    copyAllProperties(other);
    Native = false;
}

void cZoneContents::setCategory(const char* text)
{
    mName.release();
    if (!(mCategoryName == text))
        mCategoryName = text;
}
