// The draw list's tag sort on a full frame (a main level and six branches,
// 131072 tags in a few passes with clustered priorities) against
// std::stable_sort and std::sort of the same keys. The list sorts on one
// thread (no main system) and on the main system's job pool (4 threads).
// Before timing, the list's output is checked against std::stable_sort's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/framework/main_system.h"
#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "platform/gfx/device_reference.h"

namespace {

using Tag = cDraw::Tag;

constexpr uint32_t kCapacity = 262144;
constexpr uint32_t kBranches = 6;
constexpr uint32_t kBranchTags = 16384;
constexpr uint32_t kMainTags = kCapacity / 2 - kBranches * (kBranchTags + 1);

// A pass among a few and one of a dozen priorities, mostly sorted by pass
// already as recording tends to be.
uint32_t frameKey(std::mt19937& rng)
{
    static constexpr uint32_t kPasses[] = {0, 2, 5, 17, 25};
    return kPasses[rng() % 5] << 27 | static_cast<uint32_t>(rng() % 12) * 64;
}

bool keyLess(const Tag& a, const Tag& b)
{
    return a.mKey < b.mKey;
}

// One frame recorded into a list over command memory.
struct Frame {
    Frame()
    {
        platform::gfx::PresentParameters p;
        p.backBufferWidth = 64;
        p.backBufferHeight = 64;
        p.backBufferFormat = platform::gfx::Format::A8R8G8B8;
        render = std::make_unique<sRender>(platform::gfx::createReferenceDevice(p), 64, 64, 0);
        render->createFrameMemory(8u << 20);
        tags.resize(kCapacity);
        std::mt19937 rng(7);
        for (uint32_t i = 0; i < kMainTags + kBranches * kBranchTags; ++i)
            keys.push_back(frameKey(rng));
    }

    void record()
    {
        render->rewindFrameMemory();
        list.beginList(tags.data(), kCapacity);
        uint32_t k = 0;
        for (uint32_t b = 0; b < kBranches; ++b) {
            list.beginBranch(1, "Branch");
            for (uint32_t i = 0; i < kBranchTags; ++i, ++k)
                list.addTag(keys[k], k + 1);
            list.endBranch();
        }
        for (uint32_t i = 0; i < kMainTags; ++i, ++k)
            list.addTag(keys[k], k + 1);
    }

    // The list's sorted levels equal std::stable_sort's of what they held.
    bool check()
    {
        record();
        std::vector<std::vector<Tag>> levels;
        levels.emplace_back(list.getTags().begin(), list.getTags().end());
        for (uint32_t b = 0; b < list.getBranchNum(); ++b)
            levels.emplace_back(list.getBranch(b)->mpTags, list.getBranch(b)->mpTags + list.getBranch(b)->mTagNum);
        list.sortTags();
        bool same = true;
        for (uint32_t l = 0; l < levels.size(); ++l) {
            std::stable_sort(levels[l].begin(), levels[l].end(), keyLess);
            const Tag* sorted = l == 0 ? list.getTags().data() : list.getBranch(l - 1)->mpTags;
            for (uint32_t i = 0; i < levels[l].size(); ++i)
                same &= sorted[i].mKey == levels[l][i].mKey && sorted[i].mValue == levels[l][i].mValue;
        }
        return same && list.getTotalTagNum() == kCapacity / 2;
    }

    std::unique_ptr<sRender> render;
    std::vector<Tag> tags;
    std::vector<uint32_t> keys;
    cDraw list;
};

void sortFrame(benchmark::State& state, bool pool)
{
    Frame frame;
    std::unique_ptr<sMain> main;
    if (pool) {
        main = std::make_unique<sMain>();
        main->setJobThreadNum(4);
        main->updateFrameTimer();
    }
    if (!frame.check()) {
        std::fprintf(stderr, "sortTags differs from std::stable_sort\n");
        std::abort();
    }
    for (auto _ : state) {
        state.PauseTiming();
        frame.record();
        state.ResumeTiming();
        frame.list.sortTags();
        benchmark::DoNotOptimize(frame.list.getTags().data());
    }
    state.SetItemsProcessed(state.iterations() * (kCapacity / 2));
}

void BM_SortTagsOneThread(benchmark::State& state)
{
    sortFrame(state, false);
}
BENCHMARK(BM_SortTagsOneThread)->Unit(benchmark::kMicrosecond);

void BM_SortTagsJobPool(benchmark::State& state)
{
    sortFrame(state, true);
}
BENCHMARK(BM_SortTagsJobPool)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same levels sorted one after the other by a standard sort.
template <bool Stable>
void standardSort(benchmark::State& state)
{
    Frame frame;
    frame.record();
    std::vector<std::vector<Tag>> levels;
    levels.emplace_back(frame.list.getTags().begin(), frame.list.getTags().end());
    for (uint32_t b = 0; b < frame.list.getBranchNum(); ++b)
        levels.emplace_back(frame.list.getBranch(b)->mpTags,
                            frame.list.getBranch(b)->mpTags + frame.list.getBranch(b)->mTagNum);
    std::vector<std::vector<Tag>> work = levels;
    for (auto _ : state) {
        state.PauseTiming();
        work = levels;
        state.ResumeTiming();
        for (auto& level : work) {
            if constexpr (Stable)
                std::stable_sort(level.begin(), level.end(), keyLess);
            else
                std::sort(level.begin(), level.end(), keyLess);
        }
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * (kCapacity / 2));
}

void BM_StdStableSort(benchmark::State& state)
{
    standardSort<true>(state);
}
BENCHMARK(BM_StdStableSort)->Unit(benchmark::kMicrosecond);

void BM_StdSort(benchmark::State& state)
{
    standardSort<false>(state);
}
BENCHMARK(BM_StdSort)->Unit(benchmark::kMicrosecond);

} // namespace
