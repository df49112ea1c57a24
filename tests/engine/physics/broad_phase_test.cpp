#include "engine/physics/broad_phase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace nPhysics;

TEST(BroadPhase, JobShares)
{
    struct Case {
        uint32_t items, threads, share;
    } const cases[] = {{5, 4, 8}, {8, 8, 8}, {33, 4, 12}, {100, 4, 28}, {100, 3, 36}, {1000, 1, 1000}, {0, 4, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(getJobShare(c.items, c.threads), c.share) << c.items << " over " << c.threads;
}

TEST(BroadPhase, SweepAxisByLargestVarianceLaterOnTies)
{
    struct Case {
        KxVector3 variance;
        uint32_t axis;
    } const cases[] = {{{1, 1, 0}, 1}, {{1, 1, 1}, 2}, {{2, 1, 2}, 2}, {{3, 1, 2}, 0}, {{1, 3, 2}, 1}, {{0, 0, 0}, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(chooseSweepAxis(c.variance), c.axis) << c.variance.x << c.variance.y << c.variance.z;
}

// World box 0 +- 100 on every axis.
const KxVector3 kOrigin{0, 0, 0};
const KxVector3 kScale{0.01f, 0.01f, 0.01f};

FloatBox floatBox(const KxVector3& min, const KxVector3& max, uint32_t id)
{
    return {max, id, min, 0x40};
}

TEST(BroadPhase, QuantisesToSixteenBitsAndLeavesBodiesOutside)
{
    QuantizedBox q{};
    ASSERT_TRUE(quantizeBodyBox(floatBox({-100, 50, -0.5f}, {100, 50.5f, 0.5f}, 7), kOrigin, kScale, 1, &q));
    EXPECT_EQ(q.mMin[0], -32767);
    EXPECT_EQ(q.mMax[0], 32767);
    EXPECT_EQ(q.mMin[1], 16384) << "16383.5 to even";
    EXPECT_EQ(q.mMax[1], 16547);
    EXPECT_EQ(q.mMin[2], -164);
    EXPECT_EQ(q.mMin[3], 0);
    EXPECT_EQ(q.mMax[3], 0x7FFF);
    EXPECT_EQ(q.mKey, 16384u + 0x8000u) << "min on the sweep axis";
    EXPECT_EQ(q.mId, 7u);
    EXPECT_EQ(q.mFlags, 0x40u);
    ASSERT_TRUE(quantizeBodyBox(floatBox({-100, -100, -100}, {0, 0, 0}, 1), kOrigin, kScale, 0, &q));
    EXPECT_EQ(q.mKey, 1u) << "the lowest key";

    // Poking out by any amount on any axis, or NaN, is outside.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const FloatBox& out : {floatBox({-100.01f, 0, 0}, {0, 1, 1}, 1), floatBox({0, 0, 0}, {1, 100.01f, 1}, 1),
                                floatBox({0, 0, 99}, {1, 1, 100.5f}, 1), floatBox({nan, 0, 0}, {1, 1, 1}, 1)}) {
        EXPECT_FALSE(quantizeBodyBox(out, kOrigin, kScale, 0, &q));
        // A phantom is clamped instead.
        quantizePhantomBox(out, kOrigin, kScale, 0, &q);
        EXPECT_GE(q.mMin[0], -32767);
        EXPECT_LE(q.mMax[2], 32767);
    }
}

TEST(BroadPhase, FilterRuleOfGroupsAndMasks)
{
    // Reset words: group 0, words 1 and 5 zero, 2, 3, 6, 7 all bits.
    const uint32_t reset[8] = {0, 0, ~0u, ~0u, 0, 0, ~0u, ~0u};
    uint32_t other[8] = {1, 0, ~0u, ~0u, 0, 0, ~0u, ~0u};
    EXPECT_FALSE(canPair(reset, reset)) << "same group, words 1 and 5 zero";
    EXPECT_TRUE(canPair(reset, other)) << "other group, reset masks";
    other[3] = 0;
    other[7] = 0;
    EXPECT_FALSE(canPair(reset, other)) << "second mask pair shares nothing";
    const uint32_t sameA[8] = {4, 0x2, 0, 0, 0, 0, 0, 0}, sameB[8] = {4, 0, 0, 0, 0, 0x2, 0, 0};
    EXPECT_TRUE(canPair(sameA, sameB));
    EXPECT_TRUE(canPair(sameB, sameA));
}

// Random scenes: the sweep over the sorted boxes, split into jobs for 1, 2,
// 4 and 8 threads and merged in job order, finds exactly the pairs a brute
// force finds over the same quantised boxes and filter rule.
TEST(BroadPhase, SweepFindsThePairsABruteForceFinds)
{
    std::mt19937 rng(102);
    std::uniform_real_distribution<float> pos(-40, 35), size(2, 12), stretch(0.5f, 5);
    std::uniform_int_distribution<uint32_t> group(0, 3), bits(0, 15);
    for (int scene = 0; scene < 6; ++scene) {
        const uint32_t n = 150 + uint32_t(scene) * 100;
        std::vector<QuantizedBox> boxes;
        std::vector<uint32_t> filters;
        for (uint32_t id = 0; id < n; ++id) {
            const KxVector3 min(pos(rng), pos(rng), pos(rng));
            const KxVector3 extent(size(rng) * (id % 7 == 0 ? stretch(rng) : 1.0f), size(rng), size(rng));
            QuantizedBox q{};
            if (!quantizeBodyBox(floatBox(min, min + extent, id * 3 + 1), kOrigin, kScale, uint32_t(scene % 3), &q))
                continue;
            boxes.push_back(q);
            const uint32_t f[8] = {group(rng), bits(rng), bits(rng) | 1, ~0u, 0, bits(rng), bits(rng), ~0u};
            filters.insert(filters.end(), f, f + 8);
        }
        const uint32_t axis = uint32_t(scene % 3);
        // Sorted by key with the filter records in the same order.
        std::vector<uint32_t> order(boxes.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return boxes[a].mKey < boxes[b].mKey; });
        std::vector<QuantizedBox> sorted;
        std::vector<uint32_t> masks;
        for (uint32_t i : order) {
            sorted.push_back(boxes[i]);
            masks.insert(masks.end(), filters.begin() + i * 8, filters.begin() + i * 8 + 8);
        }
        const uint32_t count = uint32_t(sorted.size());

        std::set<std::pair<uint32_t, uint32_t>> expected;
        for (uint32_t i = 0; i < count; ++i) {
            for (uint32_t j = i + 1; j < count; ++j) {
                if (canPair(&masks[i * 8], &masks[j * 8]) && overlaps(sorted[i], sorted[j]))
                    expected.insert(std::minmax(sorted[i].mId, sorted[j].mId));
            }
        }
        ASSERT_GT(expected.size(), 10u);
        for (const uint32_t threads : {1u, 2u, 4u, 8u}) {
            const uint32_t share = getJobShare(count, threads);
            std::vector<BroadPhasePair> merged;
            for (uint32_t begin = 0; begin < count; begin += share) {
                std::vector<BroadPhasePair> region(count * 4);
                const uint32_t got =
                    sweepPairs(sorted.data(), masks.data(), count, begin, std::min(begin + share, count), axis,
                               region.data(), uint32_t(region.size()));
                merged.insert(merged.end(), region.begin(), region.begin() + got);
            }
            std::set<std::pair<uint32_t, uint32_t>> found;
            for (const BroadPhasePair& p : merged) {
                EXPECT_LT(p.mLowerId, p.mHigherId);
                EXPECT_EQ(p.mKey, p.mLowerId + 65536u * p.mHigherId);
                EXPECT_EQ(p.mWord5, 0xFFFFFFFFu);
                found.insert({p.mLowerId, p.mHigherId});
            }
            EXPECT_EQ(found.size(), merged.size()) << "each pair once";
            EXPECT_EQ(found, expected) << "scene " << scene << ", " << threads << " threads";
        }
    }
}

// Boxes sharing one face value on the sweep axis pair; a full output region
// stops writing at its end.
TEST(BroadPhase, TouchingBoxesPairAndAFullRegionStops)
{
    const uint32_t open[8] = {0, 1, 0, 0, 0, 1, 0, 0};
    QuantizedBox boxes[3];
    ASSERT_TRUE(quantizeBodyBox(floatBox({0, 0, 0}, {10, 10, 10}, 5), kOrigin, kScale, 0, &boxes[0]));
    ASSERT_TRUE(quantizeBodyBox(floatBox({10, 0, 0}, {20, 10, 10}, 2), kOrigin, kScale, 0, &boxes[1]));
    ASSERT_TRUE(quantizeBodyBox(floatBox({5, 5, 5}, {15, 6, 6}, 9), kOrigin, kScale, 0, &boxes[2]));
    std::sort(std::begin(boxes), std::end(boxes), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
    std::vector<uint32_t> masks;
    for (int i = 0; i < 3; ++i)
        masks.insert(masks.end(), open, open + 8);
    BroadPhasePair out[3];
    ASSERT_EQ(sweepPairs(boxes, masks.data(), 3, 0, 3, 0, out, 3), 3u);
    EXPECT_EQ(out[0].mLowerId, 5u) << "the first box's pairs first";
    EXPECT_EQ(sweepPairs(boxes, masks.data(), 3, 0, 3, 0, out, 2), 2u);
    EXPECT_EQ(sweepPairs(boxes, masks.data(), 3, 0, 3, 0, out, 0), 0u);
}

} // namespace
