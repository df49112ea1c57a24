#pragma once

#include <cstdint>

#include "engine/math/collision/contact_info.h"
#include "engine/math/matrix44.h"
#include "engine/math/primitives.h"
#include "engine/physics/base.h"
#include "engine/physics/body_records.h"

namespace nPhysics {

struct ContactEvent;
struct RigidBodyDesc;
struct ShapeList;
struct SolverBody;

// Handle of one simulated body. Its data lives in the physics system's
// per-slot arrays; the handle holds its slot index and a pointer to each of
// its records. Game code reads the front state and front flags and changes
// the body only through commands, the flag requests and the system's
// per-thread queues; the physics side owns the rest. Owned by the physics
// system, one per slot.
class RigidBody : public Base {
    KX_DTI_DECLARE(RigidBody)

public:
    // Told when a contact of the body begins, persists and ends; the
    // physics threads call it, several at once.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void onContactBegin(const ContactEvent&) {}
        virtual void onContactPersist(const ContactEvent&) {}
        virtual void onContactEnd(const ContactEvent&) {}
    };
    // Told after the body was put to sleep or woken.
    class SleepListener {
    public:
        virtual ~SleepListener() = default;
        virtual void onSleep(RigidBody& body) = 0;
        virtual void onWake(RigidBody& body) = 0;
    };

    using ContactCallback = void (*)(uintptr_t contactData, const ContactEvent& event);
    using Hook = void (*)(uintptr_t hookData);

    // The lists a handle is linked into: the system's body list and its
    // enable, disable and removal queues.
    enum Link : uint32_t { LINK_BODIES, LINK_ENABLE, LINK_DISABLE, LINK_REMOVAL, LINK_COUNT };

    // Command kinds the handle posts.
    static constexpr uint32_t kSetStateCommand = 7;
    static constexpr uint32_t kForceCommand = 8;
    static constexpr uint32_t kTorqueCommand = 9;
    static constexpr uint32_t kForceAtPosCommand = 10;

    RigidBody() = default;
    // A handle standing for slot index without records (constraint tests).
    explicit RigidBody(uint32_t index) : mIndex(index) {}

    // Points every record at slot index of the physics system's arrays.
    void bindSlots(uint32_t index);
    // The defaults of a slot just handed out.
    void reset();
    // Copies a construction record into the slot (under the slot lock).
    void setup(const RigidBodyDesc& desc);

    // ---- Game side: the front state ----
    KxVector4& getPosition(KxVector4& out) const;
    KxQuaternion& getQuat(KxQuaternion& out) const;
    // Per second.
    KxVector4& getLinearVelocity(KxVector4& out) const;
    KxVector4& getAngularVelocity(KxVector4& out) const;
    // v + ω × r per second, r an offset from the position in world axes.
    KxVector4& getPointVelocity(KxVector4& out, const KxVector3& r) const;
    // Forces for t seconds (t ≤ 0: one step); dropped for a body asleep,
    // disabled or immovable.
    void addForce(const KxVector3& force, float t);
    void addTorque(const KxVector3& torque, float t);
    void addForceAtPos(const KxVector3& force, float t, const KxVector3& point);
    // Writes the front state (velocities per second) and posts it to the worker.
    void setState(const KxVector3& position, const KxQuaternion& orientation, const KxVector3& linearVelocity,
                  const KxVector3& angularVelocity);
    void disable();
    void enable();
    void remove();
    void wakeUp();
    // Scales the inertia by requested ÷ current mass and takes the requested mass.
    void applyMass();
    // Fractions of the speed lost per second, 0 to 1.
    void setLinearDamping(float fraction);
    void setAngularDamping(float fraction);
    // The first hit of the segment p0 → p1 against the body's shapes at its
    // front pose, distance measured from p0.
    bool hitSegment(const KxLineSegment& segment, KxContactInfo* out) const;
    // The deepest penetrating contact of the sphere with the body's shapes.
    bool hitSphere(const KxSphere& sphere, KxContactInfo* out) const;

    // ---- Physics side ----
    // The first free linear (angular) slot takes {x, y, z, duration}; false
    // when all four are in use (the force is dropped).
    bool storeForce(const KxVector4& slot);
    bool storeTorque(const KxVector4& slot);
    void sleep();
    void wakeUpInStep();

    // The per-step damping factor of a fraction lost per second.
    static float dampingFactor(float fraction, float stepsPerSecond);

    uint32_t mIndex = 0;
    SolverBody* mpCurrent = nullptr;
    StateRows* mpPrevious = nullptr;
    StateRows* mpSpare = nullptr;
    StateRows* mpFront = nullptr;
    ShapeList* mpShapeList = nullptr;
    ShapeList* mpWorldShapeList = nullptr;
    ForceSlots* mpForces = nullptr;
    BodyParam* mpParam = nullptr;
    BodyFlags* mpFlags = nullptr;
    FilterRecord* mpFilter = nullptr;

    SleepListener* mpSleepListener = nullptr;
    Listener* mpListener = nullptr;
    uintptr_t mContactData = 0;
    ContactCallback mpContactBegin = nullptr;
    ContactCallback mpContactPersist = nullptr;
    ContactCallback mpContactEnd = nullptr;
    uintptr_t mHookData = 0;
    Hook mpSleepHook = nullptr;
    Hook mpWakeHook = nullptr;
    void* mpUserPointer = nullptr;

    float mInertia[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float mMass = 0.0f;
    float mRequestedMass = 0.0f;

    // Links of the system's lists; owned by the system.
    RigidBody* mpNext[LINK_COUNT] = {};
    RigidBody* mpPrev[LINK_COUNT] = {};
    // Bit k: linked into list k.
    uint32_t mLinked = 0;

private:
    void postForce(uint32_t kind, const KxVector3& vector, float t, const KxVector3* point);
    // Writes the world copy of the shapes at the front pose into out.
    void worldShapes(ShapeList& out) const;
};

// The transform of a pose: rotation rows, then the position.
KxMatrix44 poseMatrix(const StateRows& state);
// The body-space inverse inertia rows turned by the orientation (w lanes 0).
void worldInverseInertia(const KxQuaternion& orientation, const KxVector4 (&body)[3], KxVector4 (&out)[3]);

} // namespace nPhysics
