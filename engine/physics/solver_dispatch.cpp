#include "engine/physics/solver_dispatch.h"

#include "engine/math/simd4.h"
#include "engine/physics/contact_kernels.h"
#include "engine/physics/joint_kernels.h"

namespace nPhysics {

namespace {

void prepareContactNone(ContactManifold&, const SolverBody&, const SolverBody&, VelocityDelta&, VelocityDelta&,
                        const SolverParam&)
{}
void solveContactNone(ContactManifold&, VelocityDelta&, VelocityDelta&, const SolverParam&) {}
void prepareJointNone(JointRecord&, const SolverBody&, const SolverBody&, VelocityDelta&, VelocityDelta&,
                      const SolverParam&)
{}
void solveJointNone(JointRecord&, VelocityDelta&, VelocityDelta&, const SolverParam&) {}

constexpr ContactPrepareKernel kContactPrepare[8] = {
    prepareContactPlain, prepareContactPlainFixedB, prepareContactPlainFixedA, prepareContactNone,
    prepareContactCurve, prepareContactCurveFixedB, prepareContactCurveFixedA, prepareContactNone};
constexpr ContactSolveKernel kContactSolve[8] = {
    solveContactPlain, solveContactPlainFixedB, solveContactPlainFixedA, solveContactNone,
    solveContactCurve, solveContactCurveFixedB, solveContactCurveFixedA, solveContactNone};

#define KX_LINEAR_PREPARE prepareJointLinear, prepareJointLinearFixedB, prepareJointLinearFixedA, prepareJointNone
#define KX_ANGULAR_PREPARE prepareJointAngular, prepareJointAngularFixedB, prepareJointAngularFixedA, prepareJointNone
#define KX_NO_PREPARE prepareJointNone, prepareJointNone, prepareJointNone, prepareJointNone
#define KX_LINEAR_SOLVE solveJointLinear, solveJointLinearFixedB, solveJointLinearFixedA, solveJointNone
#define KX_ANGULAR_SOLVE solveJointAngular, solveJointAngularFixedB, solveJointAngularFixedA, solveJointNone
#define KX_NO_SOLVE solveJointNone, solveJointNone, solveJointNone, solveJointNone

// Kinds 0 ball joint and 1 axis: linear; 2 cone-twist, 3 hinge, 5 muscle,
// 6 motor: angular; 4 and 7 have no kernels.
constexpr uint32_t kJointKernelCount = 32;
constexpr JointPrepareKernel kJointPrepare[kJointKernelCount] = {
    KX_LINEAR_PREPARE, KX_LINEAR_PREPARE,  KX_ANGULAR_PREPARE, KX_ANGULAR_PREPARE,
    KX_NO_PREPARE,     KX_ANGULAR_PREPARE, KX_ANGULAR_PREPARE, KX_NO_PREPARE};
constexpr JointSolveKernel kJointSolve[kJointKernelCount] = {KX_LINEAR_SOLVE,  KX_LINEAR_SOLVE, KX_ANGULAR_SOLVE,
                                                             KX_ANGULAR_SOLVE, KX_NO_SOLVE,     KX_ANGULAR_SOLVE,
                                                             KX_ANGULAR_SOLVE, KX_NO_SOLVE};

#undef KX_LINEAR_PREPARE
#undef KX_ANGULAR_PREPARE
#undef KX_NO_PREPARE
#undef KX_LINEAR_SOLVE
#undef KX_ANGULAR_SOLVE
#undef KX_NO_SOLVE

// The next item's header, arms, first point rows, bodies and deltas.
void prefetchContactItem(const SolverItem& item, const SolverJob& job)
{
    const ContactManifold& m = job.mpManifolds[item.mRecordIndex];
    KxSimd4::prefetch(&m);
    KxSimd4::prefetch(&m.mArmA[0]);
    KxSimd4::prefetch(&m.mArmB[0]);
    KxSimd4::prefetch(&m.mRows[0][0]);
    KxSimd4::prefetch(&job.mpBodies[item.mBodyA]);
    KxSimd4::prefetch(&job.mpBodies[item.mBodyB]);
    KxSimd4::prefetch(&job.mpDeltas[item.mBodyA]);
    KxSimd4::prefetch(&job.mpDeltas[item.mBodyB]);
}

void prepareContactItem(const SolverItem& item, SolverJob& job)
{
    ContactManifold& m = job.mpManifolds[item.mRecordIndex];
    const SolverBody& a = job.mpBodies[item.mBodyA];
    const SolverBody& b = job.mpBodies[item.mBodyB];
    const uint32_t k = contactKernelIndex(a, b);
    m.setKernelIndex(k);
    kContactPrepare[k](m, a, b, job.mpDeltas[item.mBodyA], job.mpDeltas[item.mBodyB], job.mParam);
}

void solveContactItem(const SolverItem& item, SolverJob& job)
{
    ContactManifold& m = job.mpManifolds[item.mRecordIndex];
    kContactSolve[m.getKernelIndex()](m, job.mpDeltas[item.mBodyA], job.mpDeltas[item.mBodyB], job.mParam);
}

template <void (*Run)(const SolverItem&, SolverJob&)>
void runContactLoop(const SolverItem* items, uint32_t count, SolverJob& job)
{
    if (count == 0) {
        return;
    }
    for (uint32_t i = 0; i + 1 < count; ++i) {
        prefetchContactItem(items[i + 1], job);
        Run(items[i], job);
    }
    Run(items[count - 1], job);
}

} // namespace

uint32_t contactKernelIndex(const SolverBody& a, const SolverBody& b)
{
    const uint32_t fa = a.getSolverFlags();
    const uint32_t fb = b.getSolverFlags();
    const uint32_t curve = ((fa | fb) & SolverBody::kFrictionCurve) != 0 ? 1 : 0;
    return 4 * curve + 2 * (fa & SolverBody::kFixed) + (fb & SolverBody::kFixed);
}

uint32_t jointKernelIndex(uint32_t kind, const SolverBody& a, const SolverBody& b)
{
    return 4 * kind + 2 * (a.getSolverFlags() & SolverBody::kFixed) + (b.getSolverFlags() & SolverBody::kFixed);
}

void prepareContacts(const SolverItem* items, uint32_t count, SolverJob& job)
{
    runContactLoop<prepareContactItem>(items, count, job);
}

void solveContacts(const SolverItem* items, uint32_t count, SolverJob& job)
{
    runContactLoop<solveContactItem>(items, count, job);
}

void prepareJoints(const SolverItem* items, uint32_t count, SolverJob& job)
{
    for (uint32_t i = 0; i < count; ++i) {
        const SolverItem& item = items[i];
        JointRecord& r = job.mpJointRecords[item.mRecordIndex];
        const SolverBody& a = job.mpBodies[item.mBodyA];
        const SolverBody& b = job.mpBodies[item.mBodyB];
        const uint32_t k = jointKernelIndex(r.mItem.getKind(), a, b);
        r.mItem.setSolveIndex(k);
        kJointPrepare[k < kJointKernelCount ? k : kJointKernelCount - 1](r, a, b, job.mpDeltas[item.mBodyA],
                                                                         job.mpDeltas[item.mBodyB], job.mParam);
    }
}

void solveJoints(const SolverItem* items, uint32_t count, SolverJob& job)
{
    for (uint32_t i = 0; i < count; ++i) {
        const SolverItem& item = items[i];
        JointRecord& r = job.mpJointRecords[item.mRecordIndex];
        const uint32_t k = r.mItem.getSolveIndex();
        kJointSolve[k < kJointKernelCount ? k : kJointKernelCount - 1](r, job.mpDeltas[item.mBodyA],
                                                                       job.mpDeltas[item.mBodyB], job.mParam);
    }
}

} // namespace nPhysics
