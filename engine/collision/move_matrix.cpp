#include "engine/collision/move_matrix.h"

#include <cfloat>
#include <cmath>
#include <new>
#include <utility>

#include "engine/core/memory/allocator.h"
#include "engine/core/object/fatal_error.h"

KX_DTI_DEFINE_RECORD(nCollision::cScrCollisionMoveMatrix, "nCollision::cScrCollisionMoveMatrix", KxObject, 0, 0,
                     KxDTIFor<nCollision::cScrCollisionMoveMatrix>)

namespace nCollision {

namespace {

const KxMatrix44 kIdentity;

bool sameMatrix(const KxMatrix44& a, const KxMatrix44& b)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (std::fabs(a.m[r][c] - b.m[r][c]) > FLT_EPSILON)
                return false;
        }
    }
    return true;
}

// Rotation transposed; translation rotated back and negated.
KxMatrix44 rigidInverse(const KxMatrix44& m)
{
    KxMatrix44 inv;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            inv.m[r][c] = m.m[c][r];
        inv.m[r][3] = 0.0f;
    }
    for (int c = 0; c < 3; ++c)
        inv.m[3][c] = -(m.m[3][0] * m.m[c][0] + m.m[3][1] * m.m[c][1] + m.m[3][2] * m.m[c][2]);
    inv.m[3][3] = 1.0f;
    return inv;
}

} // namespace

const KxMatrix44& cScrCollisionMoveMatrix::identity()
{
    return kIdentity;
}

cScrCollisionMoveMatrix::cScrCollisionMoveMatrix()
{
    for (int32_t i = 0; i < kBufferNum; ++i) {
        mpMatrix[i] = const_cast<KxMatrix44*>(&kIdentity);
        mpInvMatrix[i] = const_cast<KxMatrix44*>(&kIdentity);
    }
}

cScrCollisionMoveMatrix::~cScrCollisionMoveMatrix()
{
    for (int32_t i = 0; i < kBufferNum; ++i)
        releaseMatrix(i);
}

KxMatrix44* cScrCollisionMoveMatrix::allocMatrix()
{
    KxAllocator* allocator = DTI().getAllocator();
    void* block = allocator ? allocator->allocate(sizeof(KxMatrix44), 16) : nullptr;
    if (!block)
        fatalError("cScrCollisionMoveMatrix: no memory for a matrix");
    return ::new (block) KxMatrix44();
}

void cScrCollisionMoveMatrix::freeMatrix(KxMatrix44* matrix)
{
    DTI().getAllocator()->free(matrix);
}

bool cScrCollisionMoveMatrix::reserveMatrix(int32_t i)
{
    if (mFlgAllocated[i])
        return false;
    mpMatrix[i] = allocMatrix();
    mpInvMatrix[i] = allocMatrix();
    mFlgAllocated[i] = 1;
    return true;
}

void cScrCollisionMoveMatrix::releaseMatrix(int32_t i)
{
    if (mFlgAllocated[i]) {
        freeMatrix(mpMatrix[i]);
        freeMatrix(mpInvMatrix[i]);
        mFlgAllocated[i] = 0;
    }
    mpMatrix[i] = const_cast<KxMatrix44*>(&kIdentity);
    mpInvMatrix[i] = const_cast<KxMatrix44*>(&kIdentity);
}

void cScrCollisionMoveMatrix::storeMatrix(const KxMatrix44& matrix, int32_t i)
{
    reserveMatrix(i);
    *mpMatrix[i] = matrix;
    *mpInvMatrix[i] = mFlgFullInverse ? matrix.getInverse() : rigidInverse(matrix);
}

void cScrCollisionMoveMatrix::clear()
{
    for (int32_t i = 0; i < kBufferNum; ++i)
        releaseMatrix(i);
    mFlgValid = 0;
    mFlgStill = 1;
}

uint32_t cScrCollisionMoveMatrix::setMatrix(const KxMatrix44* matrix, bool stillHint, bool compare)
{
    if (!matrix) {
        const uint32_t status =
            !mFlgValid ? MOVE_STATUS_SAME : (mFlgStill ? MOVE_STATUS_CLEARED_STILL : MOVE_STATUS_CLEARED_MOVING);
        clear();
        return status;
    }
    bool still = stillHint;
    bool onlyFirstStill = false;
    if (compare) {
        if (!stillHint)
            still = sameMatrix(*matrix, *mpMatrix[0]);
        onlyFirstStill = !still && mFlgFirstStill;
        still = still || mFlgFirstStill;
    }
    uint32_t status;
    if (!mFlgValid)
        status = still ? MOVE_STATUS_FIRST_STILL : MOVE_STATUS_FIRST_MOVING;
    else if (mFlgStill)
        status = still ? MOVE_STATUS_SAME : MOVE_STATUS_STARTED_MOVING;
    else
        status = still ? MOVE_STATUS_STOPPED : MOVE_STATUS_SAME;
    mFlgValid = 1;
    mFlgStill = still;

    if (still) {
        if (onlyFirstStill)
            mFlgFirstStill = 0;
        storeMatrix(*matrix, 0);
        for (int32_t i = 1; i < kBufferNum; ++i) {
            releaseMatrix(i);
            mpMatrix[i] = mpMatrix[0];
            mpInvMatrix[i] = mpInvMatrix[0];
        }
        return status;
    }
    // Buffers 1 and 2 may share buffer 0's matrices after a still
    // placement; reserving gives them their own.
    const KxMatrix44 previous = *mpMatrix[0];
    reserveMatrix(0);
    reserveMatrix(2);
    std::swap(mpMatrix[0], mpMatrix[2]);
    std::swap(mpInvMatrix[0], mpInvMatrix[2]);
    // A buffer 0 that was the identity before leaves buffer 2 holding it.
    *mpMatrix[2] = previous;
    storeMatrix(*matrix, 0);
    KxMatrix44 halfway;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            halfway.m[r][c] = mpMatrix[2]->m[r][c] + (mpMatrix[0]->m[r][c] - mpMatrix[2]->m[r][c]) * 0.5f;
    }
    storeMatrix(halfway, 1);
    return status;
}

} // namespace nCollision
