#include "engine/physics/motor.h"

#include "engine/physics/joint_record.h"
#include "engine/physics/physics_math.h"
#include "engine/physics/solver_body.h"

KX_DTI_DEFINE(nPhysics::Constraint::Motor, nPhysics::Constraint::Object, 0, 0)

namespace nPhysics::Constraint {

namespace {

enum Param { AXIS_A = 0, AXIS_B = 1, DRIVE = 2, WORLD_AXIS_A = 3, WORLD_AXIS_B = 4 };

} // namespace

Motor::Motor() : Object(KIND_MOTOR) {}

void Motor::prepareRows(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB, KxVector4& outPosErr,
                        KxVector4& outVelTerm)
{
    const KxVector3 axisA = quatRotate(bodyA.mOrientation, record.mParam[AXIS_A].getVector3());
    const KxVector3 axisB = quatRotate(bodyB.mOrientation, record.mParam[AXIS_B].getVector3());
    record.mParam[WORLD_AXIS_A] = KxVector4(axisA, 0.0f);
    record.mParam[WORLD_AXIS_B] = KxVector4(axisB, 0.0f);

    JointRow* rows = record.mRows;
    KxVector3 p, q;
    planeSpace(axisA, p, q);
    const KxVector3 drive = axisA.getNormalized();
    const KxVector4& d = record.mParam[DRIVE];
    rows[0].setAxis(p);
    rows[1].setAxis(q);
    rows[2].setAxis(drive);
    rows[0].setBounds(-kUnbounded, kUnbounded);
    rows[1].setBounds(-kUnbounded, kUnbounded);
    rows[2].setBounds(-d.x, -d.y);

    const KxVector3 misalignment = axisB.cross(axisA);
    const KxVector3 relative = bodyA.getAngularVelocity() - bodyB.getAngularVelocity();
    outPosErr = KxVector4(p.dot(misalignment), q.dot(misalignment), d.z, 0.0f);
    outVelTerm = KxVector4(p.dot(relative), q.dot(relative), drive.dot(relative), 0.0f);
}

} // namespace nPhysics::Constraint
