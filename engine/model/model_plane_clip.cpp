#include "engine/model/model_plane_clip.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(uModelPlaneClip, uModel, 0, 0)

void uModelPlaneClip::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    using M = uModelPlaneClip;
    uModel::registerProperties(list);
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mEnableClip", mEnableClip));
    list->addProperty(P::accessor<P::TYPE_VECTOR3, &M::getPlaneNormalValue, &M::setPlaneNormal>(this, "mPlaneNormal"));
    list->addProperty(P::accessor<P::TYPE_VECTOR3, &M::getPlaneOffsetValue, &M::setPlaneOffset>(this, "mPlaneOffset"));
}

void uModelPlaneClip::move()
{
    uModel::move();
    if (mEnableClip)
        updatePlaneDistance();
}

void uModelPlaneClip::setPlaneNormal(const KxVector3& v)
{
    mPlaneNormal = v;
    mPlaneNormal.normalize();
}

void uModelPlaneClip::setPlaneOffset(const KxVector3& v)
{
    mPlaneOffset = v;
    updatePlaneDistance();
}

void uModelPlaneClip::updatePlaneDistance()
{
    const KxVector4 at = getWorldPos();
    mPlaneDistance = -(KxVector3(at.x, at.y, at.z) + mPlaneOffset).dot(mPlaneNormal);
}
