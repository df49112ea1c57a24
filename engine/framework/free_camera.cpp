#include "engine/framework/free_camera.h"

#include <cmath>

#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/coord.h"
#include "engine/framework/pad.h"

KX_DTI_DEFINE(uFreeCamera, uCamera, 0, 0)

namespace {

constexpr float kDegree = 3.14159265358979f / 180.0f;
// One stick step: the stick's range gives -4 to 4 steps.
constexpr int32_t kStickStep = 8191;

// The world matrix of a unit's joint; null when the unit is not a uCoord.
bool worldMatrixOf(cUnit* unit, int32_t joint, KxMatrix44& out)
{
    KxObject* coord = unit ? unit->castTo(&uCoord::DTI()) : nullptr;
    if (!coord)
        return false;
    out = static_cast<uCoord*>(coord)->getWorldMatrix(joint);
    return true;
}

void dropInactive(cUnitRef& ref)
{
    if (ref.getUnit() && !ref.getUnit()->isActive())
        ref.setUnit(nullptr);
}

// v turned by angle radians about the unit axis a (Rodrigues).
KxVector3 rotate(const KxVector3& v, const KxVector3& a, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return v * c + a.cross(v) * s + a * (a.dot(v) * (1.0f - c));
}

} // namespace

uFreeCamera::uFreeCamera() = default;
uFreeCamera::~uFreeCamera() = default;

void uFreeCamera::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    uCamera::registerProperties(list);
    list->addProperty(
        cUnitRef::property<&uFreeCamera::getParentObject, &uFreeCamera::setParentObject>(this, "mpParent"));
    list->addProperty(
        cUnitRef::property<&uFreeCamera::getTargetObject, &uFreeCamera::setTargetObject>(this, "mpTarget"));
    list->addProperty(P::member<P::TYPE_S32>(this, "mParentNo", mParentNo));
    list->addProperty(P::member<P::TYPE_S32>(this, "mTargetNo", mTargetNo));
    list->addProperty(P::member<P::TYPE_S32>(this, "mControlPad", mControlPad));
    list->addProperty(P::member<P::TYPE_VECTOR3>(this, "mControlSpeed", mControlSpeed));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mPadControl", mPadControl));
}

KxVector3 uFreeCamera::worldEye()
{
    KxMatrix44 m;
    return worldMatrixOf(mpParent.getUnit(), mParentNo, m) ? m.transformPoint(mCameraPos) : mCameraPos;
}

KxVector3 uFreeCamera::getTargetPosition()
{
    KxMatrix44 m;
    if (worldMatrixOf(mpTarget.getUnit(), mTargetNo, m))
        return m.transformPoint(mTargetPos);
    if (worldMatrixOf(mpParent.getUnit(), mParentNo, m))
        return m.transformPoint(mTargetPos);
    return mTargetPos;
}

KxMatrix44 uFreeCamera::getViewMatrix()
{
    KxMatrix44 view;
    view.lookAt(worldEye(), getTargetPosition(), mCameraUp);
    return view;
}

KxMatrix44 uFreeCamera::getProjectionMatrix()
{
    KxMatrix44 projection;
    projection.setPerspective(mNearPlane, mFarPlane, mFov * kDegree, mAspect);
    return projection;
}

void uFreeCamera::shiftOrigin(const KxVector3& offset, uint32_t)
{
    if (!mpParent.getUnit())
        mCameraPos += offset;
    if (!mpTarget.getUnit())
        mTargetPos += offset;
}

void uFreeCamera::move()
{
    dropInactive(mpParent);
    dropInactive(mpTarget);
    if (mControlPad < 0 || !mPadControl || !sPad::mpInstance)
        return;
    const sPad::Pad& pad = sPad::mpInstance->getPad(uint32_t(mControlPad));
    const uint32_t held = pad.mOn;
    KxMatrix44 view = getViewMatrix();

    int32_t dx = 0, dy = 0, dz = 0, zoom = 0;
    if (held & (sPad::BUTTON_R3 | sPad::BUTTON_LUP | sPad::BUTTON_R2))
        dz = pad.mLy / -kStickStep;
    else if (held & sPad::BUTTON_L2)
        zoom = pad.mLy / kStickStep;
    else {
        dx = pad.mLx / kStickStep;
        dy = pad.mLy / kStickStep;
    }
    float boost = 1.0f;
    if (held & sPad::BUTTON_R1)
        boost *= 4.0f;
    if (held & sPad::BUTTON_L1)
        boost *= 4.0f;
    const KxVector3 velocity{mControlSpeed.x * float(dx) * 2.0f * boost, mControlSpeed.y * float(dy) * 2.0f * boost,
                             mControlSpeed.z * float(dz) * 10.0f * boost};
    // From view space into the world: the inverse of the view's rotation.
    KxMatrix44 rotation = view;
    rotation.setRow(3, {0.0f, 0.0f, 0.0f, 1.0f});
    const KxVector3 step = rotation.getInverse().transformVector(velocity) * mDeltaTime;
    mCameraPos += step;
    mTargetPos += step;

    if (zoom != 0) {
        const KxVector3 toTarget = mTargetPos - mCameraPos;
        const float distance = toTarget.length();
        float length = float(zoom) * 10.0f * mControlSpeed.z;
        if (length > distance - 2.0f * mNearPlane)
            length = distance - 2.0f * mNearPlane;
        mCameraPos += toTarget.getNormalized() * length;
    }

    const int32_t pitchSteps = pad.mRy / kStickStep;
    const int32_t yawSteps = pad.mRx / -kStickStep;
    if (pitchSteps != 0 || yawSteps != 0) {
        KxVector3 look = mTargetPos - mCameraPos;
        const KxVector3 axis = look.cross(mCameraUp).getNormalized();
        const float pitch = float(pitchSteps) * (kDegree / 3.0f) * mDeltaTime;
        const float yaw = float(yawSteps) * (kDegree / 3.0f) * mDeltaTime;
        const KxVector3 worldUp{0.0f, 1.0f, 0.0f};
        look = rotate(rotate(look, axis, pitch), worldUp, yaw);
        mCameraUp = rotate(rotate(mCameraUp, axis, pitch), worldUp, yaw);
        mTargetPos = mCameraPos + look;
    }
}
