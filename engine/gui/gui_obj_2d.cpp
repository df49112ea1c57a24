#include "engine/gui/gui_obj_2d.h"

#include <algorithm>
#include <cmath>

#include "engine/core/property/property_list.h"
#include "engine/gui/gui_inherit.h"
#include "engine/gui/gui_unit.h"

KX_DTI_DEFINE_ABSTRACT(cGUIObj2D, cGUIObject, 0, KxDTI::FLAG_ABSTRACT)

namespace {

// The point through the 2D part of a world matrix.
KxVector3 through(const KxMatrix44& m, float x, float y)
{
    return m.transformPoint(KxVector3(x, y, 0.0f));
}

} // namespace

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
    const nGUI::RowLengths lengths = nGUI::rowLengths(parent);
    const KxMatrix44 frame = nGUI::inheritRotation(parent, lengths, (mSettings & INHERIT_ROTATION) != 0,
                                                   (mSettings & INHERIT_POSITION) != 0);
    const nGUI::InheritedScale scale =
        nGUI::inheritScale(lengths, screen.x, screen.y, is3D, mSettings >> SCALE_MODE_SHIFT, getOwnScale());
    mWorld = nGUI::composeWorld(local, frame, scale, screen.x, screen.y, is3D);
}

KxAABB cGUIObj2D::getRectBounds(const ControlRect& r) const
{
    const KxVector3 corners[4] = {through(mWorld, r.left, r.top), through(mWorld, r.right, r.top),
                                  through(mWorld, r.left, r.bottom), through(mWorld, r.right, r.bottom)};
    KxAABB box{corners[0], corners[0]};
    for (const KxVector3& c : corners) {
        box.minpos = KxVector3(std::min(box.minpos.x, c.x), std::min(box.minpos.y, c.y), std::min(box.minpos.z, c.z));
        box.maxpos = KxVector3(std::max(box.maxpos.x, c.x), std::max(box.maxpos.y, c.y), std::max(box.maxpos.z, c.z));
    }
    return box;
}

bool cGUIObj2D::hitTestRect(float x, float y, const ControlRect& r, float margin) const
{
    const float gx = (std::fabs(r.right - r.left) * margin - std::fabs(r.right - r.left)) * 0.5f;
    const float gy = (std::fabs(r.bottom - r.top) * margin - std::fabs(r.bottom - r.top)) * 0.5f;
    const float l = std::min(r.left, r.right) - gx, rr = std::max(r.left, r.right) + gx;
    const float t = std::min(r.top, r.bottom) - gy, b = std::max(r.top, r.bottom) + gy;
    // Left-top, left-bottom, right-bottom, right-top.
    const KxVector3 c[4] = {through(mWorld, l, t), through(mWorld, l, b), through(mWorld, rr, b),
                            through(mWorld, rr, t)};
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const KxVector3& a = c[i];
        const KxVector3& n = c[(i + 1) & 3];
        const float ex = n.x - a.x, ey = n.y - a.y;
        const float length = std::sqrt(ex * ex + ey * ey);
        if (length == 0.0f)
            return false;
        const float projection = ((x - a.x) * ex + (y - a.y) * ey) / length;
        if (projection < 0.0f)
            return false;
        sum += projection;
    }
    return sum > kEpsilon;
}

bool cGUIObj2D::hitTestRectRay(const KxVector3& origin, const KxVector3& direction, const ControlRect& r,
                               float margin) const
{
    const KxMatrix44 inverse = mWorld.getInverse();
    const KxVector3 o = inverse.transformPoint(origin);
    const KxVector3 d = inverse.transformVector(direction);
    if (d.z > -kEpsilon && d.z < kEpsilon)
        return false;
    const float t = -o.z / d.z;
    const float px = o.x + d.x * t, py = o.y + d.y * t;
    const float gx = (std::fabs(r.right - r.left) * margin - std::fabs(r.right - r.left)) * 0.5f;
    const float gy = (std::fabs(r.bottom - r.top) * margin - std::fabs(r.bottom - r.top)) * 0.5f;
    return px >= std::min(r.left, r.right) - gx && px <= std::max(r.left, r.right) + gx &&
           py >= std::min(r.top, r.bottom) - gy && py <= std::max(r.top, r.bottom) + gy;
}
