#include "engine/ai/system/ai_entity_pointer.h"

#include "engine/core/property/property_list.h"
#include "engine/framework/coord.h"
#include "engine/framework/unit.h"
#include "engine/model/model.h"

KX_DTI_DEFINE(cAIEntityPointer, cAIObject, 0, 0)

void cAIEntityPointer::registerProperties(KxPropertyList* list)
{
    cAIObject::registerProperties(list);
    list->addProperty(KxProperty::member<KxProperty::TYPE_CLASSREF>(this, "mpObject", mpObject, KX_PROP_READONLY));
    list->addProperty(KxProperty::member<KxProperty::TYPE_U32>(this, "mType", mType, KX_PROP_READONLY));
}

void cAIEntityPointer::set(KxObject* object, uint32_t type)
{
    mpObject = object;
    mType = type;
    if (!object || type != TYPE_NONE)
        return;
    const KxDTI* model = &uModel::DTI();
    for (const KxDTI* record = object->getDTI(); record; record = record->getParent()) {
        if (record->getID() == model->getID()) {
            mType = TYPE_MODEL;
            return;
        }
    }
    if (object->isKindOf(&uCoord::DTI()))
        mType = TYPE_COORD;
    else if (object->isKindOf(&cUnit::DTI()))
        mType = TYPE_UNIT;
    else
        mType = TYPE_OBJECT;
}

bool cAIEntityPointer::isAlive() const
{
    if (mType < TYPE_UNIT || !mpObject)
        return false;
    const uint32_t state = static_cast<const cUnit*>(mpObject)->getState();
    return state == cUnit::STATE_INIT || state == cUnit::STATE_ACTIVE;
}

uModel* cAIEntityPointer::getModel() const
{
    return mType >= TYPE_MODEL && isAlive() ? static_cast<uModel*>(mpObject) : nullptr;
}
