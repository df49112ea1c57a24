#include "engine/ai/system/ai_service.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cAIService, cAIObject, 0, 0)

void cAIService::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_STRING>(this, "mName", mName));
    list->addProperty(
        KxProperty::accessor<KxProperty::TYPE_CSTRING, &cAIService::getClassName>(this, "mDTI", KX_PROP_READONLY));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mID", mID, KX_PROP_READONLY));
}

void cAIService::moveWorldOffset(const KxVector3*, const KxVector3*) {}
