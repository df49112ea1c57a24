#include "engine/framework/motion_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/coord.h"

KX_DTI_DEFINE(uMotionCamera, uCamera, 0, 0)

namespace {

constexpr float kDegree = 3.14159265358979f / 180.0f;
constexpr float kMinFov = 0.01f;
constexpr float kMaxFov = 179.99f;

} // namespace

uMotionCamera::uMotionCamera() = default;

uMotionCamera::~uMotionCamera()
{
    setCameraList(nullptr);
}

void uMotionCamera::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    uCamera::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mFovType", mFovType));
    list->addProperty(
        cUnitRef::property<&uMotionCamera::getParentObject, &uMotionCamera::setParentObject>(this, "mpParent"));
    list->addProperty(P::member<P::TYPE_S32>(this, "mParentNo", mParentNo));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mOffsetPos", mOffsetPos));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mTrackPos", mTrackPos));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mTrackTarget", mTrackTarget));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mTrackLink", mTrackLink));
    list->addProperty(P::member<P::TYPE_F32>(this, "mZoom", mZoom));
    list->addProperty(P::member<P::TYPE_F32>(this, "mRoll", mRoll));
    KxProperty cameraList =
        P::accessor<P::TYPE_CLASSREF, &uMotionCamera::getCameraListObject, &uMotionCamera::setCameraListObject>(
            this, "mpCameraList");
    cameraList.mpClass = &rCameraList::DTI();
    list->addProperty(cameraList);
    list->addProperty(P::member<P::TYPE_U32>(this, "mCut", mCut));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFrame", mFrame));
    list->addProperty(P::member<P::TYPE_F32>(this, "mSpeed", mSpeed));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mRepeat", mRepeat));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mCutRepeat", mCutRepeat));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mShowPath", mShowPath));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mShowLineOfSight", mShowLineOfSight));
}

void uMotionCamera::setCameraListObject(KxObject* object)
{
    // Another class is refused; the camera keeps its list.
    KxObject* cast = object ? object->castTo(&rCameraList::DTI()) : nullptr;
    if (!object || cast)
        setCameraList(static_cast<rCameraList*>(cast));
}

void uMotionCamera::setCameraList(rCameraList* list)
{
    if (list)
        list->addRef();
    if (mpCameraList)
        mpCameraList->release();
    mpCameraList = list;
    mCachedCut = -1;
}

void uMotionCamera::setTarget(cUnit* unit, int32_t joint)
{
    mpParent.setUnit(unit);
    mParentNo = joint;
}

void uMotionCamera::shiftOrigin(const KxVector3& offset, uint32_t)
{
    if (!mpParent.getUnit()) {
        mCameraPos += offset;
        mTargetPos += offset;
    }
}

void uMotionCamera::move()
{
    if (mpParent.getUnit() && !mpParent.getUnit()->isActive())
        mpParent.setUnit(nullptr);
    if (!mpCameraList || !getShown() || !mpCameraList->hasData() || mCut >= mpCameraList->getCutNum())
        return;
    const rCameraList::Cut* cut = mpCameraList->getCut(mCut);
    if (!cut || cut->getFrameCount() == 1)
        return;
    const float last = float(cut->getFrameCount() - 1);
    if (mFrame < 0.0f)
        mFrame = 0.0f;
    if (!mRepeat)
        mFrame = std::min(mFrame, last);
    if (int32_t(mCut) != mCachedCut) {
        mPositionCursor.initVector(mpCameraList, cut->getTrack(rCameraList::kPositionTrack));
        mTargetCursor.initVector(mpCameraList, cut->getTrack(rCameraList::kTargetTrack));
        mRotationCursor.initVector(mpCameraList, cut->getTrack(rCameraList::kRotationTrack));
        mFovCursor.initScalar(mpCameraList, cut->getTrack(rCameraList::kFovTrack));
        mCachedCut = int32_t(mCut);
    }
    const float f = std::min(mFrame, last);
    const KxVector4 position = mPositionCursor.evalVector(f);
    const KxVector4 target = mTargetCursor.evalVector(f);
    const KxVector4 q = mRotationCursor.evalVector(f);
    mCameraPos = {position.x, position.y, position.z};
    mTargetPos = {target.x, target.y, target.z};
    // The rotation applied to (0, 1, 0).
    mCameraUp = {2.0f * (q.x * q.y - q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z), 2.0f * (q.y * q.z + q.w * q.x)};
    mFov = mFovCursor.evalScalar(f);
    mFovType = cut->getFovType();

    mFrame += mSpeed * mDeltaTime;
    if (mFrame >= last) {
        if (mRepeat) {
            mFrame = 0.0f;
            if (!mCutRepeat)
                mCut = mCut + 1 < mpCameraList->getCutNum() ? mCut + 1 : 0;
        } else {
            mFrame = last;
        }
    }
    if (mTrackLink)
        mTrackTarget = mTrackPos;
}

KxMatrix44 uMotionCamera::getViewMatrix()
{
    KxVector3 eye = mCameraPos + mOffsetPos;
    KxVector3 target = mTargetPos + mOffsetPos;
    KxVector3 up = mCameraUp;
    KxObject* coord = mpParent.getUnit() ? mpParent.getUnit()->castTo(&uCoord::DTI()) : nullptr;
    if (coord) {
        const KxMatrix44 m = static_cast<uCoord*>(coord)->getWorldMatrix(mParentNo);
        eye = m.transformPoint(eye);
        target = m.transformPoint(target);
        up = m.transformVector(up);
    }
    KxMatrix44 view;
    view.lookAt(eye, target, up);
    if (mRoll != 0.0f) {
        // About the viewing axis: view space z.
        const float c = std::cos(mRoll * kDegree);
        const float s = std::sin(mRoll * kDegree);
        KxMatrix44 roll;
        roll.setRow(0, {c, s, 0.0f, 0.0f});
        roll.setRow(1, {-s, c, 0.0f, 0.0f});
        view = view * roll;
    }
    return view;
}

KxMatrix44 uMotionCamera::getProjectionMatrix()
{
    const float fov = std::clamp(mFov + mZoom, kMinFov, kMaxFov);
    KxMatrix44 projection;
    projection.setPerspective(mNearPlane, mFarPlane, fov * kDegree, mAspect);
    if (mFovType != 0) {
        // The angle becomes horizontal.
        projection.m[0][0] *= mAspect;
        projection.m[1][1] *= mAspect;
    }
    return projection;
}
