#include "engine/physics/ball_joint.h"

#include "engine/physics/joint_record.h"
#include "engine/physics/physics_math.h"
#include "engine/physics/solver_body.h"

KX_DTI_DEFINE(nPhysics::Constraint::BallJoint, nPhysics::Constraint::Object, 0, 0)

namespace nPhysics::Constraint {

namespace {

enum Param { ANCHOR_A = 0, ANCHOR_B = 1, ARM_A = 2, ARM_B = 3, TARGET_VELOCITY = 7 };

// The local form of a world point in a body: (p − position) rotated back.
KxVector3 localPoint(const SolverBody& body, const KxVector3& p)
{
    return quatRotateInverse(body.mOrientation, p - body.getPosition());
}

} // namespace

BallJoint::BallJoint() : Object(KIND_BALL_JOINT) {}

void BallJoint::setup(const Desc& desc)
{
    if (!mpRecord)
        return;
    JointRecord& r = *mpRecord;
    writeSetupItem(r, desc.mpBodyA, desc.mpBodyB, 3, KIND_BALL_JOINT);
    r.mParam[ANCHOR_A] = KxVector4(localPoint(bodyPoseOf(desc.mpBodyA), desc.mAnchor), 0.0f);
    r.mParam[ANCHOR_B] =
        KxVector4(desc.mpBodyB ? localPoint(bodyPoseOf(desc.mpBodyB), desc.mAnchor) : desc.mAnchor, 0.0f);
    r.mParam[TARGET_VELOCITY] = KxVector4();
    r.mErrorReduction = desc.mErrorReduction;
    r.mSoftness = desc.mSoftness;
    mpBodyA = desc.mpBodyA;
    mpBodyB = desc.mpBodyB;
}

void BallJoint::setLocalAnchorA(const KxVector3& anchor)
{
    if (mpRecord)
        mpRecord->mParam[ANCHOR_A] = KxVector4(anchor, 0.0f);
}

void BallJoint::setLocalAnchorB(const KxVector3& anchor)
{
    if (mpRecord)
        mpRecord->mParam[ANCHOR_B] = KxVector4(anchor, 0.0f);
}

void BallJoint::setTargetVelocity(const KxVector3& velocity)
{
    if (mpRecord)
        mpRecord->mParam[TARGET_VELOCITY] = KxVector4(velocity, 0.0f);
}

void BallJoint::prepareRows(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB, KxVector4& outPosErr,
                            KxVector4& outVelTerm)
{
    const KxVector3 rA = quatRotate(bodyA.mOrientation, record.mParam[ANCHOR_A].getVector3());
    const KxVector3 rB = quatRotate(bodyB.mOrientation, record.mParam[ANCHOR_B].getVector3());
    record.mParam[ARM_A] = KxVector4(rA, 0.0f);
    record.mParam[ARM_B] = KxVector4(rB, 0.0f);

    const KxVector3 error = (bodyA.getPosition() + rA) - (bodyB.getPosition() + rB);
    const KxVector3 velocity = (bodyA.getLinearVelocity() + bodyA.getAngularVelocity().cross(rA)) -
                               (bodyB.getLinearVelocity() + bodyB.getAngularVelocity().cross(rB)) -
                               record.mParam[TARGET_VELOCITY].getVector3();
    outPosErr = KxVector4(error, 0.0f);
    outVelTerm = KxVector4(velocity, 0.0f);
    for (uint32_t i = 0; i < 3; ++i) {
        record.mRows[i].setAxis(KxVector3::AXES[i]);
        record.mRows[i].setBounds(-kUnbounded, kUnbounded);
    }
}

} // namespace nPhysics::Constraint
