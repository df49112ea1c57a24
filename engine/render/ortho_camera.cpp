#include "engine/render/ortho_camera.h"

#include "engine/core/property/property_list.h"

KX_DTI_DEFINE(uOrthoCamera, uCamera, 0, 0)

uOrthoCamera::uOrthoCamera()
{
    mCameraPos = {0.0f, 0.0f, -700.0f};
    mTargetPos = {0.0f, 0.0f, 0.0f};
}

uOrthoCamera::~uOrthoCamera() = default;

void uOrthoCamera::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cUnit::registerProperties(list);
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mCameraPos", mCameraPos));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mTargetPos", mTargetPos));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mCameraUp", mCameraUp));
    list->addProperty(P::member<P::TYPE_F32>(this, "mNearPlane", mNearPlane));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFarPlane", mFarPlane));
    list->addProperty(P::member<P::TYPE_F32>(this, "mScale", mScale));
    list->addProperty(P::member<P::TYPE_F32>(this, "mViewHeight", mViewHeight));
    list->addProperty(P::member<P::TYPE_F32>(this, "mAspect", mAspect));
}

KxMatrix44 uOrthoCamera::getViewMatrix()
{
    KxMatrix44 view;
    view.lookAt(mCameraPos, mTargetPos, mCameraUp);
    return view;
}

KxMatrix44 uOrthoCamera::getProjectionMatrix()
{
    const float s = 1.0f / mScale;
    KxMatrix44 projection;
    projection.setOrtho(mAspect * mViewHeight * s, mViewHeight * s, mNearPlane, mFarPlane);
    return projection;
}
