#pragma once

#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/math/collision/contact_info.h"
#include "engine/math/primitives.h"

// Portal-refinement (MPR) solver for a moving axis-aligned box against a
// box, capsule, oriented box or sphere: finds the fraction of the motion at
// which the two first touch. The object only carries the search's tolerance
// and iteration limit; the box moving tests build one on the stack per call.
class KxCollisionMpr : public KxObject {
    KX_DTI_DECLARE(KxCollisionMpr)

public:
    static constexpr float kDefaultTolerance = 0.001f;
    static constexpr uint32_t kDefaultMaxIterations = 64;

    KxCollisionMpr() = default;
    KxCollisionMpr(float tolerance, uint32_t maxIterations) : mTolerance(tolerance), mMaxIterations(maxIterations) {}

    float getTolerance() const { return mTolerance; }
    uint32_t getMaxIterations() const { return mMaxIterations; }

    // Box A moving by moveA against B moving by moveB, over the whole motion
    // (time 0 to 1). True when they come into contact at a fraction t ≤ 1;
    // each record (null skips it) then gets the contact point on its shape
    // at time t, the unit normal towards the other shape, distance 0, t as
    // second value and the hit flag. Shapes that overlap at the start report
    // t = 0. False (records untouched) when they move apart, when the contact
    // lies beyond the motion, or when the iteration limit is 0. Running out of
    // passes reports a hit at the time reached.
    bool castAABBAABB(const KxAABB& a, const KxAABB& b, const KxVector3& moveA, const KxVector3& moveB,
                      KxContactInfo* infoA, KxContactInfo* infoB) const;
    bool castAABBCapsule(const KxAABB& a, const KxCapsule& b, const KxVector3& moveA, const KxVector3& moveB,
                         KxContactInfo* infoA, KxContactInfo* infoB) const;
    // An oriented box with a singular frame takes its support directions
    // through the identity.
    bool castAABBOBB(const KxAABB& a, const KxOBB& b, const KxVector3& moveA, const KxVector3& moveB,
                     KxContactInfo* infoA, KxContactInfo* infoB) const;
    bool castAABBSphere(const KxAABB& a, const KxSphere& b, const KxVector3& moveA, const KxVector3& moveB,
                        KxContactInfo* infoA, KxContactInfo* infoB) const;

    // The shape layer's name for the casts.
    bool sweep(const KxAABB& a, const KxAABB& b, const KxVector3& moveA, const KxVector3& moveB, KxContactInfo* infoA,
               KxContactInfo* infoB) const
    {
        return castAABBAABB(a, b, moveA, moveB, infoA, infoB);
    }
    bool sweep(const KxAABB& a, const KxCapsule& b, const KxVector3& moveA, const KxVector3& moveB,
               KxContactInfo* infoA, KxContactInfo* infoB) const
    {
        return castAABBCapsule(a, b, moveA, moveB, infoA, infoB);
    }
    bool sweep(const KxAABB& a, const KxOBB& b, const KxVector3& moveA, const KxVector3& moveB, KxContactInfo* infoA,
               KxContactInfo* infoB) const
    {
        return castAABBOBB(a, b, moveA, moveB, infoA, infoB);
    }
    bool sweep(const KxAABB& a, const KxSphere& b, const KxVector3& moveA, const KxVector3& moveB, KxContactInfo* infoA,
               KxContactInfo* infoB) const
    {
        return castAABBSphere(a, b, moveA, moveB, infoA, infoB);
    }

private:
    float mTolerance = kDefaultTolerance;
    uint32_t mMaxIterations = kDefaultMaxIterations;
};
