#include "engine/core/property/dti_selecter.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(KxDtiSelecter, KxObject, 0, 0)

void KxDtiSelecter::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_U32, &KxDtiSelecter::getId, &KxDtiSelecter::setId>(this, "DtiDropDownList",
                                                                                             KX_PROP_TRANSIENT));
    list->addProperty(P::accessor<P::TYPE_STRING, &KxDtiSelecter::getName, &KxDtiSelecter::setName>(this, "EditDtiName",
                                                                                                    KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &KxDtiSelecter::getId, &KxDtiSelecter::setId>(
        this, "EditDtiID", KX_PROP_READONLY | KX_PROP_TRANSIENT));
}

uint32_t KxDtiSelecter::getId() const
{
    return mpDti ? mpDti->getID() : 0;
}

void KxDtiSelecter::setId(uint32_t id)
{
    setDti(KxDTI::findById(id));
}

const char* KxDtiSelecter::getName() const
{
    if (!mpDti)
        return "-";
    // The nameless root record reads as the empty text.
    return mpDti->getName() ? mpDti->getName() : "";
}

void KxDtiSelecter::setName(const KxString& name)
{
    setDti(KxDTI::findByName(name.getText(), &KxDTI::root()));
}
