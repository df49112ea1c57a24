#include "engine/physics/step_jobs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/physics/integrate.h"
#include "engine/physics/physics_math.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/solver_dispatch.h"
#include "engine/physics/system.h"

namespace nPhysics {

namespace {

// Worker flags.
constexpr uint32_t kAsleep = 0x10;
constexpr uint32_t kOutside = 0x20;
constexpr uint32_t kNoGravity = 0x80;
constexpr uint32_t kImmovable = 0x8000 | 0x10000;
constexpr uint32_t kSwept = 0x4000000;
constexpr uint32_t kStayedSlow = 0x1000000;
// A body the solver treats as fixed.
constexpr uint32_t kSolverBlocked = 0x81C010;

struct Range {
    uint32_t begin;
    uint32_t end;
};

Range jobRange(uint32_t job, uint32_t share, uint32_t count)
{
    const uint64_t begin = std::min<uint64_t>(uint64_t{job} * share, count);
    return {static_cast<uint32_t>(begin), static_cast<uint32_t>(std::min<uint64_t>(begin + share, count))};
}

StateRows rowsOf(const SolverBody& body)
{
    return {body.mPosition, body.mOrientation, body.mLinearVelocity, body.mAngularVelocity};
}

KxVector3 rotateByRows(const KxVector4 (&rows)[3], const KxVector3& v)
{
    return {rows[0].getVector3().dot(v), rows[1].getVector3().dot(v), rows[2].getVector3().dot(v)};
}

// The sum of a body's force slots: a slot above one step adds its vector and
// counts down, a slot in (0, 1] adds its share and ends, a slot at or below
// 0 adds its vector once and ends.
KxVector3 drainForces(KxVector4 (&slots)[ForceSlots::kSlotCount])
{
    KxVector3 sum;
    for (KxVector4& slot : slots) {
        const KxVector3 v = slot.getVector3();
        if (slot.w > 1.0f) {
            sum += v;
            slot.w -= 1.0f;
        } else if (slot.w > 0.0f) {
            sum += v * slot.w;
            slot = KxVector4{};
        } else {
            sum += v;
            slot = KxVector4{};
        }
    }
    return sum;
}

// The merged bounds widened by the margin, written to the world list and the box.
void writeBox(ShapeList& world, float margin, uint32_t slot, uint32_t flags, FloatBox& box)
{
    const KxVector4 grow(margin, margin, margin, 0.0f);
    world.mBounds[0] = world.mBounds[0] + grow;
    world.mBounds[1] = world.mBounds[1] - grow;
    box = {world.mBounds[0].getVector3(), slot, world.mBounds[1].getVector3(), flags};
}

// sin x by its Taylor series through x^23.
float sineSeries(float x)
{
    const float x2 = x * x;
    float term = x;
    float sum = x;
    for (int n = 3; n <= 23; n += 2) {
        term = -term * x2 / static_cast<float>((n - 1) * n);
        sum += term;
    }
    return sum;
}

} // namespace

void jobPredict(System& system, uint32_t job)
{
    const System::Settings& settings = system.mSettings;
    const Range r = jobRange(job, system.mStep.mShare, system.mActiveBodyCount);
    const uint32_t* active = system.mBodyPool.getDense();
    static_assert(std::is_trivially_copyable_v<ShapeList>);
    for (uint32_t i = r.begin; i < r.end; ++i) {
        const uint32_t slot = active[i];
        SolverBody& body = system.mpCurrent[slot];
        PreviousState& previous = system.mpPrevious[slot];
        ShapeList& world = system.mpWorldShapeLists[slot];
        BodyFlags& f = system.mpFlags[slot];
        const BodyParam& p = system.mpParams[slot];
        std::memset(static_cast<void*>(&world), 0, sizeof(world));
        f.mWorker &= ~kOutside;
        const uint32_t flags = f.mWorker;
        previous.mPrevious = rowsOf(body);
        body.mMaterial = {1.0f + p.mRestitution, p.mStaticFriction, p.mKineticFriction, p.mInverseMass};

        if (flags & (kImmovable | kAsleep)) {
            ShapeList::toWorld(system.mpShapeLists[slot], world, poseMatrix(previous.mPrevious));
            world.mFlags = flags;
            world.mBounds[2] = KxVector4(body.getLinearVelocity(), 0.0f);
            previous.mSpare = previous.mPrevious;
            writeBox(world, settings.mBoxMargin, slot, flags, system.mStep.mpBoxes[i]);
            continue;
        }

        KxVector3 v = body.getLinearVelocity();
        if (!(flags & kNoGravity)) {
            v += settings.mGravityPerStep.getVector3();
        }
        worldInverseInertia(body.mOrientation, p.mInverseInertia, body.mInverseInertia);
        ForceSlots& forces = system.mpForces[slot];
        const KxVector3 force = drainForces(forces.mLinear);
        const KxVector3 torque = drainForces(forces.mAngular);
        v += force * p.mInverseMass;
        const KxVector3 w = body.getAngularVelocity() + rotateByRows(body.mInverseInertia, torque);
        body.mLinearVelocity = KxVector4(v, body.mLinearVelocity.w);
        body.mAngularVelocity = KxVector4(w, body.mAngularVelocity.w);

        const KxQuaternion& q = body.mOrientation;
        const KxQuaternion spin = quatMul({w.x * 0.5f, w.y * 0.5f, w.z * 0.5f, 0.0f}, q);
        const KxQuaternion sum{q.x + spin.x, q.y + spin.y, q.z + spin.z, q.w + spin.w};
        const float lengthSq = quatLengthSq(sum);
        const float inv = refineReciprocalSqrt(reciprocalSqrt(lengthSq), lengthSq);
        StateRows& predicted = previous.mSpare;
        predicted.mPosition = KxVector4(body.getPosition() + v, body.mPosition.w);
        predicted.mOrientation = {sum.x * inv, sum.y * inv, sum.z * inv, sum.w * inv};
        predicted.mLinearVelocity = body.mLinearVelocity;
        predicted.mAngularVelocity = body.mAngularVelocity;

        ShapeList::toWorld(system.mpShapeLists[slot], world, poseMatrix(predicted));
        world.mFlags = flags;
        world.mBounds[2] = KxVector4(v, 0.0f);
        if (flags & kSwept) {
            const KxVector4 ahead(std::max(v.x, 0.0f), std::max(v.y, 0.0f), std::max(v.z, 0.0f), 0.0f);
            const KxVector4 behind(std::min(v.x, 0.0f), std::min(v.y, 0.0f), std::min(v.z, 0.0f), 0.0f);
            world.mBounds[1] = world.mBounds[1] - ahead;
            world.mBounds[0] = world.mBounds[0] - behind;
        }
        writeBox(world, settings.mBoxMargin, slot, flags, system.mStep.mpBoxes[i]);
    }
}

void jobBuildBatches(System& system, uint32_t)
{
    const System::StepInput& step = system.mStep;
    BatchInput in;
    in.mpPairs = step.mpPairs;
    in.mPairCount = step.mPairCount;
    in.mpJoints = system.mpJointItems;
    in.mJointCount = system.mActiveConstraintCount;
    in.mpStaticBodies = step.mpStaticBodies;
    in.mStaticBodyCount = step.mStaticBodyCount;
    in.mBodyCount = system.mBodyCapacity;
    in.mSlotCount = system.mSlotCount;
    in.mManifoldCount = system.mParam.mPairCapacity;
    // The batches, and so the solver's order, are the same whatever the
    // number of physics threads: the limits count the most threads there are.
    in.mWorkerCount = System::kMaxThreads;
    in.mLeastLimit = system.mSettings.mBatchSettings[0];
    BatchOutput out{system.mpContactLists[1], system.mpContactCounts[1], system.mpLevels,
                    system.mpBatchContacts,   system.mpBatchJoints,      &system.mBatchTable};
    out.mContactRoom = system.mBatchContactRoom;
    out.mJointRoom = system.mBatchJointRoom;
    BatchBuilder(in, out, system.mpBatchScratch).build();
}

void jobSolve(System& system, uint32_t worker)
{
    SolverJob& job = system.mSolverJobs[worker];
    StepBarrier& barrier = system.mBarrier;
    for (uint32_t i = 0; i < job.mBodyCount; ++i) {
        const uint32_t slot = job.mpBodyList[i];
        SolverBody& body = job.mpBodies[slot];
        const uint32_t flags = job.mpFlags[slot].mWorker;
        body.setLevel(job.mpLevels[slot]);
        body.setSolverFlags(flags & kSolverBlocked ? 1u : flags);
    }
    barrier.wait();

    const BatchTable& table = *job.mpBatches;
    const uint32_t sets = std::min(table.mSetCount, job.mSetLimit);
    auto eachSet = [&](auto&& run) {
        uint32_t contact = 0;
        uint32_t joint = 0;
        for (uint32_t s = 0; s < sets; ++s) {
            for (uint32_t j = 0; j < table.mBatchCounts[s]; ++j) {
                const uint32_t contacts = table.mContactCounts[s][j];
                const uint32_t joints = table.mJointCounts[s][j];
                if (j % job.mWorkerCount == job.mWorker) {
                    run(job.mpContacts + contact, contacts, job.mpJoints + joint, joints);
                }
                contact += contacts;
                joint += joints;
            }
            barrier.wait();
        }
    };
    eachSet([&](const SolverItem* c, uint32_t nc, const SolverItem* j, uint32_t nj) {
        prepareContacts(c, nc, job);
        prepareJoints(j, nj, job);
    });
    for (int32_t it = 0; it < job.mParam.mIterations; ++it) {
        eachSet([&](const SolverItem* c, uint32_t nc, const SolverItem* j, uint32_t nj) {
            solveContacts(c, nc, job);
            solveJoints(j, nj, job);
        });
    }
}

void jobIntegrate(System& system, uint32_t job)
{
    uint32_t* awake = system.mAwakeMarks[job];
    std::fill_n(awake, IslandTable::kCount, 0u);
    const System::StepInput& step = system.mStep;
    const IntegrateParam& param = system.mSolverJobs[job].mIntegrate;
    const Range r = jobRange(job, step.mShare, step.mInWorldCount);
    for (uint32_t i = r.begin; i < r.end; ++i) {
        const uint32_t slot = step.mpInWorld[i];
        BodyParam& p = system.mpParams[slot];
        BodyMotionParam motion;
        motion.mLimits = {p.mLinearSpeedLimit, p.mAngularSpeedLimit, p.mLinearDamping, p.mAngularDamping};
        motion.mReferencePosition = p.mReferencePosition;
        motion.setSleepCounter(static_cast<int32_t>(p.mSleepCounter));
        motion.mReferenceOrientation = p.mReferenceOrientation;
        uint32_t& flags = system.mpFlags[slot].mWorker;
        integrateBody(system.mpCurrent[slot], system.mpDeltas[slot], motion, flags, param);
        p.mReferencePosition = KxVector4(motion.mReferencePosition.getVector3(), 0.0f);
        p.mSleepCounter = static_cast<uint32_t>(motion.getSleepCounter());
        p.mReferenceOrientation = motion.mReferenceOrientation;
        if (!(flags & kStayedSlow)) {
            awake[system.mpIslandNumbers[slot] & IslandTable::kNone] = 1;
        }
    }
}

KxQuaternion interpolateOrientation(const KxQuaternion& q0, const KxQuaternion& q1, float alpha)
{
    float c = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    float sign = 1.0f;
    if (c < 0.0f) {
        c = -c;
        sign = -1.0f;
    }
    if (!(c < 0.9999999f)) {
        return q1;
    }
    const float c2 = c * c;
    const float p = c2 * (-0.0580637f * c2 + 0.616573f * c - 1.36927f) + (-0.41862f * c2 + 4.29697f * c - 4.48179f);
    const float q = c2 * (0.224801f * c2 - 1.18943f * c + 1.41811f) + (2.17337f * c2 - 6.53785f * c + 5.48179f);
    const float gap = 1.0000001f - c;
    const float theta = 1.5707964f - refineReciprocalSqrt(reciprocalSqrt(gap), gap) * p * (c - c2) - q * c;
    const float s = sineSeries(theta);
    const float inv = refineReciprocal(reciprocal(s), s);
    const float w0 = sign * sineSeries((1.0f - alpha) * theta) * inv;
    const float w1 = sineSeries(alpha * theta) * inv;
    return {q0.x * w0 + q1.x * w1, q0.y * w0 + q1.y * w1, q0.z * w0 + q1.z * w1, q0.w * w0 + q1.w * w1};
}

void jobPublish(System& system, uint32_t job)
{
    uint8_t* marks = system.mWakeMarks[job];
    std::fill_n(marks, IslandTable::kCount, uint8_t{0});
    const float alpha = system.mInterpolation;
    const Range r = jobRange(job, system.mStep.mShare, system.mActiveBodyCount);
    const uint32_t* active = system.mBodyPool.getDense();
    for (uint32_t i = r.begin; i < r.end; ++i) {
        const uint32_t slot = active[i];
        const StateRows& from = system.mpPrevious[slot].mPrevious;
        const SolverBody& to = system.mpCurrent[slot];
        StateRows& front = system.mpFront[slot];
        // The worker keeps words of its own in the fourth lanes.
        auto lerp = [alpha](const KxVector4& a, const KxVector4& b) {
            return KxVector4(a.getVector3() + (b.getVector3() - a.getVector3()) * alpha, 0.0f);
        };
        front.mPosition = lerp(from.mPosition, to.mPosition);
        front.mOrientation = interpolateOrientation(from.mOrientation, to.mOrientation, alpha);
        front.mLinearVelocity = lerp(from.mLinearVelocity, to.mLinearVelocity);
        front.mAngularVelocity = lerp(from.mAngularVelocity, to.mAngularVelocity);
        BodyFlags& f = system.mpFlags[slot];
        if (f.mClear & kAsleep) {
            marks[system.mpIslandNumbers[slot] & IslandTable::kNone] = 1;
        }
        f.apply();
    }
}

} // namespace nPhysics
