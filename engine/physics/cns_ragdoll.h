#pragma once
#include <cstdint>

#include "engine/math/matrix44.h"
#include "engine/model/constraint.h"

class cResource;
class uRagdoll;

// The joint constraint of a ragdoll body: while the ragdoll simulates it
// writes the body's world pose into the model joint it is attached to,
// blended with the animated pose by the blend weight and keeping the
// joint's scale. Made by the ragdoll, which sets the ragdoll, the body
// number and the resource it releases on destruction.
class uCnsRagdoll : public uConstraint {
    KX_DTI_DECLARE(uCnsRagdoll)

public:
    uCnsRagdoll();
    ~uCnsRagdoll() override;

    // uConstraint's, then "Joint" and "mMat".
    void registerProperties(KxPropertyList* list) override;
    void update(uModel::Joint& joint, uModel& model) override;

    // Refused (false, nothing changes) above 255 or for a number the model
    // maps to no joint; else moves to joint n and returns the attach result.
    bool setJoint(int32_t n);
    int32_t getJointNo() const { return mJoint; }
    // Leaves the current joint.
    void detachJoint();
    // Leaves the joint and attaches to the stored number again.
    void reattach();

    // Held with one reference, released on destruction.
    cResource* mpResource = nullptr;
    uRagdoll* mpRagdoll = nullptr;
    int32_t mBodyNo = 0;
    // The body's world matrix as read by the last update.
    KxMatrix44 mMat = KxMatrix44::IDENTITY;
    uint8_t mFlag = 0;

private:
    int32_t mJoint = 0;
};
