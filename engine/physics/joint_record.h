#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/math/vector.h"

namespace nPhysics {

// One joint record in use, as the physics system lists it densely for the
// solver's batches; the record keeps a copy.
struct JointItem {
    // Fields of the state word.
    static constexpr uint32_t kRowCountMask = 0xF;
    static constexpr uint32_t kKindShift = 4;
    static constexpr uint32_t kKindMask = 0xF0;
    static constexpr uint32_t kSolveIndexShift = 8;
    static constexpr uint32_t kSolveIndexMask = 0xFF00;
    static constexpr uint32_t kEnabledShift = 16;
    static constexpr uint32_t kEnabledMask = 0xFFFF0000;
    // In the flags half-word: the constraint is skipped this step.
    static constexpr uint32_t kSkippedBit = 1u << (kEnabledShift + 2);

    uint32_t mBodyA = 0;
    uint32_t mBodyB = 0; // the static world body when there is no body B
    uint32_t mState = 0;
    uint32_t mRecordIndex = 0;

    uint32_t getRowCount() const { return mState & kRowCountMask; }
    uint32_t getKind() const { return (mState & kKindMask) >> kKindShift; }
    uint32_t getSolveIndex() const { return (mState & kSolveIndexMask) >> kSolveIndexShift; }
    void setSolveIndex(uint32_t k)
    {
        mState = (mState & ~kSolveIndexMask) | ((k << kSolveIndexShift) & kSolveIndexMask);
    }
    uint16_t getEnabled() const { return static_cast<uint16_t>(mState >> kEnabledShift); }
    void setEnabled(uint16_t flag) { mState = (mState & ~kEnabledMask) | (uint32_t(flag) << kEnabledShift); }
    // Row count, kind and enabled flag at once; the solve index becomes 0.
    void setState(uint32_t rowCount, uint32_t kind, uint16_t enabled)
    {
        mState = (rowCount & kRowCountMask) | ((kind << kKindShift) & kKindMask) | (uint32_t(enabled) << kEnabledShift);
    }
};

static_assert(sizeof(JointItem) == 16);

// One scalar constraint row: the world axis and the impulse kept for warm
// starting, then what the solver computes and the impulse bounds.
struct alignas(16) JointRow {
    KxVector4 mAxis; // xyz world axis; w accumulated impulse
    float mTarget = 0.0f;
    float mEffectiveMass = 0.0f;
    float mLower = 0.0f;
    float mUpper = 0.0f;

    KxVector3 getAxis() const { return mAxis.getVector3(); }
    // Writes xyz only: the accumulated impulse stays.
    void setAxis(const KxVector3& a)
    {
        mAxis.x = a.x;
        mAxis.y = a.y;
        mAxis.z = a.z;
    }
    void setBounds(float lower, float upper)
    {
        mLower = lower;
        mUpper = upper;
    }
};

// Everything the iterative solver needs of one constraint record; lives in
// the physics system's pool. The row functions load its vectors aligned.
struct alignas(16) JointRecord {
    static constexpr uint32_t kMaxRows = 4;
    static constexpr uint32_t kParamCount = 8;
    // Parameters where the linear kinds' row functions leave the world arms rA and rB.
    static constexpr uint32_t kArmAParam = 2;
    static constexpr uint32_t kArmBParam = 3;

    JointItem mItem;
    JointRow mRows[kMaxRows];
    KxVector4 mInverseInertiaA[3]; // w of the first: A's inverse mass
    KxVector4 mInverseInertiaB[3];
    // Kind parameters P0-P7 (meaning per constraint kind).
    KxVector4 mParam[kParamCount];
    float mErrorReduction = 0.0f;
    float mSoftness = 0.0f;
    float mUnused[2]{};
};

static_assert(offsetof(JointRecord, mRows) == 16);
static_assert(offsetof(JointRecord, mInverseInertiaA) == 16 + 4 * 32);
static_assert(offsetof(JointRecord, mParam) == 16 + 4 * 32 + 6 * 16);
static_assert(offsetof(JointRecord, mErrorReduction) == 16 + 4 * 32 + 6 * 16 + 8 * 16);
static_assert(sizeof(JointRecord) == 384);

} // namespace nPhysics
