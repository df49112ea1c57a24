#include "engine/physics/key_sort.h"

#include <cassert>

namespace nPhysics {

namespace {

constexpr uint32_t kBlock = 32;
constexpr uint32_t kLanes = 4;
// 1 / 1.3, the comb sort's shrink factor.
constexpr float kShrink = 0.769231f;
// How far ahead the merges prefetch their runs.
constexpr uint32_t kPrefetchAhead = 64;

// One vector of keys with the vector of their indices.
template <class Simd>
struct KeyVector {
    typename Simd::U4 key;
    typename Simd::U4 index;
};

template <class Simd>
KeyVector<Simd> loadVector(const uint32_t* keys, const uint32_t* indices, uint32_t v)
{
    return {Simd::load(keys + v * kLanes), Simd::load(indices + v * kLanes)};
}

template <class Simd>
void storeVector(uint32_t* keys, uint32_t* indices, uint32_t v, const KeyVector<Simd>& kv)
{
    Simd::store(keys + v * kLanes, kv.key);
    Simd::store(indices + v * kLanes, kv.index);
}

// Lane-wise: the lower key (with its index) to a, the higher to b. Returns
// the mask of the lanes that swapped.
template <class Simd>
typename Simd::U4 compareExchange(KeyVector<Simd>& a, KeyVector<Simd>& b)
{
    const typename Simd::U4 swap = Simd::greaterU(a.key, b.key);
    const KeyVector<Simd> lo{Simd::select(swap, b.key, a.key), Simd::select(swap, b.index, a.index)};
    const KeyVector<Simd> hi{Simd::select(swap, a.key, b.key), Simd::select(swap, a.index, b.index)};
    a = lo;
    b = hi;
    return swap;
}

// Sorts each block of 16 keys into four vectors of four ascending keys.
template <class Simd>
void sortKeyBlocks(uint32_t* keys, uint32_t* indices, uint32_t n)
{
    for (uint32_t v = 0; v < n / kLanes; v += 4) {
        KeyVector<Simd> q0 = loadVector<Simd>(keys, indices, v);
        KeyVector<Simd> q1 = loadVector<Simd>(keys, indices, v + 1);
        KeyVector<Simd> q2 = loadVector<Simd>(keys, indices, v + 2);
        KeyVector<Simd> q3 = loadVector<Simd>(keys, indices, v + 3);
        compareExchange(q0, q1);
        compareExchange(q2, q3);
        compareExchange(q0, q2);
        compareExchange(q1, q3);
        compareExchange(q1, q2);
        Simd::transpose(q0.key, q1.key, q2.key, q3.key);
        Simd::transpose(q0.index, q1.index, q2.index, q3.index);
        storeVector(keys, indices, v, q0);
        storeVector(keys, indices, v + 1, q1);
        storeVector(keys, indices, v + 2, q2);
        storeVector(keys, indices, v + 3, q3);
    }
}

// Compares the end of each column (lanes 0-2 of a) with the start of the
// next (lanes 1-3 of b). Returns the mask of the lanes that swapped.
template <class Simd>
typename Simd::U4 exchangeKeyVectorsRotated(KeyVector<Simd>& a, KeyVector<Simd>& b)
{
    KeyVector<Simd> rotated{Simd::rotateLeft(b.key), Simd::rotateLeft(b.index)};
    const typename Simd::U4 swap = Simd::clearLane3(Simd::greaterU(a.key, rotated.key));
    const KeyVector<Simd> lo{Simd::select(swap, rotated.key, a.key), Simd::select(swap, rotated.index, a.index)};
    rotated = {Simd::select(swap, a.key, rotated.key), Simd::select(swap, a.index, rotated.index)};
    a = lo;
    b = {Simd::rotateRight(rotated.key), Simd::rotateRight(rotated.index)};
    return swap;
}

// Comb sort over the n / 4 vectors; afterwards the keys ascend in column
// order (lane 0 of every vector, then lane 1, …).
template <class Simd>
void combSortKeyVectors(uint32_t* keys, uint32_t* indices, uint32_t n)
{
    const uint32_t count = n / kLanes;
    if (count == 0) {
        return;
    }
    auto pairAt = [&](uint32_t a, uint32_t b, auto exchange) {
        KeyVector<Simd> va = loadVector<Simd>(keys, indices, a);
        KeyVector<Simd> vb = loadVector<Simd>(keys, indices, b);
        const typename Simd::U4 swapped = exchange(va, vb);
        storeVector(keys, indices, a, va);
        storeVector(keys, indices, b, vb);
        return Simd::anySet(swapped);
    };
    auto straight = [](KeyVector<Simd>& a, KeyVector<Simd>& b) { return compareExchange(a, b); };
    auto rotated = [](KeyVector<Simd>& a, KeyVector<Simd>& b) { return exchangeKeyVectorsRotated(a, b); };

    uint32_t gap = static_cast<uint32_t>(static_cast<float>(count) * kShrink);
    while (gap > 1) {
        for (uint32_t i = 0; i < count - gap; ++i) {
            pairAt(i, i + gap, straight);
        }
        for (uint32_t k = 0; k < gap; ++k) {
            pairAt(count - gap + k, k, rotated);
        }
        gap = static_cast<uint32_t>(static_cast<float>(gap) * kShrink);
    }
    // Gap-1 passes until one exchanges nothing; the vector carried from one
    // pair to the next stays in registers, and the swap masks are gathered.
    bool exchanged = true;
    while (exchanged) {
        typename Simd::U4 swapped = Simd::zeroU();
        KeyVector<Simd> previous = loadVector<Simd>(keys, indices, 0);
        for (uint32_t i = 1; i < count; ++i) {
            KeyVector<Simd> current = loadVector<Simd>(keys, indices, i);
            swapped = Simd::bitOr(swapped, compareExchange(previous, current));
            storeVector(keys, indices, i - 1, previous);
            previous = current;
        }
        storeVector(keys, indices, count - 1, previous);
        exchanged = Simd::anySet(swapped) || pairAt(count - 1, 0, rotated);
    }
}

// Lane j of every vector, in vector order, to the j-th quarter of dst.
template <class Simd>
void transposeColumns(const uint32_t* src, uint32_t* dst, uint32_t n)
{
    const uint32_t count = n / kLanes;
    for (uint32_t v = 0; v < count; v += 8) {
        for (uint32_t k = 0; k < 8; ++k) {
            uint32_t lanes[kLanes];
            Simd::store(lanes, Simd::load(src + (v + k) * kLanes));
            for (uint32_t j = 0; j < kLanes; ++j) {
                dst[j * count + v + k] = lanes[j];
            }
        }
    }
}

// Keys to out, then indices to the key array (whose keys are no longer needed).
template <class Simd>
void transposeSortedKeys(uint32_t* keys, const uint32_t* indices, uint32_t* out, uint32_t n)
{
    transposeColumns<Simd>(keys, out, n);
    transposeColumns<Simd>(indices, keys, n);
    Simd::storeFence();
}

} // namespace

template <class Simd>
void sortKeysWith(uint32_t* keys, uint32_t* indices, uint32_t* out, uint32_t n)
{
    assert(n % kBlock == 0);
    sortKeyBlocks<Simd>(keys, indices, n);
    combSortKeyVectors<Simd>(keys, indices, n);
    transposeSortedKeys<Simd>(keys, indices, out, n);
}

template void sortKeysWith<KxSimd4Scalar>(uint32_t*, uint32_t*, uint32_t*, uint32_t);
#if defined(__SSE2__)
template void sortKeysWith<KxSimd4Sse2>(uint32_t*, uint32_t*, uint32_t*, uint32_t);
#endif

void mergeKeysFront(const uint32_t* keysA, const uint32_t* indicesA, const uint32_t* keysB, const uint32_t* indicesB,
                    uint32_t* outKeys, uint32_t* outIndices, uint32_t n)
{
    assert(n % kBlock == 0);
    uint32_t i = 0;
    uint32_t j = 0;
    for (uint32_t block = 0; block < n; block += kBlock) {
        KxSimd4::prefetch(keysA + i + kPrefetchAhead);
        KxSimd4::prefetch(keysB + j + kPrefetchAhead);
        for (uint32_t k = block; k < block + kBlock; ++k) {
            // i and j stay below n: n outputs never exhaust a run before the last one.
            if (j < n && (i >= n || keysB[j] < keysA[i])) {
                outKeys[k] = keysB[j];
                outIndices[k] = indicesB[j++];
            } else {
                outKeys[k] = keysA[i];
                outIndices[k] = indicesA[i++];
            }
        }
    }
}

void mergeKeysBack(const uint32_t* keysA, const uint32_t* indicesA, const uint32_t* keysB, const uint32_t* indicesB,
                   uint32_t* outKeys, uint32_t* outIndices, uint32_t n)
{
    assert(n % kBlock == 0);
    int64_t i = static_cast<int64_t>(n) - 1;
    int64_t j = i;
    for (int64_t block = static_cast<int64_t>(n); block > 0; block -= kBlock) {
        KxSimd4::prefetch(keysA + (i >= kPrefetchAhead ? i - kPrefetchAhead : 0));
        KxSimd4::prefetch(keysB + (j >= kPrefetchAhead ? j - kPrefetchAhead : 0));
        for (int64_t k = block - 1; k >= block - static_cast<int64_t>(kBlock); --k) {
            if (i >= 0 && (j < 0 || keysA[i] > keysB[j])) {
                outKeys[k] = keysA[i];
                outIndices[k] = indicesA[i--];
            } else {
                outKeys[k] = keysB[j];
                outIndices[k] = indicesB[j--];
            }
        }
    }
}

} // namespace nPhysics
