#pragma once

#include "engine/physics/constraint.h"

namespace nPhysics {

struct JointRecord;

namespace Constraint {

// Pins a point of body A to a point of body B, or to a fixed world point,
// with three linear rows along the world axes. Record parameters: P0 anchor
// in A, P1 anchor in B (world anchor without B), P2 rA and P3 rB written by
// the row function, P7 target relative linear velocity.
class BallJoint : public Object {
    KX_DTI_DECLARE(BallJoint)

public:
    struct Desc {
        KxVector3 mAnchor; // world position
        RigidBody* mpBodyA = nullptr;
        RigidBody* mpBodyB = nullptr; // null: tied to the world
        float mErrorReduction = 0.0f;
        float mSoftness = 0.0f;
    };

    BallJoint();

    // Fills the record from the description (anchors in the bodies' frames
    // at their current poses) and enables it.
    void setup(const Desc& desc);
    void setLocalAnchorA(const KxVector3& anchor);
    void setLocalAnchorB(const KxVector3& anchor);
    void setTargetVelocity(const KxVector3& velocity);

    static void prepareRows(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB, KxVector4& outPosErr,
                            KxVector4& outVelTerm);

    // The angular record of the kinds that extend the ball joint.
    JointRecord* getAngularRecord() const { return mpAngularRecord; }

protected:
    // For the kinds that extend the ball joint with an angular record.
    explicit BallJoint(int32_t kind) : Object(kind) {}
};

} // namespace Constraint
} // namespace nPhysics
