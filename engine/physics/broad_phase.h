#pragma once

#include <cstdint>

#include "engine/math/vector.h"

// The broad phase's kernels: boxes quantised to 16 bits inside the world
// box, keyed by their minimum on the sweep axis, and a sweep over the boxes
// sorted by key that writes a record for every pair the filter lets pair
// and whose boxes overlap.
namespace nPhysics {

class System;

// A body's or phantom's box as the prediction writes it.
struct FloatBox {
    KxVector3 mMax;
    uint32_t mId;
    KxVector3 mMin;
    uint32_t mFlags;
};

// The lanes past the three axes never separate two boxes.
struct QuantizedBox {
    int16_t mMin[4];
    int16_t mMax[4];
    uint32_t mId;
    uint32_t mFlags;
    uint32_t mSpare;
    uint32_t mKey;
};
static_assert(sizeof(QuantizedBox) == 32);

// A new pair: the lower id first; key = lower + 65536 x higher.
struct BroadPhasePair {
    uint32_t mLowerId;
    uint32_t mHigherId;
    uint32_t mLowerFlags;
    uint32_t mHigherFlags;
    uint32_t mWord4;
    uint32_t mWord5;
    uint32_t mWord6;
    uint32_t mKey;
};
static_assert(sizeof(BroadPhasePair) == 32);

// A phantom overlapping a body: the low 16 bits of both ids.
struct PhantomPair {
    uint16_t mPhantom;
    uint16_t mBody;
};
static_assert(sizeof(PhantomPair) == 4);

// One job of the broad phase's parallel phases; the phase fills it, the
// kernel reads its inputs and writes its results back.
struct BroadPhaseJob {
    uint32_t mAxis = 0; // the sweep axis; the dispatchers refuse others
    // Body boxes [mBegin, mBegin + mCount) of the phase's array.
    uint32_t mBegin = 0;
    uint32_t mCount = 0;
    // Axis choice: sums of the centres and of their squares.
    double mSum[3] = {};
    double mSumSquares[3] = {};
    // Quantisation: the float boxes (phantoms at mpFloatBoxes[B + i]), the
    // world box, the job's phantoms and its outputs.
    FloatBox* mpFloatBoxes = nullptr;
    uint32_t mPhantomBase = 0;
    uint32_t mPhantomBegin = 0;
    uint32_t mPhantomCount = 0;
    KxVector3 mOrigin;
    KxVector3 mScale;
    QuantizedBox* mpBodyOut = nullptr;
    QuantizedBox* mpPhantomOut = nullptr;
    uint32_t* mpOutside = nullptr;
    uint32_t mWritten = 0;
    uint32_t mOutsideCount = 0;
    // Sweeps: the sorted boxes, their filter records, the output region.
    const QuantizedBox* mpBoxes = nullptr;
    uint32_t mBoxCount = 0;
    const QuantizedBox* mpPhantoms = nullptr;
    const uint32_t* mpMasks = nullptr;
    const uint32_t* mpPhantomMasks = nullptr;
    BroadPhasePair* mpPairs = nullptr;
    PhantomPair* mpPhantomPairs = nullptr;
    uint32_t mCapacity = 0;
    uint32_t mPairCount = 0;
};

// Filter records are eight words per box.
static constexpr uint32_t kFilterWords = 8;
// A body whose box pokes out of the world box gets this worker flag.
static constexpr uint32_t kFlagOutside = 0x20;

// A job's share of n items over t threads: ceil(n / t), at least 8, taken
// up to a multiple of 4.
uint32_t getJobShare(uint32_t items, uint32_t threads);
// The axis along which the centres spread most; equal variances choose the
// later axis.
uint32_t chooseSweepAxis(const KxVector3& variance);
// A body box, false (nothing written) when any bound leaves [-1, 1] once
// normalised by origin and scale (1 / world half size).
bool quantizeBodyBox(const FloatBox& box, const KxVector3& origin, const KxVector3& scale, uint32_t axis,
                     QuantizedBox* out);
// A phantom box: clamped to the world box, never outside.
void quantizePhantomBox(const FloatBox& box, const KxVector3& origin, const KxVector3& scale, uint32_t axis,
                        QuantizedBox* out);
// Whether two filter records let their boxes pair.
bool canPair(const uint32_t* a, const uint32_t* b);
// Touching boxes overlap.
bool overlaps(const QuantizedBox& a, const QuantizedBox& b);
// The sweep over boxes [begin, end) of the count sorted by key, each
// against the following boxes until one starts past its end on the axis;
// masks holds each box's filter record. Writes at most capacity records
// (the rest are not written) and returns the number written.
uint32_t sweepPairs(const QuantizedBox* boxes, const uint32_t* masks, uint32_t count, uint32_t begin, uint32_t end,
                    uint32_t axis, BroadPhasePair* out, uint32_t capacity);
// The phantom sweep over phantoms [begin, end): each against the sorted
// body boxes from the first until one starts past the phantom's end.
uint32_t sweepPhantoms(const QuantizedBox* phantoms, const uint32_t* phantomMasks, uint32_t begin, uint32_t end,
                       const QuantizedBox* boxes, const uint32_t* masks, uint32_t count, uint32_t axis,
                       PhantomPair* out, uint32_t capacity);

// Per-axis job bodies over the system's broad-phase job record.
void quantizeBoxesX(System& system, uint32_t job);
void quantizeBoxesY(System& system, uint32_t job);
void quantizeBoxesZ(System& system, uint32_t job);
void sweepPairsX(System& system, uint32_t job);
void sweepPairsY(System& system, uint32_t job);
void sweepPairsZ(System& system, uint32_t job);
void sweepPhantomsX(System& system, uint32_t job);
void sweepPhantomsY(System& system, uint32_t job);
void sweepPhantomsZ(System& system, uint32_t job);
// The dispatchers: the variant of the job's axis; any other axis is fatal.
void jobQuantizeBoxes(System& system, uint32_t job);
void jobDetectPhantomPairs(System& system, uint32_t job);
void jobDetectPairs(System& system, uint32_t job);

} // namespace nPhysics
