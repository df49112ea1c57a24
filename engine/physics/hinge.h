#pragma once

#include "engine/physics/ball_joint.h"

namespace nPhysics::Constraint {

// A ball joint whose angular record keeps the hinge axes of the two bodies
// aligned and limits the rotation about them to an angle range, with joint
// friction inside it. Angular record parameters: P0 hinge axis in A, P1
// hinge axis in B (the world axis without B), P2 (0, friction, −lower
// limit, upper limit).
class Hinge : public BallJoint {
    KX_DTI_DECLARE(Hinge)

public:
    struct Desc {
        KxVector3 mAnchor; // world position
        KxVector3 mAxis;   // world direction
        RigidBody* mpBodyA = nullptr;
        RigidBody* mpBodyB = nullptr;
        float mErrorReduction = 0.0f;
        float mSoftness = 0.0f;
        float mLowerLimit = 0.0f;
        float mUpperLimit = 0.0f;
        float mFriction = 0.0f;
    };

    Hinge();

    void setup(const Desc& desc);

    static void prepareRows(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB, KxVector4& outPosErr,
                            KxVector4& outVelTerm);
};

} // namespace nPhysics::Constraint
