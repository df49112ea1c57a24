#include "engine/physics/integrate.h"

#include <cmath>

#include "engine/physics/physics_math.h"

namespace nPhysics {

namespace {

// Damps, slows below the low-speed threshold and limits one velocity; returns
// its squared length before the limit.
float dampVelocity(KxVector4& velocity, float damping, float lowThreshold, float lowFactor, float maxSpeed)
{
    KxVector3 v = velocity.getVector3() * damping;
    float s = v.lengthSq();
    if (s < lowThreshold) {
        v *= lowFactor;
        s = v.lengthSq();
    }
    if (maxSpeed * maxSpeed < s) {
        v *= maxSpeed * refineReciprocalSqrt(reciprocalSqrt(s), s);
    }
    velocity = KxVector4(v, velocity.w);
    return s;
}

void endCandidacy(BodyMotionParam& motion, uint32_t& flags)
{
    flags &= ~(BodyFlag::kSleepCandidate | BodyFlag::kSleepCandidateExtra);
    motion.setSleepCounter(0);
}

} // namespace

void dampAndCheckSleep(SolverBody& body, BodyMotionParam& motion, uint32_t& flags, const IntegrateParam& param)
{
    if (flags & BodyFlag::kNoDamping) {
        endCandidacy(motion, flags);
        return;
    }
    const KxVector4& limits = motion.mLimits;
    const KxVector4& low = param.mLowSpeed;
    const float s = dampVelocity(body.mLinearVelocity, limits.z, low.y, low.x, limits.x);
    const float a = dampVelocity(body.mAngularVelocity, limits.w, low.w, low.z, limits.y);

    const KxVector4& sleep = param.mSleep;
    const bool slow = s < sleep.x && a < sleep.y;
    if (!slow || !(flags & BodyFlag::kSleepAllowed)) {
        endCandidacy(motion, flags);
        return;
    }
    if (!(flags & BodyFlag::kSleepCandidate)) {
        motion.mReferencePosition = KxVector4(body.getPosition(), 0.0f);
        motion.setSleepCounter(0);
        motion.mReferenceOrientation = body.mOrientation;
        flags |= BodyFlag::kSleepCandidate;
        return;
    }
    const float drift = (body.getPosition() - motion.mReferencePosition.getVector3()).lengthSq();
    const KxQuaternion& q = body.mOrientation;
    const KxQuaternion& r = motion.mReferenceOrientation;
    const float cosine = std::fabs(q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w);
    if (drift < sleep.z && cosine > sleep.w) {
        motion.setSleepCounter(motion.getSleepCounter() + 1);
        return;
    }
    endCandidacy(motion, flags);
}

void integrateBody(SolverBody& body, const VelocityDelta& delta, BodyMotionParam& motion, uint32_t& flags,
                   const IntegrateParam& param)
{
    if (flags & BodyFlag::kNotIntegrated) {
        return;
    }
    if (body.getLevel() == SolverBody::kNeverSleepLevel) {
        flags &= ~BodyFlag::kSleepAllowed;
    } else {
        flags |= BodyFlag::kSleepAllowed;
    }
    body.mLinearVelocity = KxVector4(body.getLinearVelocity() + delta.mLinear.getVector3(), body.mLinearVelocity.w);
    body.mAngularVelocity = KxVector4(body.getAngularVelocity() + delta.mAngular.getVector3(), body.mAngularVelocity.w);
    dampAndCheckSleep(body, motion, flags, param);
    body.mPosition = KxVector4(body.getPosition() + body.getLinearVelocity(), body.mPosition.w);

    const KxVector3 halfOmega = body.getAngularVelocity() * 0.5f;
    const KxQuaternion spin = quatMul({halfOmega.x, halfOmega.y, halfOmega.z, 0.0f}, body.mOrientation);
    const KxQuaternion& q = body.mOrientation;
    const KxQuaternion sum{q.x + spin.x, q.y + spin.y, q.z + spin.z, q.w + spin.w};
    const float lengthSq = quatLengthSq(sum);
    const float inv = refineReciprocalSqrt(reciprocalSqrt(lengthSq), lengthSq);
    body.mOrientation = {sum.x * inv, sum.y * inv, sum.z * inv, sum.w * inv};
}

} // namespace nPhysics
