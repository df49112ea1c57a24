#include "engine/gui/gui_obj_2d.h"

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_inherit.h"
#include "engine/gui/gui_unit.h"

KX_DTI_DEFINE_ABSTRACT(cGUIObj2D, cGUIObject, 0, KxDTI::FLAG_ABSTRACT)

void cGUIObj2D::registerProperties(KxPropertyList* list)
{
    cGUIObject::registerProperties(list);
    using P = KxProperty;
    using C = cGUIObj2D;
    list->addProperty(P::accessor<P::TYPE_U32, &C::getControlPoint, &C::setControlPoint>(this, "ControlPoint"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &C::getReferencePosition, &C::setReferencePosition>(this, "ReferencePosition"));
    list->addProperty(
        P::accessor<P::TYPE_BOOL, &C::getReferenceRotation, &C::setReferenceRotation>(this, "ReferenceRotation"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &C::getReferenceScale<0>, &C::setReferenceScale<0>>(this, "ReferenceScaleX"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &C::getReferenceScale<1>, &C::setReferenceScale<1>>(this, "ReferenceScaleY"));
    list->addProperty(
        P::accessor<P::TYPE_U32, &C::getReferenceScale<2>, &C::setReferenceScale<2>>(this, "ReferenceScaleZ"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getPosAxis<0>, &C::setPosAxis<0>>(this, "PosX"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getPosAxis<1>, &C::setPosAxis<1>>(this, "PosY"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getPosAxis<2>, &C::setPosAxis<2>>(this, "PosZ"));
    list->addProperty(
        P::accessor<P::TYPE_F32, &C::getRotationDegrees<0>, &C::setRotationDegrees<0>>(this, "RotationX"));
    list->addProperty(
        P::accessor<P::TYPE_F32, &C::getRotationDegrees<1>, &C::setRotationDegrees<1>>(this, "RotationY"));
    list->addProperty(
        P::accessor<P::TYPE_F32, &C::getRotationDegrees<2>, &C::setRotationDegrees<2>>(this, "RotationZ"));
    list->addProperty(P::accessor<P::TYPE_F32, &C::getRotationDegrees<2>, &C::setRotationDegrees<2>>(this, "Rotation"));
}

void cGUIObj2D::setTransformValue(float& field, float value)
{
    if (field == value)
        return;
    field = value;
    mFlags |= FLAG_TRANSFORM_CHANGED;
}

void cGUIObj2D::setSettingBits(uint32_t mask, uint32_t shift, uint32_t value)
{
    const uint32_t settings = (mSettings & ~(mask << shift)) | ((value & mask) << shift);
    if (settings == mSettings)
        return;
    mSettings = settings;
    mFlags |= FLAG_TRANSFORM_CHANGED;
}

void cGUIObj2D::setControlPoint(uint32_t value)
{
    const uint32_t settings = (mSettings & ~CONTROL_POINT_MASK) | (value & CONTROL_POINT_MASK);
    if (settings == mSettings)
        return;
    mSettings = settings;
    refreshDrawState();
}

cGUIObj2D::ControlRect cGUIObj2D::getControlRect(float width, float height) const
{
    if (mFlags & FLAG_3D)
        height = -height;
    auto span = [](uint32_t point, float size, float* from, float* to) {
        switch (point) {
            case 0:
                *from = 0.0f, *to = size;
                break;
            case 1:
                *from = -size * 0.5f, *to = size * 0.5f;
                break;
            case 2:
                *from = -size, *to = 0.0f;
                break;
            default:
                *from = 0.0f, *to = 0.0f;
                break;
        }
    };
    ControlRect r;
    span(mSettings & 3, width, &r.left, &r.right);
    span((mSettings >> 2) & 3, height, &r.top, &r.bottom);
    return r;
}

void cGUIObj2D::setPos(const KxVector4& position)
{
    if (position.x == mPos.x && position.y == mPos.y && position.z == mPos.z && position.w == mPos.w)
        return;
    mPos = position;
    mFlags |= FLAG_TRANSFORM_CHANGED;
}

void cGUIObj2D::setMatrix(const KxMatrix44& parent)
{
    const bool is3D = (mFlags & FLAG_3D) != 0;
    const nGUI::ScreenScale screen = mpOwner ? mpOwner->getScreenScale(getResolutionAdjust()) : nGUI::ScreenScale{};
    KxMatrix44 local;
    local.setEulerTranslation(KxVector3(mRotation.x, mRotation.y, mRotation.z), KxVector3(mPos.x, mPos.y, mPos.z));
    const KxMatrix44 frame =
        nGUI::inheritRotation(parent, (mSettings & INHERIT_ROTATION) != 0, (mSettings & INHERIT_POSITION) != 0);
    const nGUI::InheritedScale scale =
        nGUI::inheritScale(parent, screen.x, screen.y, is3D, mSettings >> SCALE_MODE_SHIFT, getOwnScale());
    mWorld = nGUI::composeWorld(local, frame, scale, screen.x, screen.y, is3D);
}
