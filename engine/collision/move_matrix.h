#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/math/matrix44.h"

namespace nCollision {

// Status of setMatrix.
enum MoveMatrixStatus : uint32_t {
    MOVE_STATUS_SAME = 0,
    MOVE_STATUS_FIRST_STILL = 1,
    MOVE_STATUS_CLEARED_STILL = 2,
    MOVE_STATUS_FIRST_MOVING = 3,
    MOVE_STATUS_CLEARED_MOVING = 4,
    MOVE_STATUS_STARTED_MOVING = 5,
    MOVE_STATUS_STOPPED = 6,
};

// The placement of a piece of moving collision kept in local space: three
// matrices with their inverses (0 current, 1 halfway, 2 previous), so the
// piece can be tested where it is, where it was and half-way between.
// Scrolled geometry units, static bodies and their parts embed one. A
// buffer that owns no matrices points at the shared identity or at buffer
// 0's; a matrix that cannot be allocated is a fatal error.
class cScrCollisionMoveMatrix : public KxObject {
    KX_DTI_DECLARE(cScrCollisionMoveMatrix)

public:
    static constexpr int32_t kBufferNum = 3;

    cScrCollisionMoveMatrix();
    ~cScrCollisionMoveMatrix() override;
    cScrCollisionMoveMatrix(const cScrCollisionMoveMatrix&) = delete;
    cScrCollisionMoveMatrix& operator=(const cScrCollisionMoveMatrix&) = delete;

    // Sets a placement (null clears it); still hint: the placement counts
    // as still; compare: an unchanged matrix counts as still, and so does
    // the first compared placement. Answers a MoveMatrixStatus.
    uint32_t setMatrix(const KxMatrix44* matrix, bool stillHint, bool compare);
    // Frees every buffer; no placement. mFlgFirstStill keeps its value.
    void clear();
    // Gives buffer i matrices of its own set to identity; false when it
    // already has them.
    bool reserveMatrix(int32_t i);
    // Frees buffer i's own matrices; both pointers go to the identity.
    void releaseMatrix(int32_t i);
    // Copies matrix into buffer i (reserving it) and computes the inverse.
    void storeMatrix(const KxMatrix44& matrix, int32_t i);

    const KxMatrix44* getMatrix(int32_t i) const { return mpMatrix[i]; }
    const KxMatrix44* getInvMatrix(int32_t i) const { return mpInvMatrix[i]; }
    bool isAllocated(int32_t i) const { return mFlgAllocated[i] != 0; }

    // The shared constant identity of unallocated buffers.
    static const KxMatrix44& identity();

    uint8_t mFlgAllocated[kBufferNum] = {0, 0, 0};
    uint8_t mFlgValid = 0;
    uint8_t mFlgStill = 1;
    KxMatrix44* mpMatrix[kBufferNum];
    KxMatrix44* mpInvMatrix[kBufferNum];
    uint8_t mFlgFirstStill = 1;
    // Full 4x4 inverses instead of rigid ones (for scaled or sheared use).
    uint8_t mFlgFullInverse = 0;

private:
    static KxMatrix44* allocMatrix();
    void freeMatrix(KxMatrix44* matrix);
};

} // namespace nCollision
