#include "engine/gui/gui_obj_null.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(cGUIObjNull, cGUIObj2D, 0, 0)

void cGUIObjNull::registerProperties(KxPropertyList* list)
{
    cGUIObj2D::registerProperties(list);
    using P = KxProperty;
    using C = cGUIObjNull;
    list->addProperty(P::accessor<P::TYPE_F32, &C::getScale<0>, &C::setScale<0>>(this, "SclX"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getScale<1>, &C::setScale<1>>(this, "SclY"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getScale<2>, &C::setScale<2>>(this, "SclZ"));
}
