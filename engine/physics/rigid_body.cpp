#include "engine/physics/rigid_body.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/math/collision/box_contact.h"
#include "engine/math/collision/capsule_contact.h"
#include "engine/math/collision/cylinder_contact.h"
#include "engine/math/collision/segment_sweep.h"
#include "engine/math/collision/sphere_plane_contact.h"
#include "engine/physics/command_ring.h"
#include "engine/physics/rigid_body_desc.h"
#include "engine/physics/shape_list.h"
#include "engine/physics/system.h"

KX_DTI_DEFINE(nPhysics::RigidBody, nPhysics::Base, 0, 0)

namespace nPhysics {

namespace {

// Speed limits a reset leaves: per second, taken per step.
constexpr float kDefaultLinearLimit = 27.777779f;
constexpr float kDefaultAngularLimit = 178.02359f;
constexpr float kDefaultStaticFriction = 2.0f;
constexpr float kDefaultKineticFriction = 1.6f;
// A segment shorter than this (squared) is its start point.
constexpr float kShortSegmentSq = 0.001f;

float stepsPerSecond()
{
    return System::mpInstance ? System::mpInstance->getStepsPerSecond() : static_cast<float>(kStepsPerSecond);
}

float stepTime()
{
    return 1.0f / stepsPerSecond();
}

KxVector4 perStep(const KxVector3& v, float dt)
{
    return KxVector4(v * dt, 0.0f);
}

KxVector4 perSecond(const KxVector4& v, float sps)
{
    return {v.x * sps, v.y * sps, v.z * sps, 0.0f};
}

void copyRows(StateRows& to, const SolverBody& from)
{
    to.mPosition = from.mPosition;
    to.mOrientation = from.mOrientation;
    to.mLinearVelocity = from.mLinearVelocity;
    to.mAngularVelocity = from.mAngularVelocity;
}

void copyRows(SolverBody& to, const StateRows& from)
{
    to.mPosition = from.mPosition;
    to.mOrientation = from.mOrientation;
    to.mLinearVelocity = from.mLinearVelocity;
    to.mAngularVelocity = from.mAngularVelocity;
}

// The box frame of a box shape: axes as rows, so p·Mᵀ gives local coordinates.
struct BoxFrame {
    KxVector3 centre;
    KxVector3 axes[3];
    KxVector3 extents;

    explicit BoxFrame(const Shape& s)
    {
        centre = s.mRows[0].getVector3();
        for (int k = 0; k < 3; ++k)
            axes[k] = s.mRows[k + 1].getVector3();
        extents = {s.mRows[1].w, s.mRows[2].w, s.mRows[3].w};
    }
    KxVector3 toLocal(const KxVector3& p) const
    {
        const KxVector3 d = p - centre;
        return {d.dot(axes[0]), d.dot(axes[1]), d.dot(axes[2])};
    }
    KxVector3 toWorldAxis(const KxVector3& v) const { return axes[0] * v.x + axes[1] * v.y + axes[2] * v.z; }
    KxAABB box() const { return {-extents, extents}; }
};

// Whether the box lo..hi, widened by a margin for the tests' tolerances,
// meets the body's merged world box; a body missing it cannot be hit.
bool meetsBounds(const ShapeList& world, const KxVector3& lo, const KxVector3& hi)
{
    constexpr float kMargin = 0.01f;
    const KxVector4& max = world.mBounds[0];
    const KxVector4& min = world.mBounds[1];
    return world.mCount > 0 && lo.x <= max.x + kMargin && lo.y <= max.y + kMargin && lo.z <= max.z + kMargin &&
           hi.x >= min.x - kMargin && hi.y >= min.y - kMargin && hi.z >= min.z - kMargin;
}

KxCapsule segmentOf(const Shape& s)
{
    return {s.mRows[0].getVector3(), s.mRows[1].getVector3(), s.mRows[2].x};
}

} // namespace

void RigidBody::bindSlots(uint32_t index)
{
    System& system = *System::mpInstance;
    mIndex = index;
    mpCurrent = system.getSolverBody(index);
    mpPrevious = &system.getPreviousState(index)->mPrevious;
    mpSpare = &system.getPreviousState(index)->mSpare;
    mpFront = system.getFrontState(index);
    mpShapeList = system.getShapeList(index);
    mpWorldShapeList = system.getWorldShapeList(index);
    mpForces = system.getForceSlots(index);
    mpParam = system.getBodyParam(index);
    mpFlags = system.getBodyFlags(index);
    mpFilter = system.getFilterRecord(index);
}

void RigidBody::reset()
{
    FilterRecord& filter = *mpFilter;
    filter = FilterRecord{};
    filter.mWords[0] = mIndex;
    filter.mWords[2] = filter.mWords[3] = filter.mWords[6] = filter.mWords[7] = 0xFFFFFFFF;

    mpCurrent->mPosition = KxVector4{};
    mpCurrent->mOrientation = KxQuaternion{};
    mpCurrent->mLinearVelocity = KxVector4{};
    mpCurrent->mAngularVelocity = KxVector4{};
    copyRows(*mpPrevious, *mpCurrent);
    copyRows(*mpFront, *mpCurrent);

    *mpFlags = BodyFlags{};

    const float dt = stepTime();
    BodyParam& p = *mpParam;
    p.mLinearDamping = p.mAngularDamping = 1.0f;
    p.mLinearSpeedLimit = kDefaultLinearLimit * dt;
    p.mAngularSpeedLimit = kDefaultAngularLimit * dt;
    p.mSleepCounter = 0;
    p.mStaticFriction = kDefaultStaticFriction;
    p.mKineticFriction = kDefaultKineticFriction;
    p.mRestitution = 0.0f;

    mpSleepListener = nullptr;
    mpListener = nullptr;
    mContactData = 0;
    mpContactBegin = mpContactPersist = mpContactEnd = nullptr;
    mHookData = 0;
    mpSleepHook = mpWakeHook = nullptr;
    mpUserPointer = nullptr;

    mMass = mRequestedMass = 0.0f;
    // Every owner runs setup at once; identity keeps an unset tensor harmless.
    std::memset(mInertia, 0, sizeof(mInertia));
    mInertia[0][0] = mInertia[1][1] = mInertia[2][2] = 1.0f;

    mpShapeList->mCount = 0;
    mpShapeList->mGroupMask = ShapeList::kDefaultGroupMask;
    mpShapeList->mFilterMask = ShapeList::kDefaultFilterMask;
}

void RigidBody::setup(const RigidBodyDesc& desc)
{
    mpFlags->mWorker = mpFlags->mPublished = desc.mFlags;

    BodyParam& p = *mpParam;
    for (int r = 0; r < 3; ++r)
        p.mInverseInertia[r] = desc.mInertia.mLocalInverse.getRow(r);
    p.mInverseMass = desc.mMass.mInverseMass;
    p.mLinearSpeedLimit = desc.mLinearSpeedLimit;
    p.mAngularSpeedLimit = desc.mAngularSpeedLimit;

    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            mInertia[r][c] = desc.mInertia.mLocal.m[r][c];
    mMass = mRequestedMass = desc.mMass.mMass;

    ShapeList& list = *mpShapeList;
    const ShapeList& from = desc.mShapeList;
    list.mCount = from.mCount;
    list.mFlags = from.mFlags;
    list.mGroupMask = from.mGroupMask;
    list.mFilterMask = from.mFilterMask;
    for (int r = 0; r < 3; ++r)
        list.mBounds[r] = from.mBounds[r];
    for (uint32_t i = 0; i < from.mCount && i < ShapeList::kCapacity; ++i)
        list.mShapes[i] = from.mShapes[i];

    const float dt = stepTime();
    StateRows& front = *mpFront;
    front.mPosition = KxVector4(desc.mPosition, 0.0f);
    front.mOrientation = desc.mOrientation;
    front.mLinearVelocity = perStep(desc.mLinearVelocity, dt);
    front.mAngularVelocity = perStep(desc.mAngularVelocity, dt);
    *mpPrevious = front;
    copyRows(*mpCurrent, front);

    const float sps = stepsPerSecond();
    p.mLinearDamping = dampingFactor(desc.mLinearDamping, sps);
    p.mAngularDamping = dampingFactor(desc.mAngularDamping, sps);
    p.mStaticFriction = desc.mStaticFriction;
    p.mKineticFriction = desc.mKineticFriction;
    p.mRestitution = desc.mRestitution;

    worldInverseInertia(desc.mOrientation, p.mInverseInertia, mpCurrent->mInverseInertia);
}

KxVector4& RigidBody::getPosition(KxVector4& out) const
{
    out = mpFront->mPosition;
    out.w = 0.0f;
    return out;
}

KxQuaternion& RigidBody::getQuat(KxQuaternion& out) const
{
    out = mpFront->mOrientation;
    return out;
}

KxVector4& RigidBody::getLinearVelocity(KxVector4& out) const
{
    out = perSecond(mpFront->mLinearVelocity, stepsPerSecond());
    return out;
}

KxVector4& RigidBody::getAngularVelocity(KxVector4& out) const
{
    out = perSecond(mpFront->mAngularVelocity, stepsPerSecond());
    return out;
}

KxVector4& RigidBody::getPointVelocity(KxVector4& out, const KxVector3& r) const
{
    const float sps = stepsPerSecond();
    const KxVector3 v = mpFront->mLinearVelocity.getVector3() * sps;
    const KxVector3 w = mpFront->mAngularVelocity.getVector3() * sps;
    out = KxVector4(v + w.cross(r), 0.0f);
    return out;
}

void RigidBody::postForce(uint32_t kind, const KxVector3& vector, float t, const KxVector3* point)
{
    if (mpFlags->mFront & BodyBit::kForceBlocked)
        return;
    System* system = System::mpInstance;
    if (!system)
        return;
    const float sps = system->getStepsPerSecond();
    const KxVector3 v = vector * (1.0f / sps);
    CommandBuilder command(kind, mIndex);
    command.putF32(v.x).putF32(v.y).putF32(v.z).putF32(t * sps);
    if (point)
        command.putF32(point->x).putF32(point->y).putF32(point->z);
    system->postCommand(command.data(), command.size());
}

void RigidBody::addForce(const KxVector3& force, float t)
{
    postForce(kForceCommand, force, t, nullptr);
}

void RigidBody::addTorque(const KxVector3& torque, float t)
{
    postForce(kTorqueCommand, torque, t, nullptr);
}

void RigidBody::addForceAtPos(const KxVector3& force, float t, const KxVector3& point)
{
    postForce(kForceAtPosCommand, force, t, &point);
}

void RigidBody::setState(const KxVector3& position, const KxQuaternion& orientation, const KxVector3& linearVelocity,
                         const KxVector3& angularVelocity)
{
    const float dt = stepTime();
    mpFront->mPosition = KxVector4(position, 0.0f);
    mpFront->mOrientation = orientation;
    mpFront->mLinearVelocity = perStep(linearVelocity, dt);
    mpFront->mAngularVelocity = perStep(angularVelocity, dt);
    if (System* system = System::mpInstance) {
        const CommandBuilder command(kSetStateCommand, mIndex);
        system->postCommand(command.data(), command.size());
    }
}

void RigidBody::disable()
{
    BodyFlags& f = *mpFlags;
    if ((f.mFront | f.mPublished) & BodyBit::kDisabled)
        return;
    f.mSet |= BodyBit::kDisabled;
    f.mClear &= ~BodyBit::kDisabled;
    f.mFront |= BodyBit::kDisabled;
    System::mpInstance->queueDisable(this);
}

void RigidBody::enable()
{
    BodyFlags& f = *mpFlags;
    if (!(f.mFront & BodyBit::kDisabled) || !(f.mPublished & BodyBit::kDisabled))
        return;
    f.mSet &= ~BodyBit::kDisabled;
    f.mClear |= BodyBit::kDisabled;
    f.mFront &= ~BodyBit::kDisabled;
    System::mpInstance->queueEnable(this);
}

void RigidBody::remove()
{
    const BodyFlags& f = *mpFlags;
    // The system removes enabled bodies only.
    if ((f.mFront & BodyBit::kDisabled) && (f.mPublished & BodyBit::kDisabled))
        enable();
    System::mpInstance->queueRemove(this);
}

void RigidBody::sleep()
{
    BodyFlags& f = *mpFlags;
    if ((f.mFront | f.mWorker) & BodyBit::kAsleep)
        return;
    mpCurrent->mLinearVelocity = mpCurrent->mAngularVelocity = KxVector4{};
    mpPrevious->mLinearVelocity = mpPrevious->mAngularVelocity = KxVector4{};
    f.mWorker |= BodyBit::kAsleep;
    if (mpSleepHook)
        mpSleepHook(mHookData);
    if (mpSleepListener)
        mpSleepListener->onSleep(*this);
}

void RigidBody::wakeUp()
{
    BodyFlags& f = *mpFlags;
    if ((f.mFront & BodyBit::kImmovable) || !(f.mFront & BodyBit::kAsleep))
        return;
    constexpr uint32_t kWake = BodyBit::kAsleep | BodyBit::kSleepCandidate;
    f.mSet &= ~kWake;
    f.mFront &= ~kWake;
    f.mClear |= kWake;
    mpParam->mSleepCounter = 0;
    if (mpWakeHook)
        mpWakeHook(mHookData);
    if (mpSleepListener)
        mpSleepListener->onWake(*this);
}

void RigidBody::wakeUpInStep()
{
    BodyFlags& f = *mpFlags;
    if ((f.mFront & BodyBit::kImmovable) || !(f.mWorker & BodyBit::kAsleep))
        return;
    f.mWorker &= ~(BodyBit::kAsleep | BodyBit::kSleepCandidate);
    mpParam->mSleepCounter = 0;
    if (mpWakeHook)
        mpWakeHook(mHookData);
    if (mpSleepListener)
        mpSleepListener->onWake(*this);
}

void RigidBody::applyMass()
{
    if (mpShapeList->mCount == 0 || mMass == 0.0f || mRequestedMass == 0.0f)
        return;
    const float k = mRequestedMass / mMass;
    for (auto& row : mInertia)
        for (float& e : row)
            e *= k;
    mMass = mRequestedMass;
    const float inverse = 1.0f / k;
    for (KxVector4& row : mpParam->mInverseInertia) {
        row.x *= inverse;
        row.y *= inverse;
        row.z *= inverse;
    }
}

float RigidBody::dampingFactor(float fraction, float stepsPerSecond)
{
    if (fraction > 0.99999988f)
        return 0.0f;
    if (fraction <= 1.1920929e-07f)
        return 1.0f;
    const float exponent = std::log10(1.0f - fraction) / stepsPerSecond;
    return static_cast<float>(std::pow(10.0, static_cast<double>(exponent)));
}

void RigidBody::setLinearDamping(float fraction)
{
    mpParam->mLinearDamping = dampingFactor(fraction, stepsPerSecond());
}

void RigidBody::setAngularDamping(float fraction)
{
    mpParam->mAngularDamping = dampingFactor(fraction, stepsPerSecond());
}

bool RigidBody::storeForce(const KxVector4& slot)
{
    for (KxVector4& s : mpForces->mLinear) {
        if (s.w == 0.0f) {
            s = slot;
            return true;
        }
    }
    return false;
}

bool RigidBody::storeTorque(const KxVector4& slot)
{
    for (KxVector4& s : mpForces->mAngular) {
        if (s.w == 0.0f) {
            s = slot;
            return true;
        }
    }
    return false;
}

void RigidBody::worldShapes(ShapeList& out) const
{
    ShapeList::toWorld(*mpShapeList, out, poseMatrix(*mpFront));
}

bool RigidBody::hitSegment(const KxLineSegment& segment, KxContactInfo* out) const
{
    ShapeList world;
    worldShapes(world);
    float best = FLT_MAX;
    float depth = 0.0f;
    bool hit = false;
    KxVector3 point, normal;
    const KxVector3 move = segment.p1 - segment.p0;
    const KxVector3 direction = move.getNormalized();
    const KxVector3 lo(std::min(segment.p0.x, segment.p1.x), std::min(segment.p0.y, segment.p1.y),
                       std::min(segment.p0.z, segment.p1.z));
    const KxVector3 hi(std::max(segment.p0.x, segment.p1.x), std::max(segment.p0.y, segment.p1.y),
                       std::max(segment.p0.z, segment.p1.z));
    const uint32_t count = meetsBounds(world, lo, hi) ? world.mCount : 0;

    for (uint32_t i = 0; i < count && i < ShapeList::kCapacity; ++i) {
        const Shape& s = world.mShapes[i];
        float t = FLT_MAX;
        KxContactInfo shapeInfo;
        bool found = false;
        switch (s.mType) {
            case Shape::TYPE_SPHERE: {
                const KxSphere sphere = Shape::getSphere(s);
                found = KxCollision::sweepSegmentSphere(segment, sphere, &t, nullptr, &shapeInfo);
                break;
            }
            case Shape::TYPE_CAPSULE:
                found = KxCollision::sweepSegmentCapsule(segment, segmentOf(s), &t, nullptr, &shapeInfo);
                break;
            case Shape::TYPE_CYLINDER: {
                const KxCapsule c = segmentOf(s);
                found = KxCollision::sweepSegmentCylinder(segment, {c.p0, c.p1, c.r}, &t, nullptr, &shapeInfo);
                break;
            }
            case Shape::TYPE_BOX: {
                const BoxFrame frame(s);
                if (move.lengthSq() > kShortSegmentSq) {
                    const KxLineSegment local{frame.toLocal(segment.p0), frame.toLocal(segment.p1)};
                    found = KxCollision::sweepSegmentAABB(local, frame.box(), &t, nullptr, &shapeInfo);
                    shapeInfo.normal = frame.toWorldAxis(shapeInfo.normal);
                } else if (KxCollision::contactAABBPoint(frame.box(), frame.toLocal(segment.p0), &shapeInfo) &&
                           best > 0.0f) {
                    best = 0.0f;
                    point = segment.p0;
                    normal = frame.toWorldAxis(shapeInfo.normal);
                    depth = shapeInfo.depth;
                    hit = true;
                }
                break;
            }
            default:
                break;
        }
        if (found && t < best) {
            best = t;
            point = segment.p0 + direction * t;
            normal = shapeInfo.normal;
            hit = true;
        }
    }
    if (out)
        out->set(point, normal, depth, best, hit);
    return hit;
}

bool RigidBody::hitSphere(const KxSphere& sphere, KxContactInfo* out) const
{
    ShapeList world;
    worldShapes(world);
    KxContactInfo best;
    best.set({}, {}, 0.0f, FLT_MAX, false);
    const KxVector3 reach(sphere.r, sphere.r, sphere.r);
    const uint32_t count = meetsBounds(world, sphere.getPos() - reach, sphere.getPos() + reach) ? world.mCount : 0;

    for (uint32_t i = 0; i < count && i < ShapeList::kCapacity; ++i) {
        const Shape& s = world.mShapes[i];
        KxContactInfo info;
        info.depth = FLT_MAX;
        bool found = false;
        switch (s.mType) {
            case Shape::TYPE_SPHERE:
                found = KxCollision::contactSphereSphere(Shape::getSphere(s), sphere, &info, nullptr);
                break;
            case Shape::TYPE_CAPSULE:
                found = KxCollision::contactCapsuleSphere(segmentOf(s), sphere, &info, nullptr);
                break;
            case Shape::TYPE_CYLINDER: {
                const KxCapsule c = segmentOf(s);
                found = KxCollision::contactCylinderSphere({c.p0, c.p1, c.r}, sphere, &info, nullptr);
                break;
            }
            case Shape::TYPE_BOX: {
                const BoxFrame frame(s);
                const KxVector3 centre = frame.toLocal(sphere.getPos());
                const KxSphere local{centre.x, centre.y, centre.z, sphere.r};
                found = KxCollision::contactSphereAABB(local, frame.box(), nullptr, &info);
                info.point = frame.toWorldAxis(info.point) + frame.centre;
                info.normal = frame.toWorldAxis(info.normal);
                break;
            }
            default:
                break;
        }
        // Only penetrating contacts count; the deepest wins.
        if (found && info.depth < best.depth)
            best = info;
    }
    if (out)
        *out = best;
    return best.hit;
}

KxMatrix44 poseMatrix(const StateRows& state)
{
    KxMatrix44 m;
    m.setQuaternion(state.mOrientation);
    m.setRow(3, KxVector4(state.mPosition.getVector3(), 1.0f));
    return m;
}

void worldInverseInertia(const KxQuaternion& orientation, const KxVector4 (&body)[3], KxVector4 (&out)[3])
{
    auto lane = [](const KxVector4& v, int j) { return j == 0 ? v.x : (j == 1 ? v.y : v.z); };
    KxMatrix44 rotation;
    rotation.setQuaternion(orientation);
    for (int r = 0; r < 3; ++r) {
        float row[3] = {};
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    row[c] += rotation.m[i][r] * lane(body[i], j) * rotation.m[j][c];
        }
        out[r] = {row[0], row[1], row[2], 0.0f};
    }
}

} // namespace nPhysics
