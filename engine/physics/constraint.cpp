#include "engine/physics/constraint.h"

#include <cmath>

#include "engine/physics/axis.h"
#include "engine/physics/ball_joint.h"
#include "engine/physics/cone_twist.h"
#include "engine/physics/hinge.h"
#include "engine/physics/joint_record.h"
#include "engine/physics/motor.h"
#include "engine/physics/muscle.h"
#include "engine/physics/physics_math.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/solver_body.h"
#include "engine/physics/system.h"

KX_DTI_DEFINE_ABSTRACT(nPhysics::Constraint::Object, nPhysics::Base, 0, KxDTI::FLAG_ABSTRACT)

namespace nPhysics::Constraint {

namespace {

// Indexed by kind; kinds 4 and 7 have no rows.
constexpr RowFunction kRowFunctions[8] = {
    &BallJoint::prepareRows,
    &Axis::prepareRows,
    &ConeTwist::prepareRows,
    &Hinge::prepareRows,
    nullptr,
    &Muscle::prepareRows,
    &Motor::prepareRows,
    nullptr,
};

constexpr float kHalfSqrt2 = 0.70710677f;
const KxVector3 kAxisZ(0.0f, 0.0f, 1.0f);

} // namespace

RowFunction getRowFunction(uint32_t kind)
{
    return kind < 8 ? kRowFunctions[kind] : nullptr;
}

void planeSpace(const KxVector3& n, KxVector3& outP, KxVector3& outQ)
{
    const float xy = n.x * n.x + n.y * n.y;
    // Far from Z the pair is built in the XY plane; near Z, or for a vector
    // with nothing in X and Y, from the YZ plane; a zero vector counts as Z.
    if (std::fabs(n.z) > kHalfSqrt2 || xy == 0.0f) {
        const float a = n.y * n.y + n.z * n.z;
        if (a == 0.0f) {
            outP = KxVector3(0.0f, -1.0f, 0.0f);
            outQ = KxVector3(1.0f, 0.0f, 0.0f);
            return;
        }
        const float k = reciprocalSqrt(a);
        outP = KxVector3(0.0f, -n.z * k, n.y * k);
        outQ = KxVector3(a * k, -n.x * outP.z, n.x * outP.y);
    } else {
        const float k = reciprocalSqrt(xy);
        outP = KxVector3(-n.y * k, n.x * k, 0.0f);
        outQ = KxVector3(-n.z * outP.y, n.z * outP.x, xy * k);
    }
    outP.normalize();
    outQ.normalize();
}

float rotationAngle(float w)
{
    return 2.0f * arcCos(std::fabs(w));
}

KxVector3 perpendicularToZ(const KxVector3& v)
{
    const KxVector3 flat(v.x, v.y, 0.0f);
    return flat.length() < FLT_EPSILON ? KxVector3(1.0f, 0.0f, 0.0f) : flat.getNormalized();
}

KxQuaternion swingFromZ(const KxVector3& zPrime, const KxVector3& halfTurnAxis)
{
    const float h = 2.0f + 2.0f * zPrime.z;
    const bool onNegativeZ = zPrime.x == 0.0f && zPrime.y == 0.0f && zPrime.z < 0.0f;
    if (h <= 0.0f || onNegativeZ)
        return {halfTurnAxis.x, halfTurnAxis.y, halfTurnAxis.z, 0.0f};
    const float k = reciprocalSqrt(h);
    const KxVector3 v = kAxisZ.cross(zPrime) * k;
    return {v.x, v.y, v.z, h * k * 0.5f};
}

KxVector3 halfwayFromZ(const KxVector3& zPrime, const KxVector3& swingAxis)
{
    const KxVector3 mid = zPrime + kAxisZ;
    if (mid.length() < FLT_EPSILON)
        return swingAxis.cross(kAxisZ).getNormalized();
    return mid.getNormalized();
}

JointRecord* Object::allocRecord()
{
    return System::mpInstance ? System::mpInstance->allocJointRecord() : nullptr;
}

void Object::freeRecord(JointRecord* record)
{
    if (record && System::mpInstance)
        System::mpInstance->freeJointRecord(record);
}

Object::Object(int32_t kind) : mKind(kind), mpRecord(allocRecord())
{
    if (!mpRecord)
        mKind = KIND_INVALID;
}

Object::~Object()
{
    freeRecord(mpAngularRecord);
    freeRecord(mpRecord);
}

void Object::takeAngularRecord()
{
    mpAngularRecord = mpRecord ? allocRecord() : nullptr;
    if (!mpAngularRecord) {
        freeRecord(mpRecord);
        mpRecord = nullptr;
        mKind = KIND_INVALID;
    }
}

void Object::setEnabled(uint16_t flag)
{
    for (JointRecord* record : {mpRecord, mpAngularRecord}) {
        if (!record)
            continue;
        record->mItem.setEnabled(flag);
        if (JointItem* item = System::mpInstance ? System::mpInstance->findJointItem(record) : nullptr)
            item->setEnabled(flag);
    }
}

uint16_t Object::isEnabled()
{
    return mpRecord ? mpRecord->mItem.getEnabled() : 0;
}

uint32_t Object::bodyIndexOf(const RigidBody* body)
{
    if (body)
        return body->mIndex;
    return System::mpInstance ? System::mpInstance->getStaticBodyIndex() : 0;
}

const SolverBody& Object::bodyPoseOf(const RigidBody* body)
{
    static const SolverBody kOrigin{};
    SolverBody* pose = body && System::mpInstance ? System::mpInstance->getSolverBody(body->mIndex) : nullptr;
    return pose ? *pose : kOrigin;
}

void Object::writeSetupItem(JointRecord& record, const RigidBody* bodyA, const RigidBody* bodyB, uint32_t rowCount,
                            int32_t kind)
{
    JointItem& item = record.mItem;
    item.mBodyA = bodyIndexOf(bodyA);
    item.mBodyB = bodyIndexOf(bodyB);
    item.setState(rowCount, static_cast<uint32_t>(kind), 1);
    if (JointItem* dense = System::mpInstance ? System::mpInstance->findJointItem(&record) : nullptr)
        *dense = item;
    for (uint32_t i = 0; i < 3; ++i)
        record.mRows[i].setAxis(KxVector3::AXES[i]);
}

} // namespace nPhysics::Constraint
