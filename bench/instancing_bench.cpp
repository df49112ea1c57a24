// 60,000 instances (240 groups of 250 on a 2 km grid, 1 km clusters) seen
// by one camera: the instancing object's preparation (clusters tested
// before their instances, keys distributed into buckets and only the two
// nearest levels sorted) against a plain baseline that tests every
// instance's box and sorts all keys with std::sort, fading off and on.
// Both count keys per millisecond; the vertex writes are left out (no
// dynamic vertex memory).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/memory/allocator.h"
#include "engine/math/geometry/geom_aabb.h"
#include "engine/render/draw.h"
#include "engine/render/instancing_from_matrices.h"
#include "engine/render/render_system.h"
#include "engine/render/shader_system.h"
#include "platform/gfx/device_reference.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

constexpr uint32_t kGroups = 240;
constexpr uint32_t kPerGroup = 250;

struct Scene {
    Scene()
    {
        platform::gfx::PresentParameters p;
        p.backBufferWidth = 64;
        p.backBufferHeight = 64;
        p.backBufferFormat = platform::gfx::Format::A8R8G8B8;
        render = std::make_unique<sRender>(platform::gfx::createReferenceDevice(p), 64, 64, 0);
        render->createFrameMemory(64u << 20);
        kx::test::ShaderPackageBuilder b;
        b.padTo(8);
        b.buffer("CBInstancing", 4);
        shaders = std::make_unique<sShader2>(b.build(), false);
        tags.resize(1u << 16);
        std::vector<KxMatrix44> m(kPerGroup);
        for (uint32_t g = 0; g < kGroups; ++g) {
            for (uint32_t i = 0; i < kPerGroup; ++i) {
                const uint32_t n = g * kPerGroup + i;
                m[i] = KxMatrix44();
                m[i].m[3][0] = float(n % 245) * 8.2f - 1000.0f;
                m[i].m[3][2] = -float(n / 245) * 8.2f;
            }
            object.addGroup(int32_t(g), m.data(), kPerGroup);
        }
        object.mClusterSize = 1000.0f;
        KxGeomOBB box;
        box.mOBB.coord = KxMatrix44();
        box.mOBB.extent = {1, 1, 1};
        object.setBounds(box, KxMatrix44());
        object.setLodDistance({300, 900});
        object.mUseBillboard = true;
    }
    void begin(bool fading)
    {
        render->beginFrame();
        list.beginList(tags.data(), uint32_t(tags.size()));
        KxMatrix44 view, projection;
        // Looking along the grid from its near edge: about a quarter of it
        // in view.
        view.lookAt({0, 50, 100}, {0, 0, -500}, {0, 1, 0});
        projection.setPerspective(1.0f, 5000.0f, 1.0f, 1.0f);
        list.setCamera(view, projection, {0, 0, 256, 256}, 5000.0f);
        list.setLayerMask(fading ? 1 : 4);
    }
    void end() { render->endFrame(); }

    std::unique_ptr<sRender> render;
    std::unique_ptr<sShader2> shaders;
    std::vector<cDraw::Tag> tags;
    cDraw list;
    cInstancingFromMatrices object;
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_Prepare(benchmark::State& state)
{
    Scene& s = scene();
    s.object.mUseLodFade = state.range(0) != 0;
    s.object.mUseFastCulling = true;
    uint64_t keys = 0;
    for (auto _ : state) {
        s.begin(state.range(0) != 0);
        if (s.object.beginDraw(&s.list, -1, false)) {
            const cInstancingCulling::DrawRecord* r = cInstancingCulling::findRecord(&s.list);
            for (const auto& b : r->mBuckets)
                keys += b.mCount;
            s.object.endDraw(&s.list);
        }
        s.end();
    }
    state.counters["keys/ms"] = benchmark::Counter(double(keys) / 1000.0, benchmark::Counter::kIsRate);
}

// Every instance's box against the view, one key per visible instance
// (a still camera leaves every fade at one level), and one sort of them
// all.
void BM_PlainBaseline(benchmark::State& state)
{
    Scene& s = scene();
    s.object.mUseLodFade = state.range(0) != 0;
    KxAllocator* allocator = KxAllocator::getCategoryAllocator(KxMemoryAllocator::INSTANCING);
    uint64_t total = 0;
    for (auto _ : state) {
        s.begin(state.range(0) != 0);
        const uint32_t bytes = s.object.getKeyBufferSize(&s.list);
        auto* keys = static_cast<uint32_t*>(allocator->allocate(bytes, 16));
        uint32_t n = 0;
        const KxVector3 eye = *s.list.getEyePosition();
        const float* lod = s.object.getLodDistance();
        for (const cInstancingDynamic::Cluster* c = s.object.getClusters(); c; c = c->mpNext) {
            for (uint32_t i = 0; i < c->mCount; ++i) {
                const cInstancingDynamic::Instance& in = c->mpInstances[i];
                const KxGeomAABB box({in.mMin.x, in.mMin.y, in.mMin.z}, {in.mMax.x, in.mMax.y, in.mMax.z});
                if (s.list.testAABB(box) < 0 || s.list.isOccludedAABB(box))
                    continue;
                const float dx = (in.mMin.x + in.mMax.x) * 0.5f - eye.x, dz = (in.mMin.z + in.mMax.z) * 0.5f - eye.z;
                const float dy = (in.mMin.y + in.mMax.y) * 0.5f - eye.y;
                const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
                const uint32_t l = d > lod[3] ? 3 : d > lod[2] ? 2 : d > lod[1] ? 1 : 0;
                const float span = l < 2 ? lod[l + 1] - lod[l] : 1000000.0f;
                const uint32_t band = uint32_t(std::min(63.0f, (d - lod[l]) * 63.0f / span)) & 0xFF;
                if (n < bytes / 4)
                    keys[n++] = (in.getId() & 0xFFFF) | 15u << 16 | band << 22 | l << 30;
            }
        }
        std::sort(keys, keys + n);
        total += n;
        benchmark::DoNotOptimize(keys);
        allocator->free(keys);
        s.end();
    }
    state.counters["keys/ms"] = benchmark::Counter(double(total) / 1000.0, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Prepare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
