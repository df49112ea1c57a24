#pragma once

#include <cstdint>

#include "engine/math/simd4.h"

// Sorting of (u32 key, u32 record index) pairs for the physics worker: an
// in-core comb sort over four-key vectors on one worker, and two merges with
// which two workers build the lower and the upper half of one merged run at
// the same time. Keys compare as unsigned integers; every count is a multiple
// of 32 (asserted).
namespace nPhysics {

// Sorts n keys with their indices. On return out holds the keys ascending and
// keys holds the matching indices; indices is left in an intermediate order.
// All three arrays are 16-byte aligned and n entries long.
template <class Simd>
void sortKeysWith(uint32_t* keys, uint32_t* indices, uint32_t* out, uint32_t n);

inline void sortKeys(uint32_t* keys, uint32_t* indices, uint32_t* out, uint32_t n)
{
    sortKeysWith<KxSimd4>(keys, indices, out, n);
}

// A and B are sorted runs of n entries; writes the n smallest of the 2n, in
// order, to outKeys / outIndices[0 … n − 1]. Among equal keys A's come first.
void mergeKeysFront(const uint32_t* keysA, const uint32_t* indicesA, const uint32_t* keysB, const uint32_t* indicesB,
                    uint32_t* outKeys, uint32_t* outIndices, uint32_t n);
// The same runs; writes the n largest of the 2n, in order, filling out from
// its end. Front and back merges of one pair write disjoint halves.
void mergeKeysBack(const uint32_t* keysA, const uint32_t* indicesA, const uint32_t* keysB, const uint32_t* indicesB,
                   uint32_t* outKeys, uint32_t* outIndices, uint32_t n);

extern template void sortKeysWith<KxSimd4Scalar>(uint32_t*, uint32_t*, uint32_t*, uint32_t);
#if defined(__SSE2__)
extern template void sortKeysWith<KxSimd4Sse2>(uint32_t*, uint32_t*, uint32_t*, uint32_t);
#endif

} // namespace nPhysics
