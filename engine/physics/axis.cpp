#include "engine/physics/axis.h"

#include <algorithm>

#include "engine/physics/joint_record.h"
#include "engine/physics/physics_math.h"
#include "engine/physics/solver_body.h"
#include "engine/physics/system.h"

KX_DTI_DEFINE(nPhysics::Constraint::Axis, nPhysics::Constraint::Object, 0, 0)

namespace nPhysics::Constraint {

namespace {

enum Param { ANCHOR_A = 0, ANCHOR_B = 1, ARM_A = 2, ARM_B = 3, SPRING = 4, SLIDE_AXIS = 5, SIDE_AXIS = 6, DAMPING = 7 };

// Travel beyond a limit by less than this is not corrected.
constexpr float kTravelMargin = 1.0f;
constexpr uint32_t kSpringRowCount = 4;
// Speeds (per second, hundredths of a length unit) between which the damping
// blends from its slow to its fast coefficient.
constexpr float kSlowSpeed = 0.1f;
constexpr float kFastSpeed = 0.3f;
constexpr float kBlendRate = 5.0f; // 1 / (kFastSpeed − kSlowSpeed)

float stepsPerSecond()
{
    return System::mpInstance ? System::mpInstance->getStepsPerSecond() : static_cast<float>(kStepsPerSecond);
}

// Damping coefficient of one direction for speed magnitude s.
float blendDamping(float s, float slow, float fast)
{
    if (s < kSlowSpeed)
        return slow;
    if (s > kFastSpeed)
        return fast;
    return slow + (s - kSlowSpeed) * kBlendRate * (fast - slow);
}

} // namespace

Axis::Axis() : Object(KIND_AXIS) {}

void Axis::prepareRows(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB, KxVector4& outPosErr,
                       KxVector4& outVelTerm)
{
    const KxQuaternion& qA = bodyA.mOrientation;
    const KxVector3 rA = quatRotate(qA, record.mParam[ANCHOR_A].getVector3());
    const KxVector3 rB = quatRotate(bodyB.mOrientation, record.mParam[ANCHOR_B].getVector3());
    record.mParam[ARM_A] = KxVector4(rA, 0.0f);
    record.mParam[ARM_B] = KxVector4(rB, 0.0f);
    const KxVector3 slide = quatRotate(qA, record.mParam[SLIDE_AXIS].getVector3());
    const KxVector3 side = quatRotate(qA, record.mParam[SIDE_AXIS].getVector3());
    const KxVector3 third = side.cross(slide);

    const KxVector3 offset = (bodyA.getPosition() + rA) - (bodyB.getPosition() + rB);
    const float u = slide.dot(offset);
    const KxVector3 h = (bodyA.getLinearVelocity() + bodyA.getAngularVelocity().cross(rA)) -
                        (bodyB.getLinearVelocity() + bodyB.getAngularVelocity().cross(rB));

    JointRow* rows = record.mRows;
    rows[0].setAxis(slide);
    rows[1].setAxis(side);
    rows[2].setAxis(third);
    rows[3].setAxis(slide);
    rows[1].setBounds(-kUnbounded, kUnbounded);
    rows[2].setBounds(-kUnbounded, kUnbounded);

    KxVector4& spring = record.mParam[SPRING];
    const float lowerLimit = -spring.z, upperLimit = -spring.w;
    float travelError = 0.0f;
    if (u < lowerLimit) {
        travelError = std::min(0.0f, u - lowerLimit + kTravelMargin);
        rows[0].setBounds(0.0f, kUnbounded);
    } else if (u > upperLimit) {
        travelError = std::max(0.0f, u - upperLimit - kTravelMargin);
        rows[0].setBounds(-kUnbounded, 0.0f);
    } else {
        // Free travel: the row applies no impulse.
        rows[0].setBounds(0.0f, 0.0f);
    }

    outPosErr = KxVector4(travelError, side.dot(offset), third.dot(offset), 0.0f);
    outVelTerm = KxVector4(slide.dot(h), side.dot(h), third.dot(h), 0.0f);
    if (record.mItem.getRowCount() != kSpringRowCount)
        return;

    const float k = spring.x, c = record.mParam[SLIDE_AXIS].w;
    const KxVector4& damping = record.mParam[DAMPING];
    const float du = u - spring.y;
    float lower = 0.0f, upper = 0.0f;
    if (u > 0.0f)
        lower = -k * u - c;
    else
        upper = c - k * u;
    const float speed = du * stepsPerSecond() * 0.01f;
    if (speed > 0.0f)
        lower -= blendDamping(speed, damping.w, damping.y) * du;
    else
        upper -= blendDamping(-speed, damping.z, damping.x) * du;
    rows[3].setBounds(std::min(lower, 0.0f), std::max(upper, 0.0f));

    outPosErr.w = u;
    outVelTerm.w = du;
    spring.y = u;
}

} // namespace nPhysics::Constraint
