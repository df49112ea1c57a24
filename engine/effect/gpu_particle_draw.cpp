// The draw of the dynamic particle kinds: pass and priority from the view
// depth, the particle shader's switches, constants and render states, the
// staging data copied into the frame's reserved ranges, one draw command.
#include <algorithm>
#include <cstring>

#include "engine/core/object/assert.h"
#include "engine/effect/gpu_particle.h"
#include "engine/effect/gpu_particle_context.h"
#include "engine/effect/gpu_particle_shader.h"
#include "engine/render/draw.h"
#include "engine/render/texture.h"
#include "engine/render/texture_resource.h"
#include "engine/render/vertex_buffer.h"

namespace {

using Objects = sGpuParticle::ShaderObjects;

// Topologies: point list, line list, triangle strip.
constexpr uint32_t kPointList = 0;
constexpr uint32_t kLineList = 1;
constexpr uint32_t kTriangleStrip = 4;

constexpr uint32_t kFadeFloats = 4;
constexpr uint32_t kTextureFloats = 9;

} // namespace

int32_t cGpuParticleContextDynamic::drawDynamic(cDraw* list, uint32_t pass, int32_t count, const uint32_t* flags,
                                                int32_t priority, Item item, GpuParticleStripCounters* counters)
{
    ListRecord& r = recordOf(list);
    uint32_t n = 0;
    if (item == Item::Strip) {
        if (r.mCount == 0)
            return RESULT_REFUSED;
        n = r.mCount;
    } else {
        n = std::min(uint32_t(count), r.mCount);
    }
    const sGpuParticle& system = *mpSystem;
    if (!system.mDrawParticle)
        return RESULT_OK;
    if (r.mState != STATE_PREPARED)
        return RESULT_REFUSED;
    if (item != Item::Strip && n == 0)
        return RESULT_NOTHING_TO_DRAW;
    if (priority < 0)
        return RESULT_NEGATIVE_PRIORITY;

    const uint32_t blendMode = blendModeOf(flags);
    const uint32_t f1 = flags[1];
    float reference[3];
    std::memcpy(reference, r.mpVertexStaging, sizeof(reference));
    setPassAndPriority(list, pass, priority, reference, isReducible(flags));

    const Objects& objects = system.getShaderObjects();
    const Objects::Technique technique = item == Item::Line    ? Objects::TECH_LINE
                                         : item == Item::Strip ? Objects::TECH_STRIP
                                                               : Objects::TECH_QUAD;
    if (const uint32_t id = objects.technique(technique))
        list->setTechniqueId(id);
    setTopology(list, item == Item::Line ? kLineList : item == Item::Point ? kPointList : kTriangleStrip);
    constexpr uint32_t kLayout[4] = {2, 1, 0, 3};
    constexpr uint32_t kShape[4] = {0, 1, 1, 0};
    const uint32_t k = uint32_t(item);
    objects.select(list, Objects::SW_LAYOUT, kLayout[k]);
    objects.select(list, Objects::SW_FIXED, 1);
    objects.select(list, Objects::SW_SHAPE, kShape[k]);

    setRenderStates(list, f1, blendMode, Objects::kDynamicRasterizer);
    const float fade[kFadeFloats] = {system.mNearStart, system.mNearEnd, system.mFarStart, system.mFarEnd};
    objects.writeBlock(list, Objects::BLOCK_FADE, fade, kFadeFloats);

    const bool texturable = item == Item::Quad || item == Item::Strip;
    nDraw::Texture* texture = texturable && r.mpTexture ? r.mpTexture->getTexture() : nullptr;
    if (texture) {
        objects.bindTexture(list, texture);
        objects.select(list, Objects::SW_TEXTURE, item == Item::Quad ? 2 : 3);
        objects.select(list, Objects::SW_ADDRESSING, f1 & FLAG_ADDRESSING ? 2 : 3);
    } else {
        objects.select(list, Objects::SW_TEXTURE, 1);
        objects.select(list, Objects::SW_ADDRESSING, 1);
    }
    if (texturable) {
        float block[kTextureFloats] = {};
        if (texture) {
            textureSize(*texture, block);
        }
        block[4] = float(r.mPatternPair[0]);
        block[5] = float(r.mPatternPair[1]);
        for (uint32_t i = 0; i < 3; ++i)
            block[6 + i] = float(r.mPatternValues[i]);
        objects.writeBlock(list, Objects::BLOCK_TEXTURE, block, kTextureFloats);
    }
    objects.select(list, Objects::SW_FLAG18, f1 & FLAG_18 ? 2 : 1);
    objects.select(list, Objects::SW_FLAG8, f1 & FLAG_8 ? 2 : 1);
    applyDrawRange(list, r, f1);
    applySceneState(list, !(f1 & FLAG_NO_SCENE), blendMode);

    nDraw::VertexBuffer* vertices = system.getFrameVertexBuffer();
    const auto selectTechnique = [&] {
        if (objects.technique(technique))
            list->setTechnique();
    };
    switch (item) {
        case Item::Line:
        case Item::Point: {
            const uint32_t perItem = item == Item::Line ? 2 : 1;
            std::memcpy(r.mpFrameVertices, r.mpVertexStaging, size_t(perItem) * kVertexSize * n);
            selectTechnique();
            list->drawBuffers(cDraw::KIND_DRAW, vertices, r.mFrameVertexOffset, kVertexSize, nullptr, perItem * n, 0);
            break;
        }
        case Item::Quad: {
            const uint32_t indexCount = 6 * n - 1;
            cGpuParticleContextQuad::writeQuadIndices(reinterpret_cast<uint16_t*>(r.mpIndexStaging), n);
            std::memcpy(r.mpFrameVertices, r.mpVertexStaging, size_t(4) * kVertexSize * n);
            std::memcpy(r.mpFrameIndices, r.mpIndexStaging, size_t(2) * indexCount);
            list->setVertexStream(vertices, kVertexSize, r.mFrameVertexOffset);
            list->setIndexBuffer(system.getFrameIndexBuffer());
            selectTechnique();
            list->drawIndexed(indexCount, r.mFrameIndexOffset / 2, 0);
            break;
        }
        case Item::Strip: {
            // The caller's counts, held to what prepare reserved.
            const uint32_t vertexCount = std::min(counters->mVertexCount, counters->mVertexLimit);
            const uint32_t indexCount = std::min(counters->mIndexCount, counters->mIndexLimit);
            [[maybe_unused]] const auto* indices = reinterpret_cast<const uint16_t*>(r.mpIndexStaging);
            for (uint32_t i = 0; i < indexCount; ++i)
                KX_ASSERT(indices[i] < vertexCount, "strip index %u names vertex %u of %u", i, indices[i], vertexCount);
            std::memcpy(r.mpFrameVertices, r.mpVertexStaging, size_t(kVertexSize) * vertexCount);
            std::memcpy(r.mpFrameIndices, r.mpIndexStaging, size_t(2) * indexCount);
            list->setVertexStream(vertices, kVertexSize, r.mFrameVertexOffset);
            list->setIndexBuffer(system.getFrameIndexBuffer());
            selectTechnique();
            list->drawIndexed(indexCount, r.mFrameIndexOffset / 2, 0);
            break;
        }
    }
    list->flushState();

    r.mDrawn += n;
    r.mCount = 0;
    r.mpFrameVertices = r.mpFrameIndices = nullptr;
    r.mState = STATE_IDLE;
    if (counters)
        *counters = GpuParticleStripCounters{.mpRecord = counters->mpRecord};
    return RESULT_OK;
}

int32_t cGpuParticleContextLine::draw(cDraw* list, uint32_t pass, int32_t count, const uint32_t* flags,
                                      int32_t priority)
{
    return drawDynamic(list, pass, count, flags, priority, Item::Line);
}

int32_t cGpuParticleContextQuad::draw(cDraw* list, uint32_t pass, int32_t count, const uint32_t* flags,
                                      int32_t priority)
{
    return drawDynamic(list, pass, count, flags, priority, Item::Quad);
}

int32_t cGpuParticleContextPoint::draw(cDraw* list, uint32_t pass, int32_t count, const uint32_t* flags,
                                       int32_t priority)
{
    return drawDynamic(list, pass, count, flags, priority, Item::Point);
}

int32_t cGpuParticleContextStrip::draw(cDraw* list, uint32_t pass, int32_t count, const uint32_t* flags,
                                       int32_t priority)
{
    return drawDynamic(list, pass, count, flags, priority, Item::Strip, &countersOf(list));
}
