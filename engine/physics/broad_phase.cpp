#include "engine/physics/broad_phase.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object/fatal_error.h"
#include "engine/physics/system.h"

namespace nPhysics {

namespace {

constexpr float kQuantum = 32767.0f;
constexpr uint32_t kKeyBias = 0x8000;
constexpr uint32_t kMinShare = 8;

float lane(const KxVector3& v, uint32_t axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// Nearest integer, ties to even.
int16_t quantize(float normalised)
{
    return int16_t(std::nearbyint(normalised * kQuantum));
}

void write(const FloatBox& box, const float min[3], const float max[3], uint32_t axis, QuantizedBox* out)
{
    for (uint32_t k = 0; k < 3; ++k) {
        out->mMin[k] = quantize(min[k]);
        out->mMax[k] = quantize(max[k]);
    }
    out->mMin[3] = 0;
    out->mMax[3] = 0x7FFF;
    out->mId = box.mId;
    out->mFlags = box.mFlags;
    out->mKey = uint32_t(int32_t(out->mMin[axis]) + int32_t(kKeyBias));
}

template <uint32_t Axis>
void quantizeBoxes(System& system, uint32_t job)
{
    BroadPhaseJob& r = system.getBroadPhaseJob(job);
    r.mWritten = r.mOutsideCount = 0;
    for (uint32_t i = r.mBegin; i < r.mBegin + r.mCount; ++i) {
        FloatBox& box = r.mpFloatBoxes[i];
        if (quantizeBodyBox(box, r.mOrigin, r.mScale, Axis, &r.mpBodyOut[r.mWritten])) {
            ++r.mWritten;
            continue;
        }
        r.mpOutside[r.mOutsideCount++] = box.mId;
        box.mFlags |= kFlagOutside;
    }
    for (uint32_t i = 0; i < r.mPhantomCount; ++i) {
        const FloatBox& box = r.mpFloatBoxes[r.mPhantomBase + r.mPhantomBegin + i];
        quantizePhantomBox(box, r.mOrigin, r.mScale, Axis, &r.mpPhantomOut[i]);
    }
}

template <uint32_t Axis>
void sweepPairsAlong(System& system, uint32_t job)
{
    BroadPhaseJob& r = system.getBroadPhaseJob(job);
    r.mPairCount =
        sweepPairs(r.mpBoxes, r.mpMasks, r.mBoxCount, r.mBegin, r.mBegin + r.mCount, Axis, r.mpPairs, r.mCapacity);
}

template <uint32_t Axis>
void sweepPhantomsAlong(System& system, uint32_t job)
{
    BroadPhaseJob& r = system.getBroadPhaseJob(job);
    r.mPairCount = sweepPhantoms(r.mpPhantoms, r.mpPhantomMasks, r.mBegin, r.mBegin + r.mCount, r.mpBoxes, r.mpMasks,
                                 r.mBoxCount, Axis, r.mpPhantomPairs, r.mCapacity);
}

using JobBody = void (*)(System&, uint32_t);

} // namespace

void quantizeBoxesX(System& system, uint32_t job)
{
    quantizeBoxes<0>(system, job);
}
void quantizeBoxesY(System& system, uint32_t job)
{
    quantizeBoxes<1>(system, job);
}
void quantizeBoxesZ(System& system, uint32_t job)
{
    quantizeBoxes<2>(system, job);
}
void sweepPairsX(System& system, uint32_t job)
{
    sweepPairsAlong<0>(system, job);
}
void sweepPairsY(System& system, uint32_t job)
{
    sweepPairsAlong<1>(system, job);
}
void sweepPairsZ(System& system, uint32_t job)
{
    sweepPairsAlong<2>(system, job);
}
void sweepPhantomsX(System& system, uint32_t job)
{
    sweepPhantomsAlong<0>(system, job);
}
void sweepPhantomsY(System& system, uint32_t job)
{
    sweepPhantomsAlong<1>(system, job);
}
void sweepPhantomsZ(System& system, uint32_t job)
{
    sweepPhantomsAlong<2>(system, job);
}

void jobQuantizeBoxes(System& system, uint32_t job)
{
    static constexpr JobBody kVariants[3] = {&quantizeBoxesX, &quantizeBoxesY, &quantizeBoxesZ};
    const uint32_t axis = system.getBroadPhaseJob(job).mAxis;
    if (axis > 2)
        fatalError("quantize aabb function variance error = %d.\n", static_cast<int>(axis));
    kVariants[axis](system, job);
}

void jobDetectPhantomPairs(System& system, uint32_t job)
{
    static constexpr JobBody kVariants[3] = {&sweepPhantomsX, &sweepPhantomsY, &sweepPhantomsZ};
    const uint32_t axis = system.getBroadPhaseJob(job).mAxis;
    if (axis > 2)
        fatalError("detect phantom pair function variance error = %d.\n", static_cast<int>(axis));
    kVariants[axis](system, job);
}

void jobDetectPairs(System& system, uint32_t job)
{
    static constexpr JobBody kVariants[3] = {&sweepPairsX, &sweepPairsY, &sweepPairsZ};
    const uint32_t axis = system.getBroadPhaseJob(job).mAxis;
    if (axis > 2)
        fatalError("detect pair function variance error = %d.\n", static_cast<int>(axis));
    kVariants[axis](system, job);
}

uint32_t getJobShare(uint32_t items, uint32_t threads)
{
    const uint32_t t = std::max(threads, 1u);
    const uint32_t share = std::max((items + t - 1) / t, kMinShare);
    return (share + 3) & ~3u;
}

uint32_t chooseSweepAxis(const KxVector3& v)
{
    if (v.x > v.y)
        return v.x > v.z ? 0 : 2;
    return v.y > v.z ? 1 : 2;
}

bool quantizeBodyBox(const FloatBox& box, const KxVector3& origin, const KxVector3& scale, uint32_t axis,
                     QuantizedBox* out)
{
    float min[3], max[3];
    for (uint32_t k = 0; k < 3; ++k) {
        min[k] = (lane(box.mMin, k) - lane(origin, k)) * lane(scale, k);
        max[k] = (lane(box.mMax, k) - lane(origin, k)) * lane(scale, k);
        // NaN bounds count as outside too.
        if (!(min[k] >= -1.0f) || !(max[k] <= 1.0f))
            return false;
    }
    write(box, min, max, axis, out);
    return true;
}

void quantizePhantomBox(const FloatBox& box, const KxVector3& origin, const KxVector3& scale, uint32_t axis,
                        QuantizedBox* out)
{
    float min[3], max[3];
    for (uint32_t k = 0; k < 3; ++k) {
        min[k] = std::clamp((lane(box.mMin, k) - lane(origin, k)) * lane(scale, k), -1.0f, 1.0f);
        max[k] = std::clamp((lane(box.mMax, k) - lane(origin, k)) * lane(scale, k), -1.0f, 1.0f);
    }
    write(box, min, max, axis, out);
}

bool canPair(const uint32_t* a, const uint32_t* b)
{
    if (a[0] == b[0])
        return ((a[1] & b[5]) | (b[1] & a[5])) != 0;
    return ((a[2] & b[6]) | (b[2] & a[6])) != 0 && ((a[3] & b[7]) | (b[3] & a[7])) != 0;
}

bool overlaps(const QuantizedBox& a, const QuantizedBox& b)
{
    for (uint32_t k = 0; k < 3; ++k) {
        if (a.mMin[k] > b.mMax[k] || b.mMin[k] > a.mMax[k])
            return false;
    }
    return true;
}

uint32_t sweepPairs(const QuantizedBox* boxes, const uint32_t* masks, uint32_t count, uint32_t begin, uint32_t end,
                    uint32_t axis, BroadPhasePair* out, uint32_t capacity)
{
    uint32_t written = 0;
    for (uint32_t i = begin; i < end && written < capacity; ++i) {
        const QuantizedBox& a = boxes[i];
        for (uint32_t j = i + 1; j < count; ++j) {
            const QuantizedBox& b = boxes[j];
            if (a.mMax[axis] < b.mMin[axis])
                break;
            if (!canPair(masks + i * kFilterWords, masks + j * kFilterWords) || !overlaps(a, b))
                continue;
            if (written == capacity)
                break;
            const bool aFirst = a.mId < b.mId;
            const QuantizedBox& lo = aFirst ? a : b;
            const QuantizedBox& hi = aFirst ? b : a;
            out[written++] = {lo.mId, hi.mId,      lo.mFlags, hi.mFlags,
                              0,      0xFFFFFFFFu, 0,         (lo.mId & 0xFFFF) + 65536u * (hi.mId & 0xFFFF)};
        }
    }
    return written;
}

uint32_t sweepPhantoms(const QuantizedBox* phantoms, const uint32_t* phantomMasks, uint32_t begin, uint32_t end,
                       const QuantizedBox* boxes, const uint32_t* masks, uint32_t count, uint32_t axis,
                       PhantomPair* out, uint32_t capacity)
{
    uint32_t written = 0;
    for (uint32_t p = begin; p < end; ++p) {
        const QuantizedBox& phantom = phantoms[p];
        for (uint32_t i = 0; i < count; ++i) {
            const QuantizedBox& body = boxes[i];
            if (body.mMin[axis] > phantom.mMax[axis])
                break;
            if (!canPair(phantomMasks + p * kFilterWords, masks + i * kFilterWords) || !overlaps(phantom, body))
                continue;
            if (written == capacity)
                return written;
            out[written++] = {uint16_t(phantom.mId), uint16_t(body.mId)};
        }
    }
    return written;
}

} // namespace nPhysics
