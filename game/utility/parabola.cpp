#include "game/utility/parabola.h"

#include <cfloat>
#include <cmath>

#include "engine/framework/coord.h"
#include "engine/math/matrix44.h"

KX_DTI_DEFINE(cParabola, KxObject, 0, 0)

namespace {

// Below this the throw has no solution.
constexpr float kMinDenominator = 0.00001f;
// Raise factors of the elevation for targets above and below.
constexpr float kRaiseAbove = 1.2f;
constexpr float kRaiseBelow = 0.8f;

// v turned about the vertical axis by heading h.
KxVector3 turnByHeading(const KxVector3& v, float h)
{
    const float c = std::cos(h), s = std::sin(h);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

} // namespace

cParabola::ThrowSolution cParabola::solveThrow(const KxVector3& offset, float angle)
{
    ThrowSolution solution;
    const float b = std::sqrt(offset.x * offset.x + offset.z * offset.z);
    if (b < FLT_EPSILON)
        return solution;
    const float dy = offset.y;
    if (angle < std::atan(dy / b))
        angle = std::atan((dy >= 0.0f ? kRaiseAbove : kRaiseBelow) * dy / b);
    const float s = std::sin(angle), c = std::cos(angle);
    const float m = (s * b - c * dy) * (2.0f * c);
    if (m <= kMinDenominator)
        return solution;
    const float v = std::sqrt(b * kGravity * b / m);
    solution.mSpeed = turnByHeading({0.0f, v * s, v * c}, std::atan2(offset.x, offset.z));
    solution.mTime = b / (v * c);
    return solution;
}

void cParabola::attach(uCoord* parent, int32_t joint)
{
    mpParent = parent;
    mParentJoint = joint;
}

void cParabola::setup(const KxVector3& worldPos, const KxQuaternion& worldQuat)
{
    mWorldPos = worldPos;
    mWorldQuat = worldQuat;
    if (mThrowSet == kThrowAim || mThrowSet == kThrowAimOffset) {
        const KxVector3 offset = mThrowTar - mWorldPos;
        const ThrowSolution solution = solveThrow(offset, mThrowAng);
        mMoveSpd = solution.mSpeed;
        mEstTime = solution.mTime;
        if (mThrowSet == kThrowAimOffset) {
            mThrowDist = turnByHeading(mThrowDist, std::atan2(offset.x, offset.z));
            mMoveSpd += mThrowDist;
        }
    }
    if (mpParent) {
        const KxMatrix44 toLocal = mpParent->getWorldMatrix(mParentJoint).getInverse();
        mPos = toLocal.transformPoint(worldPos);
        KxMatrix44 rotation;
        rotation.setQuaternion(worldQuat);
        mQuat = rotationToQuaternion(rotation * toLocal);
    } else {
        mPos = worldPos;
        mQuat = worldQuat;
    }
    mMoveSpd += mBaseSpeed;
    mRno = 0;
    mThrowSet = 0;
}
