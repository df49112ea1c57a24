#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Four-lane operations on 32-bit unsigned lanes for the hot loops that treat
// four keys as one vector. Two back ends with the same functions: plain
// scalar lanes everywhere, SSE2 on x86-64. KxSimd4 names the one in use; both
// give the same lanes bit for bit, and the tests hold them to it.

// Scalar lanes: the reference back end and the fallback off x86-64.
struct KxSimd4Scalar {
    struct U4 {
        uint32_t lane[4];
    };

    static U4 load(const uint32_t* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static void store(uint32_t* p, U4 a) { std::memcpy(p, a.lane, sizeof(a.lane)); }

    // All bits of a lane set where a > b as unsigned values.
    static U4 greaterU(U4 a, U4 b)
    {
        U4 r;
        for (int i = 0; i < 4; ++i) {
            r.lane[i] = a.lane[i] > b.lane[i] ? 0xFFFFFFFFu : 0u;
        }
        return r;
    }
    // Lanes of a where mask is set, else of b.
    static U4 select(U4 mask, U4 a, U4 b)
    {
        U4 r;
        for (int i = 0; i < 4; ++i) {
            r.lane[i] = (a.lane[i] & mask.lane[i]) | (b.lane[i] & ~mask.lane[i]);
        }
        return r;
    }
    static U4 bitOr(U4 a, U4 b)
    {
        U4 r;
        for (int i = 0; i < 4; ++i) {
            r.lane[i] = a.lane[i] | b.lane[i];
        }
        return r;
    }
    // Lane 3 cleared, the rest kept.
    static U4 clearLane3(U4 a)
    {
        a.lane[3] = 0;
        return a;
    }
    // True when any bit of any lane is set.
    static bool anySet(U4 mask) { return (mask.lane[0] | mask.lane[1] | mask.lane[2] | mask.lane[3]) != 0; }
    // Lane i takes lane i + 1; lane 3 takes lane 0.
    static U4 rotateLeft(U4 a) { return {{a.lane[1], a.lane[2], a.lane[3], a.lane[0]}}; }
    // Lane i takes lane i − 1; lane 0 takes lane 3.
    static U4 rotateRight(U4 a) { return {{a.lane[3], a.lane[0], a.lane[1], a.lane[2]}}; }
    // 4 x 4 transposition: lane j of vector i becomes lane i of vector j.
    static void transpose(U4& a, U4& b, U4& c, U4& d)
    {
        U4* v[4] = {&a, &b, &c, &d};
        for (int i = 0; i < 4; ++i) {
            for (int j = i + 1; j < 4; ++j) {
                const uint32_t t = v[i]->lane[j];
                v[i]->lane[j] = v[j]->lane[i];
                v[j]->lane[i] = t;
            }
        }
    }
    static void prefetch(const void* p) { __builtin_prefetch(p, 0, 0); }
    static void storeFence() { std::atomic_thread_fence(std::memory_order_release); }
};

#if defined(__SSE2__)
// SSE2 lanes.
struct KxSimd4Sse2 {
    using U4 = __m128i;

    static U4 load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint32_t* p, U4 a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a); }

    // SSE2 has only the signed compare: flip it where the sign bits differ.
    static U4 greaterU(U4 a, U4 b)
    {
        const __m128i signsDiffer = _mm_srai_epi32(_mm_xor_si128(a, b), 31);
        return _mm_xor_si128(_mm_cmpgt_epi32(a, b), signsDiffer);
    }
    static U4 select(U4 mask, U4 a, U4 b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }
    static U4 bitOr(U4 a, U4 b) { return _mm_or_si128(a, b); }
    static U4 clearLane3(U4 a) { return _mm_and_si128(a, _mm_set_epi32(0, -1, -1, -1)); }
    static bool anySet(U4 mask) { return _mm_movemask_epi8(_mm_cmpeq_epi32(mask, _mm_setzero_si128())) != 0xFFFF; }
    static U4 rotateLeft(U4 a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(0, 3, 2, 1)); }
    static U4 rotateRight(U4 a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 1, 0, 3)); }
    static void transpose(U4& a, U4& b, U4& c, U4& d)
    {
        const __m128i t0 = _mm_unpacklo_epi32(a, b);
        const __m128i t1 = _mm_unpacklo_epi32(c, d);
        const __m128i t2 = _mm_unpackhi_epi32(a, b);
        const __m128i t3 = _mm_unpackhi_epi32(c, d);
        a = _mm_unpacklo_epi64(t0, t1);
        b = _mm_unpackhi_epi64(t0, t1);
        c = _mm_unpacklo_epi64(t2, t3);
        d = _mm_unpackhi_epi64(t2, t3);
    }
    static void prefetch(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_NTA); }
    static void storeFence() { _mm_sfence(); }
};

using KxSimd4 = KxSimd4Sse2;
#else
using KxSimd4 = KxSimd4Scalar;
#endif
