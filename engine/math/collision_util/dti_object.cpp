#include "engine/math/collision_util/dti_object.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(KxCollisionUtil::KxDtiObject, KxObject, 0, 0)

namespace KxCollisionUtil {

void KxDtiObject::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::accessor<P::TYPE_STRING, &KxDtiObject::getDtiName, &KxDtiObject::setDtiName>(
        this, "DtiName", KX_PROP_SCENE | KX_PROP_CONFIG | KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &KxDtiObject::getDtiId, &KxDtiObject::setDtiId>(
        this, "DtiID", KX_PROP_READONLY | KX_PROP_TRANSIENT));
}

const char* KxDtiObject::getDtiName() const
{
    // The nameless root record reads as the empty text too.
    return mpDti && mpDti->getName() ? mpDti->getName() : "";
}

void KxDtiObject::setDtiName(const KxString& name)
{
    mpDti = KxDTI::findByName(name.getText(), &KxDTI::root());
}

uint32_t KxDtiObject::getDtiId() const
{
    return mpDti ? mpDti->getID() : 0;
}

void KxDtiObject::setDtiId(uint32_t id)
{
    mpDti = KxDTI::findById(id);
}

} // namespace KxCollisionUtil
