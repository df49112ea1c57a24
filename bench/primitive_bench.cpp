// The primitive layer's work on its two hot paths.
// Sort and merge: 16 recorders of 5,000 random keys each, every recorder
// sorted and the runs merged, on one thread and on the job pool (4
// threads), against std::stable_sort of the concatenated keys; the outputs
// are checked identical before timing.
// Slice draw: 50,000 four-vertex strip tags of one state drawn as batched
// strips, against one indexed draw command per tag writing the same
// vertices and indices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/framework/main_system.h"
#include "engine/render/draw.h"
#include "engine/render/primitive_system.h"
#include "engine/render/render_system.h"
#include "platform/gfx/device_reference.h"

namespace {

constexpr uint32_t kRecorders = sPrimitive::kPrimNum;
constexpr uint32_t kKeysPerRecorder = 5000;
constexpr uint32_t kKeys = kRecorders * kKeysPerRecorder;

// Random keys in a few passes, with ties.
struct Keys {
    Keys()
    {
        std::mt19937 rng(5);
        for (uint32_t r = 0; r < kRecorders; ++r) {
            runs[r].resize(kKeysPerRecorder);
            for (uint32_t i = 0; i < kKeysPerRecorder; ++i)
                runs[r][i] = {uint32_t(rng() % 4) << 27 | uint32_t(rng() % 4096) << 12, r * kKeysPerRecorder + i};
        }
        scratch.resize(kKeys);
        output.resize(kKeys);
    }
    void reset()
    {
        for (uint32_t r = 0; r < kRecorders; ++r)
            work[r] = runs[r];
    }
    void sort(uint32_t r) { cPrim::sortKeys(work[r].data(), kKeysPerRecorder, scratch.data() + r * kKeysPerRecorder); }
    void merge()
    {
        sPrimitive::MergeRun merge[kRecorders];
        for (uint32_t r = 0; r < kRecorders; ++r)
            merge[r] = {work[r].data(), 0, 0, kKeysPerRecorder};
        sPrimitive::mergeRuns(merge, kRecorders, output.data(), kKeys);
    }
    void sortAndMerge(sMain* main)
    {
        for (uint32_t r = 0; r < kRecorders; ++r) {
            if (main)
                main->addJob<&Keys::sort>(this, r);
            else
                sort(r);
        }
        if (main)
            main->runJobs();
        merge();
    }
    // The merge takes the later recorder first on equal keys: the stable
    // sort sees the recorders from the last to the first.
    std::vector<PrimTagKey> concatenated() const
    {
        std::vector<PrimTagKey> all;
        for (uint32_t r = kRecorders; r-- > 0;)
            all.insert(all.end(), runs[r].begin(), runs[r].end());
        return all;
    }

    std::vector<PrimTagKey> runs[kRecorders];
    std::vector<PrimTagKey> work[kRecorders];
    std::vector<PrimTagKey> scratch;
    std::vector<PrimTagKey> output;
};

bool keyGreater(const PrimTagKey& a, const PrimTagKey& b)
{
    return a.mKey > b.mKey;
}

void sortMerge(benchmark::State& state, bool pool)
{
    Keys keys;
    std::unique_ptr<sMain> main;
    if (pool) {
        main = std::make_unique<sMain>();
        main->setJobThreadNum(4);
        main->updateFrameTimer();
    }
    keys.reset();
    keys.sortAndMerge(main.get());
    std::vector<PrimTagKey> oracle = keys.concatenated();
    std::stable_sort(oracle.begin(), oracle.end(), keyGreater);
    if (oracle != keys.output) {
        std::fprintf(stderr, "sort and merge differ from std::stable_sort\n");
        std::abort();
    }
    for (auto _ : state) {
        state.PauseTiming();
        keys.reset();
        state.ResumeTiming();
        keys.sortAndMerge(main.get());
        benchmark::DoNotOptimize(keys.output.data());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_PrimSortMerge(benchmark::State& state)
{
    sortMerge(state, false);
}
BENCHMARK(BM_PrimSortMerge)->Unit(benchmark::kMicrosecond);

void BM_PrimSortMergePool(benchmark::State& state)
{
    sortMerge(state, true);
}
BENCHMARK(BM_PrimSortMergePool)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StdStableSortConcatenated(benchmark::State& state)
{
    Keys keys;
    const std::vector<PrimTagKey> all = keys.concatenated();
    std::vector<PrimTagKey> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = all;
        state.ResumeTiming();
        std::stable_sort(work.begin(), work.end(), keyGreater);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_StdStableSortConcatenated)->Unit(benchmark::kMicrosecond);

constexpr uint32_t kStripTags = 50000;
constexpr uint32_t kStripVertices = 4;

// 50,000 recorded strips of one state at one depth. Each frame is drawn
// through the render system's frame (which rewinds its memories) into its
// main list; only the drawing is timed.
struct Strips {
    Strips()
    {
        platform::gfx::PresentParameters p;
        p.backBufferWidth = 64;
        p.backBufferHeight = 64;
        p.backBufferFormat = platform::gfx::Format::A8R8G8B8;
        render = std::make_unique<sRender>(platform::gfx::createReferenceDevice(p), 64, 64, 0);
        render->createFrameMemory(32u << 20);
        render->createDynamicBuffers(32u << 20, 4u << 20);
        primitives = std::make_unique<sPrimitive>(16u << 20, 48 * (kStripTags + 16));
        primitives->mPrimAlphaClip = 0.0f;
        std::vector<cDraw::Tag> tags(1u << 4);
        cDraw list;
        list.beginList(tags.data(), uint32_t(tags.size()));
        sPrimitive::begin(&list, nullptr, 0, 0);
        cPrim* prim = primitives->setupPrim(&list, 17, nullptr);
        for (uint32_t i = 0; i < kStripTags; ++i) {
            auto* v = static_cast<uint32_t*>(prim->getBuffer().reserve(kStripVertices * cPrimBuffer::kVertexSize));
            for (uint32_t k = 0; k < kStripVertices * 8; ++k)
                v[k] = i + k;
            prim->getBuffer().commit();
            prim->recordTag(2, 0, 100, reinterpret_cast<uint8_t*>(v), kStripVertices);
        }
        keys.assign(prim->getTagList().getTopKeys(), prim->getTagList().getTopKeys() + kStripTags);
        render->setRecordHook(&Strips::record, this);
    }

    // One indexed draw command per tag with the same vertices and indices.
    void drawEachTag(cDraw& list)
    {
        const cPrimTagManager& storage = *primitives->getTagManager();
        for (const PrimTagKey& key : keys) {
            const PrimTag& tag = *storage.getTag(key.mTag);
            uint16_t* indices = nullptr;
            auto* v = static_cast<uint8_t*>(
                list.allocIndexData(0, tag.mVertexNum, tag.mVertexNum, cPrimBuffer::kVertexSize, &indices));
            if (!v)
                break;
            std::memcpy(v, tag.mpVertex, size_t(tag.mVertexNum) * cPrimBuffer::kVertexSize);
            for (uint16_t i = 0; i < tag.mVertexNum; ++i)
                indices[i] = i;
        }
    }

    static void record(cDraw& list, void* context)
    {
        auto* self = static_cast<Strips*>(context);
        const uint32_t before = list.getTagNum();
        const auto start = std::chrono::steady_clock::now();
        if (self->batched)
            self->primitives->drawSlice(&list, {0, self->keys.data(), kStripTags, 0});
        else
            self->drawEachTag(list);
        self->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // What the frame holds: indexed draws and their indices.
        self->draws = self->indices = 0;
        for (const cDraw::Tag& tag : list.getTags().subspan(before)) {
            const auto* draw = static_cast<const cDraw::DrawCommand*>(self->render->getCommand(tag.mValue));
            if ((draw->mHeader >> cDraw::kKindShift & cDraw::kKindMask) == cDraw::KIND_DRAW_INDEXED) {
                ++self->draws;
                self->indices += draw->mCount;
            }
        }
    }

    // One frame; stops the program when it did not hold every tag.
    double frame()
    {
        render->beginFrame();
        render->move();
        render->endFrame();
        // Batches hold at most 65534 indices: 10922 tags, the first
        // without its leading repeat.
        const uint32_t wantDraws = batched ? 5 : kStripTags;
        const uint32_t wantIndices = batched ? kStripTags * 6 - 5 : kStripTags * kStripVertices;
        if (draws != wantDraws || indices != wantIndices) {
            std::fprintf(stderr, "%s: %u draws of %u indices\n", batched ? "slice draw" : "one draw per tag", draws,
                         indices);
            std::abort();
        }
        return seconds;
    }

    std::unique_ptr<sRender> render;
    std::unique_ptr<sPrimitive> primitives;
    std::vector<PrimTagKey> keys;
    bool batched = true;
    double seconds = 0.0;
    uint32_t draws = 0;
    uint32_t indices = 0;
};

void drawStrips(benchmark::State& state, bool batched)
{
    Strips strips;
    strips.batched = batched;
    for (auto _ : state)
        state.SetIterationTime(strips.frame());
    state.SetItemsProcessed(state.iterations() * kStripTags);
}

void BM_PrimSliceDraw(benchmark::State& state)
{
    drawStrips(state, true);
}
BENCHMARK(BM_PrimSliceDraw)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_OneDrawPerTag(benchmark::State& state)
{
    drawStrips(state, false);
}
BENCHMARK(BM_OneDrawPerTag)->Unit(benchmark::kMicrosecond)->UseManualTime();

} // namespace
