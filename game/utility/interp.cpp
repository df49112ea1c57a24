#include "game/utility/interp.h"

#include <cmath>

#include "engine/framework/coord.h"
#include "engine/framework/main_system.h"
#include "engine/math/matrix44.h"
#include "game/game_systems/vyr_main.h"

KX_DTI_DEFINE(cInterp, KxObject, 0, 0)

namespace {

KxQuaternion anglesToQuaternion(const KxVector3& angles)
{
    return rotationToQuaternion(eulerRotation(angles, uint32_t(KxRotationOrder::ZXY)));
}

KxVector3 quaternionAngles(const KxQuaternion& q)
{
    KxMatrix44 r;
    r.setQuaternion(q);
    return r.getEulerZXY();
}

} // namespace

void cInterp::start(float duration, const KxVector3& endPos, const KxVector3& endAngles, const KxVector3& startPos,
                    const KxVector3& startAngles)
{
    mElapsed = 0.0f;
    mDuration = duration;
    mStartPos = startPos;
    mEndPos = endPos;
    mStartQuat = anglesToQuaternion(startAngles);
    mEndQuat = anglesToQuaternion(endAngles);
    // This form stores the yaws crosswise; startYaw stores them straight.
    mStartYaw = endAngles.y;
    mEndYaw = startAngles.y;
    mActive = 1;
}

void cInterp::startYaw(float duration, const KxVector3& endPos, float endYaw, const KxVector3& startPos, float startYaw)
{
    start(duration, endPos, {0.0f, endYaw, 0.0f}, startPos, {0.0f, startYaw, 0.0f});
    mStartYaw = startYaw;
    mEndYaw = endYaw;
}

bool cInterp::update(KxVector3* outPos, float* outYaw)
{
    float seconds = 0.0f;
    if (KxObject* main = sMain::mpInstance ? sMain::mpInstance->castTo(&sVyrMain::DTI()) : nullptr)
        seconds = static_cast<sVyrMain*>(main)->getDeltaSec();
    return updateBy(seconds, outPos, outYaw);
}

bool cInterp::updateBy(float deltaSec, KxVector3* outPos, float* outYaw)
{
    mElapsed += deltaSec;
    KxVector3 angles;
    const bool finished = evaluate(mDuration > 0.0f ? mElapsed / mDuration : 1.0f, outPos, &angles);
    if (outYaw)
        *outYaw = angles.y;
    return finished;
}

bool cInterp::setRate(float t, KxVector3* outPos, KxVector3* outAngles)
{
    mElapsed = mDuration * t;
    return evaluate(t, outPos, outAngles);
}

bool cInterp::evaluate(float t, KxVector3* outPos, KxVector3* outAngles)
{
    bool finished = false;
    if (mElapsed >= mDuration) {
        mElapsed = mDuration;
        finished = true;
        if (mDuration <= 0.0f) {
            if (outPos)
                *outPos = mEndPos;
            if (outAngles)
                *outAngles = quaternionAngles(mEndQuat);
            return true;
        }
        t = 1.0f;
    }
    if (outPos)
        *outPos = mStartPos + (mEndPos - mStartPos) * t;
    const KxQuaternion& a = mStartQuat;
    KxQuaternion b = mEndQuat;
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f)
        b = {-b.x, -b.y, -b.z, -b.w};
    KxQuaternion q = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    const float inverse = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    q = {q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse};
    if (outAngles)
        *outAngles = quaternionAngles(q);
    return finished;
}

KxVector3 cInterp::getEndAngles() const
{
    return quaternionAngles(mEndQuat);
}
