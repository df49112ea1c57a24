// The hottest drawing path of effects: one quad context's frame on one
// draw list (prepare, 10,000 quad pushes, the draw with its index
// generation and staging copy into the frame buffer) against a memcpy of
// the same vertex and index bytes. The frame steps around it are not
// timed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/effect/gpu_particle.h"
#include "engine/effect/gpu_particle_context.h"
#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "platform/gfx/device_reference.h"

namespace {

constexpr uint32_t kQuads = 10000;
constexpr uint32_t kVertexBytes = kQuads * 4 * cGpuParticleContext::kVertexSize;
constexpr uint32_t kIndexBytes = (6 * kQuads - 1) * 2;
constexpr uint32_t kFlags[2] = {0, 0};

struct Vertex {
    float x, y, z;
    uint32_t words[5];
};
static_assert(sizeof(Vertex) == cGpuParticleContext::kVertexSize);

struct Particles {
    Particles()
    {
        platform::gfx::PresentParameters p;
        p.backBufferWidth = 64;
        p.backBufferHeight = 64;
        p.backBufferFormat = platform::gfx::Format::A8R8G8B8;
        render = std::make_unique<sRender>(platform::gfx::createReferenceDevice(p), 64, 64, 0);
        render->createFrameMemory(4u << 20);
        // Thirds: staging must hold the 10,000 quads' vertices.
        system = std::make_unique<sGpuParticle>(4u << 20, 1u << 20);
        system->mAlphaClip = 0.0f;
        quad = system->createQuadContext(kQuads);
        tags.resize(1u << 10);
        for (uint32_t i = 0; i < kQuads; ++i)
            vertices.push_back({float(i), 1.0f, -float(i % 100 + 1), {i, i, i, i, i}});
    }
    ~Particles()
    {
        system.reset();
        render.reset();
    }
    void beginFrame()
    {
        system->beginFrame();
        render->beginFrame();
        list.beginList(tags.data(), uint32_t(tags.size()));
    }
    void endFrame()
    {
        system->endFrame();
        render->endFrame();
    }

    std::unique_ptr<sRender> render;
    std::unique_ptr<sGpuParticle> system;
    cGpuParticleContextQuad* quad = nullptr;
    std::vector<cDraw::Tag> tags;
    cDraw list;
    std::vector<Vertex> vertices;
};

void BM_QuadContextFrame(benchmark::State& state)
{
    Particles p;
    for (auto _ : state) {
        state.PauseTiming();
        p.beginFrame();
        state.ResumeTiming();
        if (p.quad->prepare(&p.list) != 0) {
            state.SkipWithError("prepare failed");
            break;
        }
        for (const Vertex& v : p.vertices)
            p.quad->push(&p.list, &v);
        if (p.quad->draw(&p.list, 17, kQuads, kFlags, cGpuParticleContext::kAutoPriority) != 0) {
            state.SkipWithError("draw failed");
            break;
        }
        state.PauseTiming();
        p.endFrame();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (kVertexBytes + kIndexBytes));
}
BENCHMARK(BM_QuadContextFrame)->Unit(benchmark::kMicrosecond);

// The same bytes moved by memcpy: vertices and indices into a destination.
void BM_MemcpySameBytes(benchmark::State& state)
{
    std::vector<uint8_t> source(kVertexBytes + kIndexBytes, 0x5A), destination(kVertexBytes + kIndexBytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), kVertexBytes);
        std::memcpy(destination.data() + kVertexBytes, source.data() + kVertexBytes, kIndexBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (kVertexBytes + kIndexBytes));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);

} // namespace
