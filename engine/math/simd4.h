#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Four-lane operations for the hot loops: 32-bit unsigned lanes for the
// loops that treat four keys as one vector, f32 lanes for the solver rows.
// Two back ends with the same functions: plain scalar lanes everywhere, SSE2
// on x86-64. KxSimd4 names the one in use; both give the same lanes bit for
// bit (every float lane is one IEEE operation in the same order, and no
// estimate instructions are used), and the tests hold them to it.

// Scalar lanes: the reference back end and the fallback off x86-64.
struct KxSimd4Scalar {
    struct U4 {
        uint32_t lane[4];
    };

    static U4 load(const uint32_t* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static U4 zeroU() { return {{0, 0, 0, 0}}; }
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
    struct F4 {
        float lane[4];
    };

    static F4 loadF(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static void storeF(float* p, F4 a) { std::memcpy(p, a.lane, sizeof(a.lane)); }
    static F4 splat(float v) { return {{v, v, v, v}}; }
    static F4 add(F4 a, F4 b)
    {
        return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1], a.lane[2] + b.lane[2], a.lane[3] + b.lane[3]}};
    }
    static F4 sub(F4 a, F4 b)
    {
        return {{a.lane[0] - b.lane[0], a.lane[1] - b.lane[1], a.lane[2] - b.lane[2], a.lane[3] - b.lane[3]}};
    }
    static F4 mul(F4 a, F4 b)
    {
        return {{a.lane[0] * b.lane[0], a.lane[1] * b.lane[1], a.lane[2] * b.lane[2], a.lane[3] * b.lane[3]}};
    }
    // xyz: a × b; w: a.w·b.w − a.w·b.w (0 for finite lanes).
    static F4 cross(F4 a, F4 b)
    {
        const float* x = a.lane;
        const float* y = b.lane;
        return {{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0],
                 x[3] * y[3] - x[3] * y[3]}};
    }
    // (a.x·b.x + a.y·b.y) + a.z·b.z.
    static float dot3(F4 a, F4 b) { return (a.lane[0] * b.lane[0] + a.lane[1] * b.lane[1]) + a.lane[2] * b.lane[2]; }
    // Lane 3 set to 0.
    // All bits of a lane set where a <= b (false with NaN).
    static U4 lessEqual(F4 a, F4 b)
    {
        U4 r;
        for (int i = 0; i < 4; ++i) {
            r.lane[i] = a.lane[i] <= b.lane[i] ? 0xFFFFFFFFu : 0u;
        }
        return r;
    }
    static U4 bitAnd(U4 a, U4 b)
    {
        U4 r;
        for (int i = 0; i < 4; ++i) {
            r.lane[i] = a.lane[i] & b.lane[i];
        }
        return r;
    }
    // Sign bits cleared.
    static F4 absF(F4 a)
    {
        F4 r;
        for (int i = 0; i < 4; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &a.lane[i], 4);
            bits &= 0x7FFFFFFFu;
            std::memcpy(&r.lane[i], &bits, 4);
        }
        return r;
    }
    // Bit i set where the top bit of lane i is set.
    static uint32_t laneBits(U4 mask)
    {
        uint32_t r = 0;
        for (int i = 0; i < 4; ++i) {
            r |= (mask.lane[i] >> 31) << i;
        }
        return r;
    }
    static F4 clearW(F4 a)
    {
        a.lane[3] = 0.0f;
        return a;
    }

    static void prefetch(const void* p) { __builtin_prefetch(p, 0, 0); }
    static void storeFence() { std::atomic_thread_fence(std::memory_order_release); }
};

#if defined(__SSE2__)
// SSE2 lanes.
struct KxSimd4Sse2 {
    using U4 = __m128i;

    static U4 load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static U4 zeroU() { return _mm_setzero_si128(); }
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
    using F4 = __m128;

    // p is 16-byte aligned.
    static F4 loadF(const float* p) { return _mm_load_ps(p); }
    static void storeF(float* p, F4 a) { _mm_store_ps(p, a); }
    static F4 splat(float v) { return _mm_set1_ps(v); }
    static F4 add(F4 a, F4 b) { return _mm_add_ps(a, b); }
    static F4 sub(F4 a, F4 b) { return _mm_sub_ps(a, b); }
    static F4 mul(F4 a, F4 b) { return _mm_mul_ps(a, b); }
    static F4 cross(F4 a, F4 b)
    {
        const __m128 aYzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128 bZxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
        const __m128 aZxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
        const __m128 bYzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
        return _mm_sub_ps(_mm_mul_ps(aYzx, bZxy), _mm_mul_ps(aZxy, bYzx));
    }
    static float dot3(F4 a, F4 b)
    {
        const __m128 p = _mm_mul_ps(a, b);
        const __m128 xy = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
        return _mm_cvtss_f32(_mm_add_ss(xy, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2))));
    }
    static U4 lessEqual(F4 a, F4 b) { return _mm_castps_si128(_mm_cmple_ps(a, b)); }
    static U4 bitAnd(U4 a, U4 b) { return _mm_and_si128(a, b); }
    static F4 absF(F4 a) { return _mm_and_ps(a, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }
    static uint32_t laneBits(U4 mask) { return uint32_t(_mm_movemask_ps(_mm_castsi128_ps(mask))); }
    static F4 clearW(F4 a) { return _mm_and_ps(a, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))); }

    static void prefetch(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_NTA); }
    static void storeFence() { _mm_sfence(); }
};

using KxSimd4 = KxSimd4Sse2;
#else
using KxSimd4 = KxSimd4Scalar;
#endif
