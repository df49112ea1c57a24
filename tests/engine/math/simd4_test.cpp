#include "engine/math/simd4.h"

#include <cstdint>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#if defined(__SSE2__)
namespace {

// Lanes drawn so that equal keys, sign-bit neighbours and extremes all occur.
uint32_t drawLane(std::mt19937& rng)
{
    static constexpr uint32_t kSpecial[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFFu};
    return rng() % 3 == 0 ? kSpecial[rng() % 6] : rng();
}

template <class Simd>
void toLanes(typename Simd::U4 v, uint32_t* out)
{
    Simd::store(out, v);
}

// Runs one operation on both back ends and compares the lanes bit for bit.
template <class Op>
void expectBackEndsAgree(Op op)
{
    std::mt19937 rng(17);
    for (int round = 0; round < 2000; ++round) {
        uint32_t in[4][4];
        for (auto& v : in) {
            for (uint32_t& lane : v) {
                lane = drawLane(rng);
            }
        }
        uint32_t scalarOut[4][4];
        uint32_t sseOut[4][4];
        op.template run<KxSimd4Scalar>(in, scalarOut);
        op.template run<KxSimd4Sse2>(in, sseOut);
        for (int v = 0; v < 4; ++v) {
            for (int lane = 0; lane < 4; ++lane) {
                ASSERT_EQ(scalarOut[v][lane], sseOut[v][lane]) << "vector " << v << " lane " << lane;
            }
        }
    }
}

struct CompareSelectOp {
    template <class S>
    void run(const uint32_t (&in)[4][4], uint32_t (&out)[4][4])
    {
        const auto a = S::load(in[0]);
        const auto b = S::load(in[1]);
        const auto gt = S::greaterU(a, b);
        S::store(out[0], gt);
        S::store(out[1], S::select(gt, b, a));
        S::store(out[2], S::clearLane3(S::bitOr(gt, S::load(in[2]))));
        out[3][0] = S::anySet(gt) ? 1 : 0;
        out[3][1] = S::anySet(S::clearLane3(S::load(in[3]))) ? 1 : 0;
        out[3][2] = out[3][3] = 0;
    }
};

struct ShuffleOp {
    template <class S>
    void run(const uint32_t (&in)[4][4], uint32_t (&out)[4][4])
    {
        auto a = S::load(in[0]);
        auto b = S::load(in[1]);
        auto c = S::load(in[2]);
        auto d = S::load(in[3]);
        S::transpose(a, b, c, d);
        S::store(out[0], S::rotateLeft(a));
        S::store(out[1], S::rotateRight(b));
        S::store(out[2], c);
        S::store(out[3], d);
    }
};

// Float lanes: finite values of mixed magnitude, signed zeros included.
struct FloatOp {
    template <class S>
    void run(const uint32_t (&in)[4][4], uint32_t (&out)[4][4])
    {
        alignas(16) float f[4][4];
        for (int v = 0; v < 4; ++v) {
            for (int lane = 0; lane < 4; ++lane) {
                const uint32_t bits = in[v][lane];
                f[v][lane] = static_cast<float>(static_cast<int32_t>(bits % 2001) - 1000) /
                             static_cast<float>(1 + (bits >> 20) % 97);
            }
        }
        const auto a = S::loadF(f[0]);
        const auto b = S::loadF(f[1]);
        const auto c = S::loadF(f[2]);
        alignas(16) float r[4][4];
        S::storeF(r[0], S::cross(a, b));
        S::storeF(r[1], S::clearW(S::sub(S::mul(a, S::splat(f[3][0])), S::add(b, c))));
        S::storeF(r[2], S::mul(S::cross(c, a), b));
        r[3][0] = S::dot3(a, b);
        r[3][1] = S::dot3(S::cross(a, b), c);
        r[3][2] = -S::dot3(c, c);
        r[3][3] = 0.0f;
        std::memcpy(out, r, sizeof(r));
    }
};

// Float compares on raw lanes: NaNs, infinities and signed zeros occur.
struct FloatCompareOp {
    template <class S>
    void run(const uint32_t (&in)[4][4], uint32_t (&out)[4][4])
    {
        alignas(16) float f[2][4];
        std::memcpy(f, in, sizeof(f));
        const auto a = S::loadF(f[0]);
        const auto b = S::loadF(f[1]);
        const auto le = S::lessEqual(a, b);
        S::store(out[0], le);
        S::store(out[1], S::bitAnd(le, S::load(in[2])));
        alignas(16) float r[4];
        S::storeF(r, S::absF(a));
        std::memcpy(out[2], r, sizeof(r));
        out[3][0] = S::laneBits(le);
        out[3][1] = S::laneBits(S::load(in[3]));
        out[3][2] = out[3][3] = 0;
    }
};

TEST(Simd4, FloatComparesAgreeOnBothBackEnds)
{
    expectBackEndsAgree(FloatCompareOp{});
}

TEST(Simd4, FloatLanesAgreeOnBothBackEnds)
{
    expectBackEndsAgree(FloatOp{});
}

TEST(Simd4, CompareAndSelectAgreeOnBothBackEnds)
{
    expectBackEndsAgree(CompareSelectOp{});
}

TEST(Simd4, ShufflesAgreeOnBothBackEnds)
{
    expectBackEndsAgree(ShuffleOp{});
}

TEST(Simd4, GreaterComparesUnsigned)
{
    const uint32_t a[4] = {0x80000000u, 0x7FFFFFFFu, 5u, 0xFFFFFFFFu};
    const uint32_t b[4] = {0x7FFFFFFFu, 0x80000000u, 5u, 0u};
    uint32_t out[4];
    KxSimd4Sse2::store(out, KxSimd4Sse2::greaterU(KxSimd4Sse2::load(a), KxSimd4Sse2::load(b)));
    EXPECT_EQ(out[0], 0xFFFFFFFFu);
    EXPECT_EQ(out[1], 0u);
    EXPECT_EQ(out[2], 0u);
    EXPECT_EQ(out[3], 0xFFFFFFFFu);
}

} // namespace
#endif
