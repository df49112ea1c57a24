#pragma once

#include <cstdint>

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/physics/base.h"

namespace nPhysics {

class RigidBody;
struct JointRecord;
struct SolverBody;

namespace Constraint {

// Constraint kinds, as the state word of a joint item carries them.
enum Kind : int32_t {
    KIND_BALL_JOINT = 0,
    KIND_AXIS = 1,
    KIND_CONE_TWIST = 2,
    KIND_HINGE = 3,
    KIND_MUSCLE = 5,
    KIND_MOTOR = 6,
    KIND_INVALID = 7, // no joint record could be had: destroy only
};

// Limit margin of the cone-twist and the hinge, dead zone of the muscle (3 degrees).
inline constexpr float kLimitMargin = 0.05235988f;

// Rebuilds the rows' axes and bounds of one record from the bodies' poses and
// gives a position error and a velocity term per row (entry i is row i).
using RowFunction = void (*)(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB,
                             KxVector4& outPosErr, KxVector4& outVelTerm);

// The row function of a kind; null for kinds 4 and 7 and out-of-range kinds.
RowFunction getRowFunction(uint32_t kind);

// Two unit vectors perpendicular to n and to each other. A zero n gives the
// pair of (0, 0, 1).
void planeSpace(const KxVector3& n, KxVector3& outP, KxVector3& outQ);

// Rotation angle of a unit quaternion from its scalar part: 2·acos(|w|).
float rotationAngle(float w);

// The unit vector along v's part perpendicular to Z; X when v is along Z.
KxVector3 perpendicularToZ(const KxVector3& v);

// Shortest-arc rotation from Z to zPrime, scalar part non-negative. At half
// a turn (zPrime = −Z) the arc is undefined: the half turn about
// halfTurnAxis (unit, perpendicular to Z) is returned.
KxQuaternion swingFromZ(const KxVector3& zPrime, const KxVector3& halfTurnAxis);

// Unit direction halfway between Z and zPrime; at half a turn, swingAxis × Z
// (the halfway direction of a half turn about swingAxis).
KxVector3 halfwayFromZ(const KxVector3& zPrime, const KxVector3& swingAxis);

// Root of the constraint kinds: its kind, its two bodies (B null for the
// world), the links of the physics system's live and release lists and the
// joint records from the system's pool: one, and for the cone-twist and the
// hinge a second, angular one. Every kind's constructor takes its records;
// when one is missing the kind becomes invalid and holds none.
class Object : public Base {
    KX_DTI_DECLARE(Object)

public:
    // Links of the physics system's lists; owned by the system.
    struct ListNode {
        Object* mpNext = nullptr;
        Object* mpPrev = nullptr;
        Object* mpNextReleased = nullptr;
        bool mbReleased = false; // in a removal queue
    };

    // Returns the records to the pool.
    ~Object() override;

    // Writes the enabled half-word of the record(s) and their items.
    virtual void setEnabled(uint16_t flag);
    // The enabled half-word of the first record; 0 without a record.
    virtual uint16_t isEnabled();

    // Null for an invalid constraint.
    JointRecord* getRecord() const { return mpRecord; }

    int32_t mKind;
    RigidBody* mpBodyA = nullptr;
    RigidBody* mpBodyB = nullptr;
    ListNode mNode;

protected:
    // Takes the first record.
    explicit Object(int32_t kind);
    // Takes the angular record after the first. When either is missing,
    // both go back to the pool and the kind becomes invalid.
    void takeAngularRecord();

    // A record from the physics system's pool; null when none is free.
    static JointRecord* allocRecord();
    // Returns a record to the pool; null is ignored.
    static void freeRecord(JointRecord* record);

    // The solver body index of a body; the static world body for null.
    static uint32_t bodyIndexOf(const RigidBody* body);
    // The body's solver record (pose); an identity pose at the origin for
    // null or a body outside the solver array.
    static const SolverBody& bodyPoseOf(const RigidBody* body);
    // Set-up's common end: the record's dense item gets the body indices,
    // row count, kind and enabled 1, and the record a copy of it; rows 0-2
    // get the axes X, Y, Z.
    static void writeSetupItem(JointRecord& record, const RigidBody* bodyA, const RigidBody* bodyB, uint32_t rowCount,
                               int32_t kind);

    JointRecord* mpRecord;
    JointRecord* mpAngularRecord = nullptr;
};

} // namespace Constraint
} // namespace nPhysics
