#include "engine/physics/muscle.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/joint_record.h"
#include "engine/physics/physics_math.h"
#include "engine/physics/solver_body.h"

KX_DTI_DEFINE(nPhysics::Constraint::Muscle, nPhysics::Constraint::Object, 0, 0)

namespace nPhysics::Constraint {

namespace {

enum Param { FRAME_A = 0, FRAME_B = 1, TARGET = 2, STRENGTH = 3, TARGET_VELOCITY = 7 };

constexpr float kMaxValidW = 0.999999f;
constexpr float kMinVectorLengthSq = 1e-6f;
constexpr float kMinSwingAngle = 0.001f;
constexpr float kMinSine = 1e-10f;

// One part of the error rotation: its angle and axis when it counts.
struct Part {
    bool valid = false;
    float angle = 0.0f;
    KxVector3 axis;
};

Part measurePart(KxQuaternion q)
{
    if (q.w < 0.0f)
        q = KxQuaternion(-q.x, -q.y, -q.z, -q.w);
    Part part;
    const KxVector3 v(q.x, q.y, q.z);
    if (std::fabs(q.w) >= kMaxValidW || v.lengthSq() <= kMinVectorLengthSq)
        return part;
    const float half = arcCos(q.w);
    const float sine = std::sin(half);
    part.valid = true;
    part.angle = 2.0f * half;
    part.axis = std::fabs(sine) > kMinSine ? v * (1.0f / sine) : v;
    return part;
}

} // namespace

Muscle::Muscle() : Object(KIND_MUSCLE) {}

void Muscle::setup(const Desc& desc)
{
    if (!mpRecord)
        return;
    JointRecord& r = *mpRecord;
    writeSetupItem(r, desc.mpBodyA, desc.mpBodyB, 3, KIND_MUSCLE);
    r.mParam[FRAME_A] = asVector4(desc.mFrameA);
    r.mParam[FRAME_B] = asVector4(desc.mFrameB);
    r.mParam[TARGET] = asVector4(KxQuaternion::IDENTITY);
    r.mParam[STRENGTH] = KxVector4(desc.mSwingStrength, desc.mPerpendicularStrength, desc.mTwistStrength, 0.0f);
    r.mParam[TARGET_VELOCITY] = KxVector4();
    r.mErrorReduction = desc.mErrorReduction;
    r.mSoftness = desc.mSoftness;
}

void Muscle::setTargetOrientation(const KxQuaternion& target)
{
    if (mpRecord)
        mpRecord->mParam[TARGET] = asVector4(target);
}

void Muscle::setTargetVelocity(const KxVector3& velocity)
{
    if (mpRecord)
        mpRecord->mParam[TARGET_VELOCITY] = KxVector4(velocity, 0.0f);
}

void Muscle::prepareRows(JointRecord& record, const SolverBody& bodyA, const SolverBody& bodyB, KxVector4& outPosErr,
                         KxVector4& outVelTerm)
{
    const KxVector3 z(0.0f, 0.0f, 1.0f);
    const KxQuaternion frameA = asQuaternion(record.mParam[FRAME_A]);
    const KxQuaternion qA = quatMul(bodyA.mOrientation, frameA);
    const KxQuaternion qB = quatMul(bodyB.mOrientation, asQuaternion(record.mParam[FRAME_B]));
    const KxQuaternion q = quatMul(quatConjugate(qA), qB);
    const KxQuaternion target = quatMul(quatMul(quatConjugate(frameA), asQuaternion(record.mParam[TARGET])), frameA);
    const KxQuaternion error = quatNormalize(quatMul(quatConjugate(q), target));

    // Swing and twist of the error about frame A's Z axis; a half turn swings
    // about the axis kept in row 0.
    const KxVector3 keptAxis = perpendicularToZ(quatRotateInverse(qA, record.mRows[0].getAxis()));
    const KxQuaternion swing = swingFromZ(quatRotate(error, z), keptAxis);
    Part swingPart = measurePart(swing);
    if (swingPart.angle < kMinSwingAngle)
        swingPart = Part{};
    Part twistPart = measurePart(quatMul(quatConjugate(swing), error));
    if (twistPart.valid && twistPart.axis.z < 0.0f)
        twistPart.angle = -twistPart.angle;

    const float sigma = swingPart.angle, tau = twistPart.angle;
    const float swingError = std::max(0.0f, sigma - kLimitMargin);
    float twistError = 0.0f;
    if (tau > 0.0f)
        twistError = std::max(0.0f, tau - kLimitMargin);
    else if (tau < 0.0f)
        twistError = std::min(0.0f, tau + kLimitMargin);

    JointRow* rows = record.mRows;
    const KxVector3 zPrime = quatRotate(q, z);
    rows[2].setAxis(quatRotate(qA, halfwayFromZ(zPrime, keptAxis)));
    if (swingPart.valid) {
        rows[0].setAxis(quatRotate(qA, swingPart.axis));
        rows[1].setAxis(rows[2].getAxis().cross(rows[0].getAxis()));
    }
    const KxVector4& strength = record.mParam[STRENGTH];
    rows[0].setBounds(-strength.x, strength.x);
    rows[1].setBounds(-strength.y, strength.y);
    rows[2].setBounds(-strength.z, strength.z);

    const KxVector3 relative =
        bodyA.getAngularVelocity() - bodyB.getAngularVelocity() - record.mParam[TARGET_VELOCITY].getVector3();
    outPosErr = KxVector4(swingError, 0.0f, twistError, 0.0f);
    outVelTerm = KxVector4(rows[0].getAxis().dot(relative), rows[1].getAxis().dot(relative),
                           rows[2].getAxis().dot(relative), 0.0f);
}

} // namespace nPhysics::Constraint
