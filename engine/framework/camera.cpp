#include "engine/framework/camera.h"

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/camera_system.h"

KX_DTI_DEFINE_ABSTRACT(uCamera, cUnit, 0, KxDTI::FLAG_ABSTRACT)

uCamera::uCamera() = default;
uCamera::~uCamera() = default;

void uCamera::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cUnit::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mCameraPos", mCameraPos));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mTargetPos", mTargetPos));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mCameraUp", mCameraUp));
    list->addProperty(P::member<P::TYPE_F32>(this, "mNearPlane", mNearPlane));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFarPlane", mFarPlane));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFov", mFov));
    list->addProperty(P::member<P::TYPE_F32>(this, "mAspect", mAspect));
}

void uCamera::shiftOrigin(const KxVector3& offset, uint32_t)
{
    mCameraPos += offset;
    mTargetPos += offset;
}

void uCamera::lateUpdate()
{
    mWorldEye = eyeOfView(getViewMatrix());
    mWorldTarget = getTargetPosition();
    if (sCamera::mpInstance)
        sCamera::mpInstance->updateCameraFrustum(this);
}

KxVector3 uCamera::eyeOfView(const KxMatrix44& v)
{
    const KxVector3 t{v.m[3][0], v.m[3][1], v.m[3][2]};
    // e = -(t · R^T): the rows of the rotation part are the view axes.
    return {-(t.x * v.m[0][0] + t.y * v.m[0][1] + t.z * v.m[0][2]),
            -(t.x * v.m[1][0] + t.y * v.m[1][1] + t.z * v.m[1][2]),
            -(t.x * v.m[2][0] + t.y * v.m[2][1] + t.z * v.m[2][2])};
}

KxVector4 uCamera::getEyePosition(uCamera* camera)
{
    const KxVector3 e = eyeOfView(camera->getViewMatrix());
    return {e.x, e.y, e.z, 1.0f};
}

KxVector3 uCamera::getTargetPosition()
{
    const KxMatrix44 v = getViewMatrix();
    const KxVector3 eye = eyeOfView(v);
    // The third column is the view's +z axis in the world: behind the eye.
    const KxVector3 back{v.m[0][2], v.m[1][2], v.m[2][2]};
    return eye - back * (mTargetPos - mCameraPos).length();
}
