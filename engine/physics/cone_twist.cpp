#include "engine/physics/cone_twist.h"

#include <algorithm>

#include "engine/physics/joint_record.h"
#include "engine/physics/physics_math.h"
#include "engine/physics/solver_body.h"

KX_DTI_DEFINE(nPhysics::Constraint::ConeTwist, nPhysics::Constraint::BallJoint, 0, 0)

namespace nPhysics::Constraint {

namespace {

enum Param { FRAME_A = 0, FRAME_B = 1, LIMITS = 2, TARGET_VELOCITY = 7 };

// Below this a swing or twist has no axis of its own.
constexpr float kTinyAngle = 1.1920929e-7f;
constexpr float kMaxValidW = 0.99999988f;

bool isValidPart(const KxQuaternion& q)
{
    return std::fabs(q.w) < kMaxValidW && quatLengthSq(q) > kTinyAngle;
}

KxQuaternion withNonNegativeW(const KxQuaternion& q)
{
    return q.w < 0.0f ? KxQuaternion(-q.x, -q.y, -q.z, -q.w) : q;
}

} // namespace

ConeTwist::ConeTwist() : BallJoint(KIND_CONE_TWIST)
{
    takeAngularRecord();
}

void ConeTwist::setup(const Desc& desc)
{
    if (!mpAngularRecord)
        return;
    BallJoint::setup(desc);
    JointRecord& r = *mpAngularRecord;
    writeSetupItem(r, desc.mpBodyA, desc.mpBodyB, 3, KIND_CONE_TWIST);
    r.mParam[FRAME_A] = asVector4(desc.mFrameA);
    r.mParam[FRAME_B] = asVector4(desc.mFrameB);
    r.mParam[LIMITS] = KxVector4(desc.mSwingSpan, desc.mFriction, -desc.mTwistLower, desc.mTwistUpper);
    r.mParam[TARGET_VELOCITY] = KxVector4();
    r.mErrorReduction = desc.mErrorReduction;
    r.mSoftness = desc.mSoftness;
}

void ConeTwist::setTargetVelocities(const KxVector3& linear, const KxVector3& angular)
{
    setTargetVelocity(linear);
    if (mpAngularRecord)
        mpAngularRecord->mParam[TARGET_VELOCITY] = KxVector4(angular, 0.0f);
}

void ConeTwist::setFrameB(const KxQuaternion& frame)
{
    if (mpAngularRecord)
        mpAngularRecord->mParam[FRAME_B] = asVector4(frame);
}

void ConeTwist::prepareRows(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB, KxVector4& outPosErr,
                            KxVector4& outVelTerm)
{
    const KxVector3 z(0.0f, 0.0f, 1.0f);
    const KxQuaternion qA = quatMul(bodyA.mOrientation, asQuaternion(record.mParam[FRAME_A]));
    const KxQuaternion qB = quatMul(bodyB.mOrientation, asQuaternion(record.mParam[FRAME_B]));
    const KxQuaternion q = quatNormalize(quatMul(quatConjugate(qA), qB));
    const KxVector3 zPrime = quatRotate(q, z);

    // A half turn has no arc of its own: it turns about the swing axis kept
    // in row 0 (row 0 is the negated swing axis in the world).
    const KxVector3 keptAxis = perpendicularToZ(quatRotateInverse(qA, -record.mRows[0].getAxis()));
    const KxQuaternion swing = withNonNegativeW(swingFromZ(zPrime, keptAxis));
    float sigma = 0.0f;
    KxVector3 swingAxis = keptAxis;
    if (isValidPart(swing)) {
        sigma = rotationAngle(swing.w);
        swingAxis = KxVector3(swing.x, swing.y, swing.z).getNormalized();
    }
    const KxQuaternion twist = withNonNegativeW(quatMul(quatConjugate(swing), q));
    float tau = 0.0f;
    if (isValidPart(twist)) {
        tau = rotationAngle(twist.w);
        if (twist.z < 0.0f)
            tau = -tau;
    }

    JointRow* rows = record.mRows;
    if (sigma >= kTinyAngle)
        rows[0].setAxis(-quatRotate(qA, swingAxis));
    rows[1].setAxis(quatRotate(qA, halfwayFromZ(zPrime, swingAxis)));
    rows[2].setAxis(rows[0].getAxis().cross(rows[1].getAxis()));

    const KxVector4& limits = record.mParam[LIMITS];
    const float span = limits.x, friction = limits.y, lower = -limits.z, upper = limits.w;

    // A zero span locks the swing.
    float swingError = 0.0f;
    if (sigma >= span || span < kTinyAngle) {
        rows[0].setBounds(-kUnbounded, 0.0f);
        swingError = std::max(0.0f, sigma - span - kLimitMargin);
    } else {
        rows[0].setBounds(-friction, friction);
    }

    // Both limits active at once (lower ≥ upper): the lower limit's error
    // wins, and the row is unbounded both ways.
    const bool lowerActive = tau <= lower;
    const bool upperActive = tau >= upper;
    rows[1].setBounds(lowerActive ? -kUnbounded : -friction, upperActive ? kUnbounded : friction);
    float twistError = 0.0f;
    if (lowerActive)
        twistError = std::max(0.0f, lower - tau - kLimitMargin);
    else if (upperActive)
        twistError = std::min(0.0f, upper - tau);

    rows[2].setBounds(-friction, friction);

    const KxVector3 relative =
        bodyA.getAngularVelocity() - bodyB.getAngularVelocity() - record.mParam[TARGET_VELOCITY].getVector3();
    outPosErr = KxVector4(swingError, twistError, 0.0f, 0.0f);
    outVelTerm = KxVector4(rows[0].getAxis().dot(relative), rows[1].getAxis().dot(relative),
                           rows[2].getAxis().dot(relative), 0.0f);
}

} // namespace nPhysics::Constraint
