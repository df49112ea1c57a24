#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/math/vector.h"
#include "engine/physics/solver_records.h"

namespace nPhysics {

// One solver row of a contact point: direction with the accumulated impulse,
// A's angular response with the target, B's angular response with the
// effective mass.
struct alignas(16) ContactRow {
    KxVector4 mDirection; // xyz unit direction; w accumulated impulse
    KxVector4 mResponseA; // xyz I_A⁻¹(rA × d); w target
    KxVector4 mResponseB; // xyz I_B⁻¹(rB × d); w effective mass

    float getImpulse() const { return mDirection.w; }
};

// Normal, friction 1, friction 2.
enum ContactRowIndex : uint32_t { ROW_NORMAL = 0, ROW_FRICTION1 = 1, ROW_FRICTION2 = 2, ROW_COUNT = 3 };

// A new contact point from the narrow phase.
struct alignas(16) ContactRecord {
    KxVector4 mPointA; // xyz point on A; w signed separation (negative when overlapping)
    KxVector4 mPointB; // xyz point on B; w two u16 values for the manifold header
    KxVector4 mNormal; // xyz unit normal from B towards A
};

// The persistent contact of one overlapping body pair: up to four points with
// three solver rows each, kept from step to step for warm starting. Lives in
// the physics system's manifold array.
struct alignas(16) ContactManifold {
    static constexpr uint32_t kMaxPoints = 4;
    // Fields of the state word.
    static constexpr uint32_t kAgeMask = 0x00FFFFFF;
    static constexpr uint32_t kKernelShift = 24;
    static constexpr uint32_t kKernelMask = 0x0F000000;
    static constexpr uint32_t kCountShift = 28;
    static constexpr uint32_t kCountMask = 0xF0000000;

    uint32_t mBodyA = 0;
    uint32_t mBodyB = 0;
    uint32_t mState = 0;
    uint16_t mNarrowPhaseValues[2]{};
    // Plain kind (μ, −μ, μ, −μ); friction-curve kind (μ, μ, μ, μ).
    KxVector4 mFrictionBounds;
    float mSeparation[kMaxPoints]{};
    // Lane 0 u32 sliding mask, lane 1 unused, lanes 2 and 3 effective inverse masses of A and B.
    KxVector4 mMass;
    KxVector4 mArmA[kMaxPoints];
    KxVector4 mArmB[kMaxPoints];
    ContactRow mRows[kMaxPoints][ROW_COUNT];
    KxVector4 mLocalA[kMaxPoints];
    KxVector4 mLocalB[kMaxPoints];

    // The point count; a corrupt count above four reads as four.
    uint32_t getPointCount() const
    {
        const uint32_t count = mState >> kCountShift;
        return count < kMaxPoints ? count : kMaxPoints;
    }
    void setPointCount(uint32_t count) { mState = (mState & ~kCountMask) | (count << kCountShift); }
    uint32_t getKernelIndex() const { return (mState & kKernelMask) >> kKernelShift; }
    void setKernelIndex(uint32_t k) { mState = (mState & ~kKernelMask) | ((k << kKernelShift) & kKernelMask); }
    uint32_t getAge() const { return mState & kAgeMask; }
    uint32_t getSlidingMask() const { return std::bit_cast<uint32_t>(mMass.x); }
    void setSlidingMask(uint32_t mask) { mMass.x = std::bit_cast<float>(mask); }

    // Moves the stored points with their bodies and drops those that have
    // separated beyond the keep separation or drifted beyond the keep drift;
    // survivors keep their order and impulses.
    void refresh(const SolverBody& stateA, const SolverBody& stateB, const ManifoldThresholds& thresholds);
    // Merges one new point: replaces a close one (keeping its impulses), or
    // is added or replaces a point so that the points span a large area.
    void addContact(const SolverBody& stateA, const SolverBody& stateB, const ContactRecord& contact,
                    const ManifoldThresholds& thresholds);
    // Copies point from into slot to: separation, local points, arms and each
    // row's direction with its impulse.
    void copyEntry(uint32_t from, uint32_t to);
};

static_assert(offsetof(ContactManifold, mFrictionBounds) == 16);
static_assert(offsetof(ContactManifold, mArmA) == 64);
static_assert(offsetof(ContactManifold, mRows) == 64 + 2 * 4 * 16);
static_assert(sizeof(ContactManifold) == 64 + 2 * 4 * 16 + 4 * 3 * 48 + 2 * 4 * 16);

} // namespace nPhysics
