#include "engine/collision/scr_geometry_param.h"

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"

KX_DTI_DEFINE_RECORD(nCollision::cScrGeometryParam, "nCollision::cScrGeometryParam", KxObject, 0, 0,
                     KxDTIFor<nCollision::cScrGeometryParam>)
KX_DTI_DEFINE_RECORD(nCollision::cScrGeometryGroupParam, "nCollision::cScrGeometryGroupParam", KxObject, 0, 0,
                     KxDTIFor<nCollision::cScrGeometryGroupParam>)

namespace nCollision {

void cScrGeometryParam::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::member<P::TYPE_U32>(this, "属性", mAttr));
    list->addProperty(P::member<P::TYPE_U32>(this, "ユーザ属性0", mUserAttr[0]));
    list->addProperty(P::member<P::TYPE_U32>(this, "ユーザ属性1", mUserAttr[1]));
    list->addProperty(P::member<P::TYPE_U32>(this, "ユーザ属性2", mUserAttr[2]));
    list->addProperty(P::member<P::TYPE_U32>(this, "ユーザ属性3", mUserAttr[3]));
}

void cScrGeometryGroupParam::registerProperties(KxPropertyList* list)
{
    mFilter.registerPropertiesAs(list, "属性", "グループ", "グループインデックス");
}

} // namespace nCollision
