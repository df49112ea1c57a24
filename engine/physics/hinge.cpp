#include "engine/physics/hinge.h"

#include <algorithm>

#include "engine/physics/joint_record.h"
#include "engine/physics/physics_math.h"
#include "engine/physics/solver_body.h"

KX_DTI_DEFINE(nPhysics::Constraint::Hinge, nPhysics::Constraint::BallJoint, 0, 0)

namespace nPhysics::Constraint {

namespace {

enum Param { AXIS_A = 0, AXIS_B = 1, LIMITS = 2 };

} // namespace

Hinge::Hinge() : BallJoint(KIND_HINGE)
{
    takeAngularRecord();
}

void Hinge::setup(const Desc& desc)
{
    if (!mpAngularRecord)
        return;
    BallJoint::Desc ball;
    ball.mAnchor = desc.mAnchor;
    ball.mpBodyA = desc.mpBodyA;
    ball.mpBodyB = desc.mpBodyB;
    ball.mErrorReduction = desc.mErrorReduction;
    ball.mSoftness = desc.mSoftness;
    BallJoint::setup(ball);

    JointRecord& r = *mpAngularRecord;
    writeSetupItem(r, desc.mpBodyA, desc.mpBodyB, 3, KIND_HINGE);
    r.mRows[3].setAxis(KxVector3::AXES[2]);
    r.mParam[AXIS_A] = KxVector4(quatRotateInverse(bodyPoseOf(desc.mpBodyA).mOrientation, desc.mAxis), 0.0f);
    r.mParam[AXIS_B] = KxVector4(
        desc.mpBodyB ? quatRotateInverse(bodyPoseOf(desc.mpBodyB).mOrientation, desc.mAxis) : desc.mAxis, 0.0f);
    r.mParam[LIMITS] = KxVector4(0.0f, desc.mFriction, -desc.mLowerLimit, desc.mUpperLimit);
    r.mErrorReduction = desc.mErrorReduction;
    r.mSoftness = desc.mSoftness;
}

void Hinge::prepareRows(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB, KxVector4& outPosErr,
                        KxVector4& outVelTerm)
{
    const KxVector3 localAxisA = record.mParam[AXIS_A].getVector3();
    const KxVector3 axisA = quatRotate(bodyA.mOrientation, localAxisA);
    const KxVector3 axisB = quatRotate(bodyB.mOrientation, record.mParam[AXIS_B].getVector3());

    JointRow* rows = record.mRows;
    KxVector3 p, q;
    planeSpace(axisA, p, q);
    rows[0].setAxis(p);
    rows[1].setAxis(q);
    rows[0].setBounds(-kUnbounded, kUnbounded);
    rows[1].setBounds(-kUnbounded, kUnbounded);
    const KxVector3 misalignment = axisB.cross(axisA);
    rows[2].setAxis((axisA + axisB).getNormalized());

    // Relative rotation of the bodies in A's frame, taken in the hemisphere
    // w ≥ 0 so that the sign of its vector part along the axis is the sign of
    // the angle whichever sign the orientations carry.
    KxQuaternion r = quatMul(quatConjugate(bodyA.mOrientation), bodyB.mOrientation);
    if (r.w < 0.0f)
        r = KxQuaternion(-r.x, -r.y, -r.z, -r.w);
    float theta = rotationAngle(r.w);
    if (KxVector3(r.x, r.y, r.z).dot(localAxisA) < 0.0f)
        theta = -theta;

    const KxVector4& limits = record.mParam[LIMITS];
    const float friction = limits.y, lower = -limits.z, upper = limits.w;
    // Both limits active at once (lower ≥ upper): the lower limit's error wins.
    const bool lowerActive = theta <= lower;
    const bool upperActive = theta >= upper;
    rows[2].setBounds(lowerActive ? -kUnbounded : -friction, upperActive ? kUnbounded : friction);
    float limitError = 0.0f;
    if (lowerActive)
        limitError = std::max(0.0f, lower - theta - kLimitMargin);
    else if (upperActive)
        limitError = std::min(0.0f, upper - theta + kLimitMargin);

    const KxVector3 relative = bodyA.getAngularVelocity() - bodyB.getAngularVelocity();
    outPosErr = KxVector4(p.dot(misalignment), q.dot(misalignment), limitError, limitError);
    outVelTerm = KxVector4(p.dot(relative), q.dot(relative), rows[2].getAxis().dot(relative), 0.0f);
}

} // namespace nPhysics::Constraint
