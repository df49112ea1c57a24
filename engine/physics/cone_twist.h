#pragma once

#include "engine/physics/ball_joint.h"

namespace nPhysics::Constraint {

// A ball joint whose angular record limits how far frame B swings away from
// frame A's Z axis (a cone) and twists about it, with joint friction inside
// the limits. Angular record parameters: P0 frame A (in A), P1 frame B (in
// B, or in the world without B), P2 (swing span, friction, −twist lower,
// twist upper), P7 target relative angular velocity. Row 0 keeps its axis
// from the last step while there is no swing.
class ConeTwist : public BallJoint {
    KX_DTI_DECLARE(ConeTwist)

public:
    struct Desc : BallJoint::Desc {
        KxQuaternion mFrameA;
        KxQuaternion mFrameB;
        float mSwingSpan = 0.0f;
        float mTwistLower = 0.0f;
        float mTwistUpper = 0.0f;
        float mFriction = 0.0f;
    };

    ConeTwist();

    void setup(const Desc& desc);
    void setTargetVelocities(const KxVector3& linear, const KxVector3& angular);
    void setFrameB(const KxQuaternion& frame);

    static void prepareRows(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB, KxVector4& outPosErr,
                            KxVector4& outVelTerm);
};

} // namespace nPhysics::Constraint
