#include "engine/gui/gui_obj_color_adjust.h"

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_draw.h"

KX_DTI_DEFINE(cGUIObjColorAdjust, cGUIObject, 0, 0)

cGUIObjColorAdjust::cGUIObjColorAdjust()
{
    mFlags |= FLAG_DRAWABLE;
}

void cGUIObjColorAdjust::registerProperties(KxPropertyList* list)
{
    cGUIObject::registerProperties(list);
    using P = KxProperty;
    using C = cGUIObjColorAdjust;
    list->addProperty(P::accessor<P::TYPE_U32, &C::getMode, &C::setMode>(this, "ColorControl"));
    list->addProperty(P::accessor<P::TYPE_VECTOR4, &C::getColorScale, &C::setColorScale>(this, "ColorScale"));
    list->addProperty(P::accessor<P::TYPE_COLOR, &C::getAmbientColor, &C::setAmbientColor>(this, "AmbientColor"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getSaturation, &C::setSaturation>(this, "Saturation"));
}

void cGUIObjColorAdjust::drawBegin(nGUI::Draw* context)
{
    if (!context)
        return;
    if (getMode() == 0) {
        // Colour bytes R, G, B, A from the low byte up.
        const auto byte = [this](uint32_t i) { return float((mAmbientColor >> (8 * i)) & 0xFF) / 255.0f; };
        context->pushColorTransform(mColorScale, KxVector4(byte(0), byte(1), byte(2), byte(3)));
    } else if (getMode() == 1) {
        context->setGrey(true, getSaturation());
    }
}

void cGUIObjColorAdjust::drawEnd(nGUI::Draw* context)
{
    if (!context)
        return;
    if (getMode() == 0)
        context->popColorTransform();
    else if (getMode() == 1)
        context->setGrey(false, 0.0f);
}
