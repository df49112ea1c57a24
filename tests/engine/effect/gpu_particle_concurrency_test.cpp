#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/effect/gpu_particle_context_static.h"
#include "engine/render/vertex_buffer.h"
#include "tests/engine/effect/gpu_particle_fixture.h"

namespace {

using kx::test::GpuParticleFixture;
using kx::test::ParticleVertex;

constexpr uint32_t kFlags[2] = {0, 0};

// Sixteen draw jobs, one per list, each preparing, filling and drawing its
// own records of shared contexts while the pool's reservations interleave;
// two of them also draw one static context whose batch is pending.
class GpuParticleJobs : public GpuParticleFixture {
protected:
    GpuParticleJobs() { system().setMultiThreadFlag(true); }
};

TEST_F(GpuParticleJobs, SixteenListsDrawSharedContexts)
{
    cGpuParticleContextQuad* quad = system().createQuadContext(6);
    cGpuParticleContextPoint* point = system().createPointContext(4);
    cGpuParticleContextLine* line = system().createLineContext(2);
    cGpuParticleContextStatic* shared = system().createStaticContext(16);
    constexpr uint32_t kFrames = 6;
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        beginFrame();
        // The node adds its particles in the update, before the draw jobs.
        for (uint32_t i = 0; i < 3 + frame; ++i) {
            cGpuParticleContextStatic::ParticleDesc d;
            d.mSize = 4;
            d.mColor = frame;
            ASSERT_EQ(shared->addParticle(d), 0);
        }
        std::atomic<uint32_t> failures = 0;
        std::vector<std::thread> jobs;
        for (uint32_t w = 0; w < kListNum; ++w) {
            jobs.emplace_back([&, w] {
                cDraw& l = list(w);
                uint32_t bad = 0;
                // Twice per frame: a drawn record can be prepared again.
                for (uint32_t round = 0; round < 2; ++round) {
                    bad += quad->prepare(&l) != 0;
                    for (uint32_t i = 0; i < 6; ++i) {
                        const ParticleVertex v{float(w), float(i), -float(10 + w), w};
                        bad += quad->push(&l, &v) != 0;
                    }
                    bad += quad->draw(&l, 17, 6, kFlags, cGpuParticleContext::kAutoPriority) != 0;
                    bad += point->prepare(&l) != 0;
                    const ParticleVertex p{0, 0, -1, w};
                    bad += point->push(&l, &p) != 0;
                    bad += point->draw(&l, 5, 1, kFlags, 100) != 0;
                    bad += line->prepare(&l) != 0;
                    line->getRecord(w).mCount = 2;
                    bad += line->draw(&l, 5, 2, kFlags, 100) != 0;
                }
                if (w < 2)
                    bad += shared->draw(&l, 17, 100, kFlags, 0) != 0;
                failures += bad;
            });
        }
        for (std::thread& job : jobs)
            job.join();
        EXPECT_EQ(failures.load(), 0u) << frame;
        EXPECT_FALSE(shared->getBuffers()->hasPending()) << "uploaded once";
        for (uint32_t w = 0; w < kListNum; ++w)
            EXPECT_EQ(drawsOf(list(w)).size(), w < 2 ? 7u : 6u) << frame << " " << w;
        endFrame();
        EXPECT_EQ(system().getContextDrawNum(), kListNum * 2 * (6 + 1 + 2)) << frame;
        EXPECT_EQ(system().getUsedVBSize(), kListNum * 2 * (6 * 128 + 4 * 32 + 2 * 64))
            << "reservations are by capacity, " << frame;
    }
    // The last batch reached the static buffers.
    const std::vector<uint8_t> vertices = readBack(shared->getBuffers()->getVertexBuffer()->getVertexBuffer());
    ASSERT_GE(vertices.size(), 32u * 4 * 8);
    EXPECT_EQ(vertices[8], kFrames - 1);
    EXPECT_EQ(vertices[32 * 4 * 7 + 8], kFrames - 1);
}

} // namespace
