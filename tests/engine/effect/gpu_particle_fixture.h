#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/effect/gpu_particle.h"
#include "engine/effect/gpu_particle_buffer_pool.h"
#include "engine/effect/gpu_particle_context.h"
#include "engine/render/draw.h"
#include "tests/fixtures/render_fixture.h"

namespace kx::test {

// A 32-byte particle vertex: position, then words the test recognises.
struct ParticleVertex {
    float x = 0, y = 0, z = 0;
    uint32_t colour = 0;
    uint32_t a = 0, b = 0;
    uint16_t cornerX = 0, cornerY = 0;
    uint32_t c = 0;
};
static_assert(sizeof(ParticleVertex) == cGpuParticleContext::kVertexSize);

// A render system over the reference device with a GPU particle system of
// the given totals and sixteen worker lists (worker numbers 0-15) whose
// camera looks down -z from the origin, so a point's view depth is -z.
class GpuParticleFixture : public RenderFixture {
protected:
    static constexpr uint32_t kListNum = cGpuParticleContext::kListNum;

    explicit GpuParticleFixture(uint32_t vertexTotal = sGpuParticle::kDefaultVertexTotal,
                                uint32_t indexTotal = sGpuParticle::kDefaultIndexTotal)
    {
        render().createFrameMemory(1u << 22);
        frame();
        mpSystem = std::make_unique<sGpuParticle>(vertexTotal, indexTotal);
        mMainTags.resize(1u << 16);
    }
    ~GpuParticleFixture() override { mpSystem.reset(); }

    // The renderer's and the particle system's frame begin, and fresh lists.
    void beginFrame()
    {
        system().beginFrame();
        render().beginFrame();
        mMain.beginList(mMainTags.data(), uint32_t(mMainTags.size()));
        mMain.setLayerMask(1);
        cDraw* workers[kListNum];
        for (uint32_t i = 0; i < kListNum; ++i)
            workers[i] = &mLists[i];
        mMain.splitLists(workers, kListNum);
        const KxMatrix44 identity;
        for (cDraw& list : mLists)
            list.setCamera(identity, identity, {0, 0, 64, 64}, 100000.0f);
    }
    void endFrame()
    {
        system().endFrame();
        render().endFrame();
    }
    sGpuParticle& system() { return *mpSystem; }
    cDraw& list(uint32_t i) { return mLists[i]; }
    // The draw commands of a list (kinds 0 and 1), in order.
    std::vector<const cDraw::DrawCommand*> drawsOf(const cDraw& list)
    {
        std::vector<const cDraw::DrawCommand*> out;
        for (const cDraw::Tag& tag : list.getTags()) {
            const auto* command = static_cast<const cDraw::DrawCommand*>(render().getCommand(tag.mValue));
            const uint32_t kind = command ? command->mHeader >> cDraw::kKindShift & cDraw::kKindMask : ~0u;
            if (kind == cDraw::KIND_DRAW || kind == cDraw::KIND_DRAW_INDEXED)
                out.push_back(command);
        }
        return out;
    }
    // A copy of a device buffer's bytes.
    static std::vector<uint8_t> readBack(platform::gfx::Buffer* buffer)
    {
        void* bits = nullptr;
        if (!buffer || buffer->lock(0, 0, &bits, platform::gfx::LOCK_READONLY) != platform::gfx::Result::Ok)
            return {};
        const auto* bytes = static_cast<const uint8_t*>(bits);
        std::vector<uint8_t> out(bytes, bytes + buffer->getSize());
        buffer->unlock();
        return out;
    }

    std::unique_ptr<sGpuParticle> mpSystem;
    cDraw mMain;
    std::vector<cDraw::Tag> mMainTags;
    cDraw mLists[kListNum];
};

} // namespace kx::test
