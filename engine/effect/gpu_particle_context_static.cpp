#include "engine/effect/gpu_particle_context_static.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/core/memory/allocator.h"
#include "engine/effect/gpu_particle.h"
#include "engine/effect/gpu_particle_shader.h"
#include "engine/framework/resource.h"
#include "engine/render/draw.h"
#include "engine/render/texture.h"
#include "engine/render/texture_resource.h"
#include "engine/render/vertex_buffer.h"

namespace {

using Objects = sGpuParticle::ShaderObjects;

constexpr uint32_t kBatchRecord = 0;
constexpr uint32_t kFirstIndices = 5;
constexpr uint32_t kLaterIndices = 6;
constexpr uint32_t kTriangleStrip = 4;

KxAllocator* temporaryAllocator()
{
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY);
}

void put16(uint8_t* at, uint16_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

void put32(uint8_t* at, uint32_t v)
{
    for (uint32_t i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

int16_t snorm16(float v)
{
    // Not a number stores as 0.
    const float c = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
    return int16_t(c * 32767.5f);
}

uint8_t angleByte(float angle)
{
    const float v = (angle / (2.0f * std::numbers::pi_v<float>)+1.0f) * 127.5f;
    return v > -2147483648.0f && v < 2147483648.0f ? uint8_t(int32_t(v) & 0xFF) : 0;
}

// Allocates and zero-fills a pending copy unless one is pending.
uint8_t* pendingCopy(std::atomic<uint8_t*>& slot, uint32_t bytes)
{
    if (uint8_t* pending = slot.load(std::memory_order_acquire))
        return pending;
    KxAllocator* heap = temporaryAllocator();
    auto* block = heap && bytes ? static_cast<uint8_t*>(heap->allocate(bytes, 16)) : nullptr;
    if (block)
        std::memset(block, 0, bytes);
    slot.store(block, std::memory_order_release);
    return block;
}

void freePending(std::atomic<uint8_t*>& slot)
{
    if (uint8_t* pending = slot.exchange(nullptr, std::memory_order_acq_rel))
        temporaryAllocator()->free(pending);
}

template <class Buffer>
void upload(std::atomic<uint8_t*>& slot, Buffer* buffer, uint32_t bytes)
{
    // Claimed once: a second list drawing this context in the frame finds
    // nothing pending.
    uint8_t* pending = slot.exchange(nullptr, std::memory_order_acq_rel);
    if (!pending)
        return;
    void* bits = buffer ? buffer->lock(nDraw::LOCK_DISCARD) : nullptr;
    if (!bits) {
        // Kept for the next draw.
        uint8_t* expected = nullptr;
        if (!slot.compare_exchange_strong(expected, pending, std::memory_order_acq_rel))
            temporaryAllocator()->free(pending);
        return;
    }
    std::memcpy(bits, pending, bytes);
    buffer->unlock();
    temporaryAllocator()->free(pending);
}

} // namespace

// ---- Buffers ----

cGpuParticleContextStatic::StaticBuffers::StaticBuffers(uint32_t vertexBytes, uint32_t indexBytes)
    : mVertexBytes(vertexBytes), mIndexBytes((indexBytes + 1) & ~1u)
{
    mpVertexBuffer = new nDraw::VertexBuffer(mVertexBytes, nDraw::USAGE_STATIC, nullptr);
    mpIndexBuffer = new nDraw::IndexBuffer(mIndexBytes, nDraw::USAGE_STATIC, nullptr);
}

cGpuParticleContextStatic::StaticBuffers::~StaticBuffers()
{
    if (mpVertexBuffer)
        mpVertexBuffer->release();
    if (mpIndexBuffer)
        mpIndexBuffer->release();
    freePending(mpPendingVertices);
    freePending(mpPendingIndices);
}

uint8_t* cGpuParticleContextStatic::StaticBuffers::getVertexStaging()
{
    return pendingCopy(mpPendingVertices, mVertexBytes);
}

uint8_t* cGpuParticleContextStatic::StaticBuffers::getIndexStaging()
{
    return pendingCopy(mpPendingIndices, mIndexBytes);
}

void cGpuParticleContextStatic::StaticBuffers::uploadVertices()
{
    upload(mpPendingVertices, mpVertexBuffer, mVertexBytes);
}

void cGpuParticleContextStatic::StaticBuffers::uploadIndices()
{
    upload(mpPendingIndices, mpIndexBuffer, mIndexBytes);
}

bool cGpuParticleContextStatic::StaticBuffers::hasPending() const
{
    return mpPendingVertices.load(std::memory_order_acquire) || mpPendingIndices.load(std::memory_order_acquire);
}

// ---- Context ----

cGpuParticleContextStatic::cGpuParticleContextStatic(sGpuParticle* system, uint32_t capacity)
    : cGpuParticleContext(system, KIND_STATIC, std::min(capacity, kMaxCapacity))
{
    mVertexCapacity = 4 * mCapacity;
    mIndexCapacity = mCapacity ? 6 * mCapacity - 1 : 0;
    mpBuffers = new (std::nothrow) StaticBuffers(kParticleBytes * mCapacity, 2 * mIndexCapacity);
}

cGpuParticleContextStatic::~cGpuParticleContextStatic()
{
    setTexture(nullptr);
    delete mpBuffers;
}

void cGpuParticleContextStatic::setTexture(rTexture* texture)
{
    if (texture)
        texture->addRef();
    if (mpTexture)
        mpTexture->release();
    mpTexture = texture;
}

void cGpuParticleContextStatic::setColorKey(uint32_t key, float r, float g, float b, float a)
{
    if (key >= 4)
        return;
    const float v[4] = {r, g, b, a};
    std::copy(v, v + 4, mColorKeys[key]);
}

void cGpuParticleContextStatic::encodeParticle(const ParticleDesc& d, uint8_t (&out)[kParticleBytes])
{
    std::memset(out, 0, sizeof(out));
    const int16_t h = int16_t(d.mSize / 2);
    const int16_t corners[4][2] = {{int16_t(-h), h}, {int16_t(-h), int16_t(-h)}, {h, h}, {h, int16_t(-h)}};
    for (uint32_t i = 0; i < 4; ++i) {
        uint8_t* v = out + i * kVertexSize;
        for (uint32_t c = 0; c < 3; ++c)
            put16(v + 2 * c, uint16_t(snorm16(d.mDirection[c])));
        put32(v + 8, d.mColor);
        put16(v + 12, uint16_t(corners[i][0]));
        put16(v + 14, uint16_t(corners[i][1]));
        put16(v + 16, d.mValueA);
        put16(v + 18, d.mValueB);
        v[20] = d.mByteD;
        v[21] = angleByte(d.mAngle);
        v[23] = d.mByteE;
        put16(v + 24, uint16_t(d.mValueC + 0x8000));
        put16(v + 26, uint16_t(d.mValueF + 0x8000));
    }
}

int32_t cGpuParticleContextStatic::addParticle(const ParticleDesc& desc)
{
    ListRecord& batch = mRecords[kBatchRecord];
    if (desc.mSize == 0)
        return RESULT_REFUSED;
    if (mVertexCapacity == 0 || !mpBuffers)
        return RESULT_NO_MEMORY;
    const uint32_t b = batch.mCount == 0 ? kFirstIndices : kLaterIndices;
    if (batch.mCount + b > mIndexCapacity)
        return RESULT_NO_MEMORY;
    if (batch.mState == STATE_IDLE) {
        uint8_t* vertices = mpBuffers->getVertexStaging();
        uint8_t* indices = mpBuffers->getIndexStaging();
        if (!vertices || !indices) {
            batch.mCount = 0;
            batch.mState = STATE_FAILED;
            return RESULT_REFUSED;
        }
        batch.mpVertexWrite = vertices;
        batch.mpIndexWrite = indices;
        batch.mCount = 0;
        mVertexCounter = mVerticesWritten = mIndexTotal = 0;
        batch.mState = STATE_PREPARED;
    }
    if (batch.mState != STATE_PREPARED)
        return RESULT_NO_MEMORY;
    uint8_t vertices[kParticleBytes];
    encodeParticle(desc, vertices);
    std::memcpy(batch.mpVertexWrite, vertices, kParticleBytes);
    const uint16_t v = uint16_t(mVertexCounter);
    const uint16_t first[kFirstIndices] = {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 3), uint16_t(v + 3)};
    const uint16_t later[kLaterIndices] = {v, v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 3), uint16_t(v + 3)};
    const uint16_t* indices = batch.mCount == 0 ? first : later;
    for (uint32_t i = 0; i < b; ++i)
        put16(batch.mpIndexWrite + 2 * i, indices[i]);
    batch.mCount += b;
    mIndexTotal += b;
    batch.mpVertexWrite += kParticleBytes;
    batch.mpIndexWrite += 2 * b;
    mVerticesWritten += 4;
    mVertexCounter += 4;
    return RESULT_OK;
}

int32_t cGpuParticleContextStatic::draw(cDraw* list, uint32_t pass, int32_t count, const uint32_t* flags,
                                        int32_t priority)
{
    return drawRange(list, pass, 0, count, flags, priority);
}

int32_t cGpuParticleContextStatic::drawRange(cDraw* list, uint32_t pass, int32_t first, int32_t count,
                                             const uint32_t* flags, int32_t priority)
{
    const sGpuParticle& system = *mpSystem;
    if (!system.mDrawParticle)
        return RESULT_OK;
    if (mIndexTotal == 0)
        return RESULT_NOTHING_TO_DRAW;
    // A start at or past the total, or no items, leaves nothing to draw
    // (never an unsigned wrap to a huge count).
    const int64_t start = 6 * int64_t(first);
    if (first < 0 || count <= 0 || start >= mIndexTotal)
        return RESULT_NOTHING_TO_DRAW;
    const uint32_t indexCount = uint32_t(std::min<int64_t>(6 * int64_t(count) - 1, mIndexTotal - start));

    mpBuffers->uploadVertices();
    mpBuffers->uploadIndices();

    const uint32_t blendMode = blendModeOf(flags);
    const uint32_t f1 = flags[1];
    setPassAndPriority(list, pass, priority, mWorld.m[3], isReducible(flags));

    const Objects& objects = system.getShaderObjects();
    if (const uint32_t id = objects.technique(Objects::TECH_STATIC))
        list->setTechniqueId(id);
    setTopology(list, kTriangleStrip);
    // Modes outside their ranges take the switch's default.
    objects.select(list, Objects::SW_STATIC_1, mMode1 == 0 ? 1 : mMode1 == 1 ? 2 : 0);
    objects.select(list, Objects::SW_STATIC_2, mMode2 <= 4 ? mMode2 : 0);
    objects.select(list, Objects::SW_STATIC_3, 1);
    setRenderStates(list, f1, blendMode, Objects::kStaticRasterizer);
    applySceneState(list, !(f1 & FLAG_NO_SCENE), blendMode);

    float block[kMainBlockFloats] = {};
    float* out = block;
    for (const auto& row : mWorld.m)
        out = std::copy(row, row + 4, out);
    for (const auto& point : mControlPoints)
        out = std::copy(point, point + 4, out);
    *out++ = mPeriod;
    *out++ = mTime;
    *out++ = mTimeValue3;
    ++out;
    for (const auto& spread : mSpreads)
        out = std::copy(spread, spread + 4, out);
    for (const auto& key : mColorKeys)
        out = std::copy(key, key + 4, out);
    objects.writeBlock(list, Objects::BLOCK_STATIC, block, kMainBlockFloats);

    nDraw::Texture* texture = mpTexture ? mpTexture->getTexture() : nullptr;
    if (texture) {
        objects.select(list, Objects::SW_STATIC_5, mMode3 <= 2 ? mMode3 : 0);
        objects.select(list, Objects::SW_STATIC_6, 1);
        objects.select(list, Objects::SW_STATIC_7, 1);
        objects.select(list, Objects::SW_STATIC_SAMPLER, f1 & FLAG_ADDRESSING ? 1 : 2);
        objects.bindTexture(list, texture);
        float t[kTextureBlockFloats] = {0,
                                        0,
                                        0,
                                        0,
                                        mTextureRect[0],
                                        mTextureRect[1],
                                        mTextureRect[2],
                                        mTextureRect[3],
                                        float(mPatternColumns),
                                        float(mPatternRows),
                                        float(mPatternCount),
                                        float(mPatternValue)};
        textureSize(*texture, t);
        objects.writeBlock(list, Objects::BLOCK_STATIC_TEXTURE, t, kTextureBlockFloats);
    } else {
        objects.select(list, Objects::SW_STATIC_6, 0);
        objects.select(list, Objects::SW_STATIC_7, 0);
    }
    objects.select(list, Objects::SW_FLAG18, f1 & FLAG_18 ? 2 : 1);
    objects.select(list, Objects::SW_STATIC_4, mSwitchFlag ? 1 : 0);
    applyDrawRange(list, mRecords[kBatchRecord], f1);

    list->setVertexStream(mpBuffers->getVertexBuffer(), kVertexSize, 0);
    list->setIndexBuffer(mpBuffers->getIndexBuffer());
    if (objects.technique(Objects::TECH_STATIC))
        list->setTechnique();
    list->drawIndexed(indexCount, uint32_t(start), 0);
    list->flushState();
    return RESULT_OK;
}
