#include "engine/collision/zone/zone_extend_object.h"

#include "engine/collision/zone/layout_element.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cZoneExtendObject, nCollision::cAllocaterIntermediate, 0, 0)

cZoneExtendObject::~cZoneExtendObject() = default;

void cZoneExtendObject::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    nCollision::cAllocaterIntermediate::registerProperties(list);
    // The owner is set by whichever element takes the object over: copies
    // share it and files do not store it.
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpOwner", mpOwner, KX_PROP_REFERENCE | KX_PROP_TRANSIENT));
}

void cZoneExtendObject::onEnableChanged(bool) {}
