#include "engine/effect/gpu_particle_context.h"

#include <algorithm>
#include <cstring>

#include "engine/effect/gpu_particle.h"
#include "engine/effect/gpu_particle_shader.h"
#include "engine/render/draw.h"
#include "engine/render/primitive_system.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"

namespace {

using Objects = sGpuParticle::ShaderObjects;

constexpr uint32_t kMaxDepth = 32767;
constexpr uint32_t kKeyShift = 12;
// The draw state word's 27-bit priority field, full.
constexpr uint32_t kPriorityMask = 0x7FFFFFF;
constexpr uint32_t kReducedPass = 19;
constexpr uint32_t kTransparentPass = 17;
constexpr uint32_t kSortedPassB = 21;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kAlphaMask =
    cDraw::kShaderAlphaTest | 0xFFu << cDraw::kAlphaFuncShift | 0xFFu << cDraw::kAlphaRefShift;
constexpr uint32_t kRangeFloats = 7;
// Topology field of the shader word.
constexpr uint32_t kTopologyShift = 21;
constexpr uint32_t kTopologyMask = 0xFFu << kTopologyShift;
// Scene set-up kind of the particle draws.
constexpr uint32_t kSceneKind = 1;
constexpr uint32_t kSecondViewportLayer = 0x2;

// Blend categories of the plain modes 0-33.
constexpr uint8_t kBlendCategory[34] = {2, 1, 3, 3, 3, 2, 2, 3, 3, 3, 1, 1, 3, 3, 2, 1, 3,
                                        3, 3, 2, 2, 3, 3, 3, 1, 1, 3, 3, 0, 0, 0, 0, 0, 0};

} // namespace

cGpuParticleContext::cGpuParticleContext(sGpuParticle* system, uint32_t kind, uint32_t capacity)
    : mpSystem(system), mKind(kind), mCapacity(capacity)
{
    cGpuParticleContext::resetFrame();
}

cGpuParticleContext::~cGpuParticleContext()
{
    if (mpNext)
        mpNext->mpPrev = mpPrev;
    if (mpPrev)
        mpPrev->mpNext = mpNext;
}

cGpuParticleContext::ListRecord& cGpuParticleContext::recordOf(const cDraw* list)
{
    return getRecord(list->getWorkerNo());
}

uint32_t cGpuParticleContext::getTag() const
{
    return uint32_t(reinterpret_cast<uintptr_t>(this) >> 8) & 0xFFF;
}

int32_t cGpuParticleContext::setDrawParams(cDraw* list, rTexture* texture, const int32_t* patternPair, uint32_t a,
                                           uint32_t b, uint32_t c)
{
    ListRecord& r = recordOf(list);
    r.mpTexture = texture;
    r.mPatternPair[0] = patternPair ? patternPair[0] : 0;
    r.mPatternPair[1] = patternPair ? patternPair[1] : 0;
    r.mPatternValues[0] = a;
    r.mPatternValues[1] = b;
    r.mPatternValues[2] = c;
    return RESULT_OK;
}

int32_t cGpuParticleContext::prepare(cDraw*)
{
    return RESULT_REFUSED;
}

int32_t cGpuParticleContext::push(cDraw*, const void*)
{
    return RESULT_REFUSED;
}

void cGpuParticleContext::clearRecord(ListRecord& r)
{
    r.mCount = r.mDrawn = 0;
    r.mState = STATE_IDLE;
    r.mpTexture = nullptr;
    r.mpFrameVertices = r.mpFrameIndices = nullptr;
    r.mpVertexStaging = r.mpIndexStaging = nullptr;
    r.mVertexStagingSize = r.mIndexStagingSize = 0;
}

void cGpuParticleContext::resetFrame()
{
    if (mPendingCapacity) {
        mCapacity = mPendingCapacity;
        mPendingCapacity = 0;
    }
    for (ListRecord& r : mRecords)
        clearRecord(r);
}

void cGpuParticleContext::resetList(cDraw* list)
{
    clearRecord(recordOf(list));
}

uint32_t cGpuParticleContext::blendCategory(uint32_t blendMode)
{
    return blendMode < std::size(kBlendCategory) ? kBlendCategory[blendMode] : 0;
}

uint32_t cGpuParticleContext::blendIndex(uint32_t blendMode, bool secondViewport)
{
    const uint32_t index = blendMode + (secondViewport ? cBlendState::kSecondHalf : 0);
    return index < cBlendState::kEntryNum ? index : 1;
}

void cGpuParticleContext::applySceneState(cDraw* list, bool scene, uint32_t blendMode) const
{
    const Objects& objects = mpSystem->getShaderObjects();
    if (!scene) {
        objects.select(list, Objects::SW_SCENE_A, 0);
        objects.select(list, Objects::SW_SCENE_B, 0);
        return;
    }
    if (sScene::mpInstance)
        sScene::mpInstance->applyScene(list, kSceneKind);
    switch (blendCategory(blendMode)) {
        case 2:
            objects.select(list, Objects::SW_SCENE_A, 2);
            objects.select(list, Objects::SW_SCENE_B, 0);
            break;
        case 3:
            objects.select(list, Objects::SW_SCENE_A, 3);
            objects.select(list, Objects::SW_SCENE_B, 0);
            break;
        default:
            objects.select(list, Objects::SW_SCENE_A, 1);
            objects.select(list, Objects::SW_SCENE_B, 1);
            break;
    }
}

uint32_t cGpuParticleContext::depthKey(const cDraw* list, const float* p)
{
    const KxMatrix44& m = *list->getViewMatrix();
    const float z = -(p[0] * m.m[0][2] + p[1] * m.m[1][2] + p[2] * m.m[2][2] + m.m[3][2]);
    // A depth no 32-bit integer holds (or not a number) counts as 0.
    int32_t depth = z > -2147483648.0f && z < 2147483648.0f ? int32_t(z) : 0;
    depth = std::max(std::min(depth, int32_t(kMaxDepth)), 0);
    return (kMaxDepth - uint32_t(depth)) << kKeyShift;
}

void cGpuParticleContext::setPassAndPriority(cDraw* list, uint32_t pass, int32_t priority, const float* reference,
                                             bool reducible) const
{
    const bool automatic = priority == kAutoPriority;
    const uint32_t key = automatic ? depthKey(list, reference) : (uint32_t(priority) & kMaxDepth) << kKeyShift;
    if (automatic && pass != kTransparentPass && pass != kReducedPass && pass != kSortedPassB) {
        list->setScenePass(pass);
        list->setPriority(kPriorityMask - key);
        return;
    }
    if (pass == kTransparentPass && mpSystem->mAutoReduction && reducible) {
        const float distance = float(mpSystem->mReductionDist);
        const uint32_t r = distance >= float(kMaxDepth) ? kMaxDepth : uint32_t(distance);
        if (key > (kMaxDepth - r) << kKeyShift)
            pass = kReducedPass;
    }
    list->setScenePass(pass);
    list->setPriority((key >> kKeyShift << kKeyShift) + getTag());
}

void cGpuParticleContext::setRenderStates(cDraw* list, uint32_t flags1, uint32_t blendMode, uint32_t rasterizer) const
{
    const uint32_t word = list->getShaderWord();
    const uint32_t alpha = sPrimitive::alphaTestWord(mpSystem->mAlphaClip);
    if ((word & kAlphaMask) != alpha)
        list->setShaderWord((word & ~kAlphaMask) | alpha);
    const uint32_t depth = sPrimitive::depthStencilIndex(flags1 & FLAG_DEPTH_ROWS, 0);
    list->setDepthStencilState(
        static_cast<nDraw::DepthStencilState*>(Objects::stateObject(list, depth, rShader2::KIND_DEPTHSTENCIL)), 0);
    list->setRasterizerState(
        static_cast<nDraw::RasterizerState*>(Objects::stateObject(list, rasterizer, rShader2::KIND_RASTERIZER)));
    const uint32_t entry = blendIndex(blendMode, (list->getLayerMask() & kSecondViewportLayer) != 0);
    const uint32_t state = mpSystem->getBlendState().getState(entry) & sShader2::kIndexMask;
    list->setBlendState(static_cast<nDraw::BlendState*>(Objects::stateObject(list, state, rShader2::KIND_BLEND)),
                        kWhite);
}

void cGpuParticleContext::applyDrawRange(cDraw* list, const ListRecord& r, uint32_t flags1) const
{
    const Objects& objects = mpSystem->getShaderObjects();
    if (!(flags1 & FLAG_RANGE)) {
        objects.select(list, Objects::SW_RANGE, 0);
        return;
    }
    const float range[kRangeFloats] = {r.mRangeValues[0], r.mRangeValues[1], r.mRangeValues[2],  0.0f,
                                       r.mRangeLower,     r.mRangeUpper,     float(r.mRangeMode)};
    objects.writeBlock(list, Objects::BLOCK_RANGE, range, kRangeFloats);
    objects.select(list, Objects::SW_RANGE, r.mRangeMode == 0 ? 1 : r.mRangeMode < 0 ? 2 : 3);
}

void cGpuParticleContext::textureSize(const nDraw::Texture& texture, float* out)
{
    const uint32_t w = texture.getWidth(), h = texture.getHeight();
    out[0] = float(w);
    out[1] = float(h);
    out[2] = w ? 1.0f / float(w) : 0.0f;
    out[3] = h ? 1.0f / float(h) : 0.0f;
}

void cGpuParticleContext::setTopology(cDraw* list, uint32_t topology)
{
    const uint32_t word = list->getShaderWord();
    if ((word & kTopologyMask) != topology << kTopologyShift)
        list->setShaderWord((word & ~kTopologyMask) | topology << kTopologyShift);
}

// ---- Dynamic kinds: prepare and push ----

int32_t cGpuParticleContextDynamic::prepareVertices(cDraw* list, uint32_t itemBytes)
{
    ListRecord& r = recordOf(list);
    if (r.mState != STATE_IDLE)
        return RESULT_REFUSED;
    const uint32_t bytes = itemBytes * mCapacity;
    r.mpFrameVertices = static_cast<uint8_t*>(mpSystem->allocFrameVertices(bytes, &r.mFrameVertexOffset));
    if (!r.mpFrameVertices) {
        r.mState = STATE_FAILED;
        return RESULT_NO_MEMORY;
    }
    if (!r.mpVertexStaging || r.mVertexStagingSize < bytes) {
        r.mpVertexStaging = static_cast<uint8_t*>(mpSystem->allocStagingVertices(bytes));
        r.mVertexStagingSize = r.mpVertexStaging ? bytes : 0;
        if (!r.mpVertexStaging) {
            r.mState = STATE_FAILED;
            return RESULT_NO_MEMORY;
        }
    }
    r.mpVertexWrite = r.mpVertexStaging;
    r.mState = STATE_PREPARED;
    r.mCount = 0;
    return RESULT_OK;
}

int32_t cGpuParticleContextDynamic::reserve(cDraw* list, uint32_t vertexBytes, uint32_t indexBytes)
{
    ListRecord& r = recordOf(list);
    if (r.mState != STATE_IDLE)
        return RESULT_REFUSED;
    void* vertices = nullptr;
    void* indices = nullptr;
    const uint32_t frame = mpSystem->allocFrameBuffers(&vertices, vertexBytes, &r.mFrameVertexOffset, &indices,
                                                       indexBytes, &r.mFrameIndexOffset);
    r.mpFrameVertices = static_cast<uint8_t*>(vertices);
    r.mpFrameIndices = static_cast<uint8_t*>(indices);
    if (frame != 0) {
        r.mState = STATE_FAILED;
        return RESULT_REFUSED;
    }
    if (!r.mpVertexStaging || !r.mpIndexStaging || r.mVertexStagingSize < vertexBytes ||
        r.mIndexStagingSize < indexBytes) {
        void* vs = nullptr;
        void* is = nullptr;
        const uint32_t staging = mpSystem->allocStagingBuffers(&vs, vertexBytes, &is, indexBytes);
        r.mpVertexStaging = static_cast<uint8_t*>(vs);
        r.mpIndexStaging = static_cast<uint8_t*>(is);
        r.mVertexStagingSize = vs ? vertexBytes : 0;
        r.mIndexStagingSize = is ? indexBytes : 0;
        if (staging != 0) {
            r.mState = STATE_FAILED;
            return RESULT_REFUSED;
        }
    }
    r.mpVertexWrite = r.mpVertexStaging;
    r.mpIndexWrite = r.mpIndexStaging;
    r.mState = STATE_PREPARED;
    r.mCount = 0;
    return RESULT_OK;
}

int32_t cGpuParticleContextLine::prepare(cDraw* list)
{
    return prepareVertices(list, 2 * kVertexSize);
}

int32_t cGpuParticleContextPoint::prepare(cDraw* list)
{
    return prepareVertices(list, kVertexSize);
}

int32_t cGpuParticleContextQuad::prepare(cDraw* list)
{
    // Four vertices and six indices per quad, less the last one.
    return reserve(list, 4 * kVertexSize * mCapacity, 12 * mCapacity - 2);
}

int32_t cGpuParticleContextPoint::push(cDraw* list, const void* vertex)
{
    ListRecord& r = recordOf(list);
    if (r.mState != STATE_PREPARED || r.mCount >= mCapacity)
        return RESULT_REFUSED;
    std::memcpy(r.mpVertexWrite, vertex, kVertexSize);
    ++r.mCount;
    r.mpVertexWrite += kVertexSize;
    return RESULT_OK;
}

int32_t cGpuParticleContextQuad::push(cDraw* list, const void* vertex)
{
    ListRecord& r = recordOf(list);
    if (r.mState != STATE_PREPARED || r.mCount >= mCapacity)
        return RESULT_REFUSED;
    constexpr uint16_t kCorners[4][2] = {
        {kCornerLow, kCornerLow}, {kCornerHigh, kCornerLow}, {kCornerLow, kCornerHigh}, {kCornerHigh, kCornerHigh}};
    for (const auto& corner : kCorners) {
        std::memcpy(r.mpVertexWrite, vertex, kVertexSize);
        r.mpVertexWrite[kCornerOffset] = uint8_t(corner[0]);
        r.mpVertexWrite[kCornerOffset + 1] = uint8_t(corner[0] >> 8);
        r.mpVertexWrite[kCornerOffset + 2] = uint8_t(corner[1]);
        r.mpVertexWrite[kCornerOffset + 3] = uint8_t(corner[1] >> 8);
        r.mpVertexWrite += kVertexSize;
    }
    ++r.mCount;
    return RESULT_OK;
}

void cGpuParticleContextQuad::writeQuadIndices(uint16_t* out, uint32_t count)
{
    if (count == 0)
        return;
    const uint16_t first[5] = {0, 1, 2, 3, 3};
    std::copy(first, first + 5, out);
    out += 5;
    for (uint32_t q = 1; q < count; ++q) {
        const uint16_t v = uint16_t(4 * q);
        const uint16_t next[6] = {v, v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 3), uint16_t(v + 3)};
        std::copy(next, next + 6, out);
        out += 6;
    }
}

// ---- Strip kind ----

cGpuParticleContextStrip::cGpuParticleContextStrip(sGpuParticle* system, uint32_t capacity)
    : cGpuParticleContextDynamic(system, capacity)
{
    for (uint32_t i = 0; i < kListNum; ++i) {
        mCounters[i].mpRecord = &mRecords[i];
        clearCounters(mCounters[i]);
    }
}

cGpuParticleContextStrip::ListCounters& cGpuParticleContextStrip::countersOf(const cDraw* list)
{
    return getCounters(list->getWorkerNo());
}

void cGpuParticleContextStrip::clearCounters(ListCounters& c)
{
    c.mIndexCount = c.mIndexLimit = c.mVertexCount = c.mVertexLimit = c.mExtra = 0;
}

int32_t cGpuParticleContextStrip::prepare(cDraw* list)
{
    const int32_t result = reserve(list, 2 * kVertexSize * mCapacity, 4 * mCapacity + 2 * kExtraIndices);
    if (result == RESULT_OK) {
        ListCounters& c = countersOf(list);
        c.mVertexLimit = 2 * mCapacity;
        c.mIndexLimit = 2 * mCapacity + kExtraIndices;
    }
    return result;
}

void cGpuParticleContextStrip::resetFrame()
{
    cGpuParticleContext::resetFrame();
    for (ListCounters& c : mCounters)
        clearCounters(c);
}

void cGpuParticleContextStrip::resetList(cDraw* list)
{
    cGpuParticleContext::resetList(list);
    clearCounters(countersOf(list));
}
