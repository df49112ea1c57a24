#pragma once

#include "engine/physics/constraint.h"

namespace nPhysics::Constraint {

// Pulls the relative orientation of two joint frames towards a target with
// a bounded strength per row, ignoring errors inside a 3-degree dead zone.
// Record parameters: P0 frame A, P1 frame B, P2 target orientation of frame
// B relative to frame A (in A's frame), P3 (swing, perpendicular, twist
// strength), P7 target relative angular velocity. Rows 0 and 1 keep their
// axes from the last step while the error has no swing.
class Muscle : public Object {
    KX_DTI_DECLARE(Muscle)

public:
    struct Desc {
        RigidBody* mpBodyA = nullptr;
        RigidBody* mpBodyB = nullptr;
        float mErrorReduction = 0.0f;
        float mSoftness = 0.0f;
        KxQuaternion mFrameA;
        KxQuaternion mFrameB;
        float mSwingStrength = 0.0f;
        float mTwistStrength = 0.0f;
        float mPerpendicularStrength = 0.0f;
    };

    Muscle();

    // Leaves the object's body pointers null.
    void setup(const Desc& desc);
    void setTargetOrientation(const KxQuaternion& target);
    // Target relative angular velocity.
    void setTargetVelocity(const KxVector3& velocity);

    static void prepareRows(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB, KxVector4& outPosErr,
                            KxVector4& outVelTerm);
};

} // namespace nPhysics::Constraint
