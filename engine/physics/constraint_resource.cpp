#include "engine/physics/constraint_resource.h"

#include "engine/core/property/property_list.h"
#include "engine/model/constraint.h"

KX_DTI_DEFINE_ABSTRACT(rConstraint, cResource, 0, 0)

void rConstraint::registerProperties(KxPropertyList* list)
{
    cResource::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mPri", mPri));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mID", mID));
}

void rConstraint::copyFromConstraint(const uConstraint& unit)
{
    mPri = uint32_t(unit.getPriority());
    mID = unit.mID;
}
