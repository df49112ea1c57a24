#include "engine/physics/key_sort.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Pair = std::pair<uint32_t, uint32_t>; // key, index

struct alignas(16) Arrays {
    std::vector<uint32_t> keys;
    std::vector<uint32_t> indices;
};

enum class Shape { RANDOM, SORTED, REVERSED, FEW_VALUES, TOP_BIT };

Arrays makeKeys(Shape shape, uint32_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Arrays a;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t key = 0;
        switch (shape) {
            case Shape::RANDOM:
                key = rng();
                break;
            case Shape::SORTED:
                key = i * 3;
                break;
            case Shape::REVERSED:
                key = (n - i) * 7;
                break;
            case Shape::FEW_VALUES:
                key = rng() % 3;
                break;
            case Shape::TOP_BIT:
                key = (rng() % 2 ? 0x80000000u : 0x7FFFFFFFu) + (rng() % 4) - 2;
                break;
        }
        a.keys.push_back(key);
        a.indices.push_back(i);
    }
    return a;
}

// What a stable sort makes of the pairs: the reference order of keys, and the
// pairs as a multiset.
std::vector<Pair> reference(const Arrays& a)
{
    std::vector<Pair> pairs;
    for (size_t i = 0; i < a.keys.size(); ++i) {
        pairs.emplace_back(a.keys[i], a.indices[i]);
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) { return x.first < y.first; });
    return pairs;
}

// Sorted output as pairs: out holds keys, the key array the matching indices.
template <class Simd>
std::vector<Pair> runSort(Arrays a)
{
    const uint32_t n = static_cast<uint32_t>(a.keys.size());
    std::vector<uint32_t> out(n);
    nPhysics::sortKeysWith<Simd>(a.keys.data(), a.indices.data(), out.data(), n);
    std::vector<Pair> result;
    for (uint32_t i = 0; i < n; ++i) {
        result.emplace_back(out[i], a.keys[i]);
    }
    return result;
}

void expectSameSortedMultiset(std::vector<Pair> actual, std::vector<Pair> expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        ASSERT_EQ(actual[i].first, expected[i].first) << "key order differs at " << i;
    }
    std::sort(actual.begin(), actual.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(actual, expected);
}

struct SortCase {
    Shape shape;
    uint32_t n;
};

class KeySortCases : public testing::TestWithParam<SortCase> {};

TEST_P(KeySortCases, MatchesStableSortAsKeyIndexMultiset)
{
    const SortCase c = GetParam();
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const Arrays a = makeKeys(c.shape, c.n, seed);
        const std::vector<Pair> expected = reference(a);
        expectSameSortedMultiset(runSort<KxSimd4>(a), expected);
        expectSameSortedMultiset(runSort<KxSimd4Scalar>(a), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, KeySortCases,
                         testing::Values(SortCase{Shape::RANDOM, 32}, SortCase{Shape::RANDOM, 96},
                                         SortCase{Shape::RANDOM, 4096}, SortCase{Shape::SORTED, 1024},
                                         SortCase{Shape::REVERSED, 1024}, SortCase{Shape::FEW_VALUES, 2048},
                                         SortCase{Shape::TOP_BIT, 512}, SortCase{Shape::RANDOM, 0}));

TEST(KeySort, SimdAndScalarLanesGiveTheSameArrays)
{
    const Arrays a = makeKeys(Shape::FEW_VALUES, 1024, 9);
    Arrays x = a;
    Arrays y = a;
    std::vector<uint32_t> outX(1024);
    std::vector<uint32_t> outY(1024);
    nPhysics::sortKeysWith<KxSimd4>(x.keys.data(), x.indices.data(), outX.data(), 1024);
    nPhysics::sortKeysWith<KxSimd4Scalar>(y.keys.data(), y.indices.data(), outY.data(), 1024);
    EXPECT_EQ(outX, outY);
    EXPECT_EQ(x.keys, y.keys);
    EXPECT_EQ(x.indices, y.indices);
}

TEST(KeySort, KeysCompareUnsigned)
{
    Arrays a;
    for (uint32_t i = 0; i < 32; ++i) {
        a.keys.push_back(i % 2 ? 0x80000000u : 0x7FFFFFFFu);
        a.indices.push_back(i);
    }
    const std::vector<Pair> sorted = runSort<KxSimd4>(a);
    for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(sorted[i].first, i < 16 ? 0x7FFFFFFFu : 0x80000000u);
    }
}

struct MergeResult {
    std::vector<uint32_t> keys;
    std::vector<uint32_t> indices;
};

// Both halves of one merge, each written by its own kernel.
MergeResult mergeBoth(const Arrays& a, const Arrays& b)
{
    const uint32_t n = static_cast<uint32_t>(a.keys.size());
    MergeResult r{std::vector<uint32_t>(2 * n), std::vector<uint32_t>(2 * n)};
    nPhysics::mergeKeysFront(a.keys.data(), a.indices.data(), b.keys.data(), b.indices.data(), r.keys.data(),
                             r.indices.data(), n);
    nPhysics::mergeKeysBack(a.keys.data(), a.indices.data(), b.keys.data(), b.indices.data(), r.keys.data() + n,
                            r.indices.data() + n, n);
    return r;
}

Arrays sortedRun(uint32_t n, uint32_t modulo, uint32_t firstIndex, unsigned seed)
{
    std::mt19937 rng(seed);
    Arrays a;
    for (uint32_t i = 0; i < n; ++i) {
        a.keys.push_back(modulo ? rng() % modulo : rng());
    }
    std::sort(a.keys.begin(), a.keys.end());
    for (uint32_t i = 0; i < n; ++i) {
        a.indices.push_back(firstIndex + i);
    }
    return a;
}

TEST(KeyMerge, FrontAndBackHalvesGiveTheStableMerge)
{
    struct Case {
        uint32_t n;
        uint32_t modulo; // 0: full range
    };
    for (const Case c : {Case{32, 0}, Case{256, 0}, Case{256, 4}, Case{64, 1}}) {
        const Arrays a = sortedRun(c.n, c.modulo, 0, 3);
        const Arrays b = sortedRun(c.n, c.modulo, 1000, 4);
        std::vector<Pair> expected;
        for (uint32_t i = 0; i < c.n; ++i) {
            expected.emplace_back(a.keys[i], a.indices[i]);
        }
        for (uint32_t i = 0; i < c.n; ++i) {
            expected.emplace_back(b.keys[i], b.indices[i]);
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Pair& x, const Pair& y) { return x.first < y.first; });
        const MergeResult r = mergeBoth(a, b);
        for (uint32_t i = 0; i < 2 * c.n; ++i) {
            ASSERT_EQ(r.keys[i], expected[i].first) << "n " << c.n << " at " << i;
            ASSERT_EQ(r.indices[i], expected[i].second) << "n " << c.n << " at " << i;
        }
    }
}

TEST(KeyMerge, DisjointRunsGoWholeToTheirHalf)
{
    Arrays a;
    Arrays b;
    for (uint32_t i = 0; i < 32; ++i) {
        a.keys.push_back(i);
        a.indices.push_back(i);
        b.keys.push_back(32 + i);
        b.indices.push_back(100 + i);
    }
    // Swapped roles too: B below A.
    for (const bool swapped : {false, true}) {
        const MergeResult r = swapped ? mergeBoth(b, a) : mergeBoth(a, b);
        for (uint32_t i = 0; i < 64; ++i) {
            EXPECT_EQ(r.keys[i], i);
            EXPECT_EQ(r.indices[i], i < 32 ? i : 100 + i - 32);
        }
    }
}

TEST(KeyMerge, UnsignedKeysAcrossTheSignBit)
{
    Arrays a;
    Arrays b;
    for (uint32_t i = 0; i < 32; ++i) {
        a.keys.push_back(0x80000000u + i);
        a.indices.push_back(i);
        b.keys.push_back(i);
        b.indices.push_back(100 + i);
    }
    const MergeResult r = mergeBoth(a, b);
    EXPECT_EQ(r.keys[0], 0u);
    EXPECT_EQ(r.keys[31], 31u);
    EXPECT_EQ(r.keys[32], 0x80000000u);
    EXPECT_EQ(r.indices[32], 0u);
}

TEST(KeySortDeathTest, CountsMustBeMultiplesOf32)
{
    std::vector<uint32_t> a(48);
    std::vector<uint32_t> b(48);
    std::vector<uint32_t> c(48);
    std::vector<uint32_t> d(48);
    EXPECT_DEBUG_DEATH(nPhysics::sortKeys(a.data(), b.data(), c.data(), 48), "");
    EXPECT_DEBUG_DEATH(nPhysics::mergeKeysFront(a.data(), b.data(), a.data(), b.data(), c.data(), d.data(), 16), "");
    EXPECT_DEBUG_DEATH(nPhysics::mergeKeysBack(a.data(), b.data(), a.data(), b.data(), c.data(), d.data(), 16), "");
}

} // namespace
