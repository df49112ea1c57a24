#include "engine/collision/height_field_set.h"

#include "engine/collision/collision_height_field.h"

KX_DTI_DEFINE_RECORD(sCollision::cSbcHeightField, "sCollision::cSbcHeightField", KxObject, 0, 0,
                     KxDTIFor<sCollision::cSbcHeightField>)
KX_DTI_DEFINE_RECORD(sCollision::cSbcHeightField::cHeightField, "sCollision::cSbcHeightField::cHeightField", KxObject,
                     0, 0, KxDTIFor<sCollision::cSbcHeightField::cHeightField>)

sCollision::cSbcHeightField::cHeightField::~cHeightField()
{
    if (mpResource)
        mpResource->release();
}

sCollision::cSbcHeightField::cSbcHeightField()
{
    mEntries.setAutoDelete(true);
}

sCollision::cSbcHeightField::~cSbcHeightField()
{
    clear();
}

sCollision::cSbcHeightField::cHeightField* sCollision::cSbcHeightField::append(rCollisionHeightField* resource)
{
    if (!resource)
        return nullptr;
    auto* entry = new cHeightField;
    if (!entry)
        return nullptr;
    if (!mEntries.push(entry)) {
        delete entry;
        return nullptr;
    }
    resource->addRef();
    entry->mpResource = resource;
    return entry;
}

void sCollision::cSbcHeightField::clear()
{
    mEntries.clear(true);
}
