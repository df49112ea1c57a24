#include "engine/effect/gpu_particle.h"

#include <new>

#include "engine/core/memory/allocator.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/effect/gpu_particle_buffer_pool.h"
#include "engine/effect/gpu_particle_context.h"
#include "engine/effect/gpu_particle_context_static.h"
#include "engine/effect/gpu_particle_shader.h"
#include "engine/render/vertex_buffer.h"

KX_DTI_DEFINE(sGpuParticle, cSystem, 0, 0)

sGpuParticle* sGpuParticle::mpInstance = nullptr;

namespace {

// Statistics: read-only and not saved.
constexpr uint16_t kStatistic = KX_PROP_READONLY | KX_PROP_TRANSIENT;
constexpr uint32_t kContextAlign = 16;

} // namespace

sGpuParticle::sGpuParticle() : mpShaderObjects(new ShaderObjects)
{
    mpInstance = this;
}

sGpuParticle::sGpuParticle(uint32_t totalVertexBytes, uint32_t totalIndexBytes) : sGpuParticle()
{
    const uint32_t vertexThird = totalVertexBytes / 3, indexThird = totalIndexBytes / 3;
    mpPool = static_cast<BufferPool*>(DTI().getAllocator()->allocate(sizeof(BufferPool), kContextAlign));
    if (!mpPool)
        return;
    ::new (mpPool) BufferPool(2 * vertexThird, 2 * indexThird, vertexThird, indexThird, DTI().getAllocator());
    mVBSize = mpPool->getVertexBufferSize();
    mIBSize = mpPool->getIndexBufferSize();
    mTempVBSize = mpPool->getVertexStagingSize();
    mTempIBSize = mpPool->getIndexStagingSize();
    mTotalVBSize = 2 * mVBSize;
    mTotalIBSize = 2 * mIBSize;
}

sGpuParticle::~sGpuParticle()
{
    while (mpFirst) {
        ScopedLock lock(*this);
        destroyContext(mpFirst);
    }
    if (mpPool) {
        mpPool->~BufferPool();
        DTI().getAllocator()->free(mpPool);
        mpPool = nullptr;
    }
    delete mpShaderObjects;
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sGpuParticle::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mContextCount", mContextCount, kStatistic));
    list->addProperty(P::member<P::TYPE_U32>(this, "mContextDrawNum", mContextDrawNum, kStatistic));
    list->addProperty(P::member<P::TYPE_U32>(this, "mVBSize", mVBSize, kStatistic));
    list->addProperty(P::member<P::TYPE_U32>(this, "mTotalVBSize", mTotalVBSize, kStatistic));
    list->addProperty(P::member<P::TYPE_U32>(this, "mUsedVBSize", mUsedVBSize, kStatistic));
    list->addProperty(P::member<P::TYPE_U32>(this, "mTempVBSize", mTempVBSize, kStatistic));
    list->addProperty(P::member<P::TYPE_U32>(this, "mUsedTempVBSize", mUsedTempVBSize, kStatistic));
    list->addProperty(P::member<P::TYPE_U32>(this, "mIBSize", mIBSize, kStatistic));
    list->addProperty(P::member<P::TYPE_U32>(this, "mTotalIBSize", mTotalIBSize, kStatistic));
    list->addProperty(P::member<P::TYPE_U32>(this, "mUsedIBSize", mUsedIBSize, kStatistic));
    list->addProperty(P::member<P::TYPE_U32>(this, "mTempIBSize", mTempIBSize, kStatistic));
    list->addProperty(P::member<P::TYPE_U32>(this, "mUsedTempIBSize", mUsedTempIBSize, kStatistic));
    list->addProperty(P::member<P::TYPE_U32>(this, "mReductionDist", mReductionDist));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mAutoReduction", mAutoReduction));
    list->addProperty(P::member<P::TYPE_F32>(this, "mNearStart", mNearStart));
    list->addProperty(P::member<P::TYPE_F32>(this, "mNearEnd", mNearEnd));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFarStart", mFarStart));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFarEnd", mFarEnd));
    list->addProperty(P::member<P::TYPE_F32>(this, "mAlphaClip", mAlphaClip));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mDrawParticle", mDrawParticle));
}

void sGpuParticle::beginFrame()
{
    if (!mpPool)
        return;
    ScopedLock lock(*this);
    mpShaderObjects->resolve();
    mpPool->beginFrame();
}

void sGpuParticle::endFrame()
{
    if (!mpPool)
        return;
    ScopedLock lock(*this);
    mUsedVBSize = mpPool->getVertexBytesUsed();
    mUsedIBSize = mpPool->getIndexBytesUsed();
    mUsedTempVBSize = mpPool->getVertexStagingUsed();
    mUsedTempIBSize = mpPool->getIndexStagingUsed();
    mpPool->endFrame();
    uint32_t drawn = 0;
    for (cGpuParticleContext* c = mpFirst; c; c = c->getNext()) {
        for (uint32_t i = 0; i < cGpuParticleContext::kListNum; ++i)
            drawn += c->getRecord(i).mDrawn;
        c->resetFrame();
    }
    mContextDrawNum = drawn;
}

template <class T>
T* sGpuParticle::createContext(uint32_t capacity)
{
    void* storage = DTI().getAllocator()->allocate(sizeof(T), kContextAlign);
    if (!storage)
        return nullptr;
    T* context = ::new (storage) T(this, capacity);
    ScopedLock lock(*this);
    context->mpPrev = mpLast;
    if (mpLast)
        mpLast->mpNext = context;
    else
        mpFirst = context;
    mpLast = context;
    ++mContextCount;
    return context;
}

cGpuParticleContextStatic* sGpuParticle::createStaticContext(uint32_t capacity)
{
    return createContext<cGpuParticleContextStatic>(capacity);
}

cGpuParticleContextLine* sGpuParticle::createLineContext(uint32_t capacity)
{
    return createContext<cGpuParticleContextLine>(capacity);
}

cGpuParticleContextQuad* sGpuParticle::createQuadContext(uint32_t capacity)
{
    return createContext<cGpuParticleContextQuad>(capacity);
}

cGpuParticleContextPoint* sGpuParticle::createPointContext(uint32_t capacity)
{
    return createContext<cGpuParticleContextPoint>(capacity);
}

cGpuParticleContextStrip* sGpuParticle::createStripContext(uint32_t capacity)
{
    return createContext<cGpuParticleContextStrip>(capacity);
}

void sGpuParticle::releaseContext(cGpuParticleContext* context)
{
    ScopedLock lock(*this);
    if (mContextCount == 0 || !context)
        return;
    destroyContext(context);
}

void sGpuParticle::destroyContext(cGpuParticleContext* context)
{
    if (context == mpLast)
        mpLast = context->mpPrev;
    if (context == mpFirst)
        mpFirst = context->mpNext;
    // The destructor joins the neighbours to each other.
    context->~cGpuParticleContext();
    DTI().getAllocator()->free(context);
    --mContextCount;
}

uint32_t sGpuParticle::allocFrameBuffers(void** outVertex, uint32_t vertexBytes, uint32_t* outVertexOffset,
                                         void** outIndex, uint32_t indexBytes, uint32_t* outIndexOffset)
{
    if (!mpPool)
        return 1;
    ScopedLock lock(*this);
    *outVertex = mpPool->reserveVertices(vertexBytes, outVertexOffset);
    if (!*outVertex)
        return 1;
    *outIndex = mpPool->reserveIndices(indexBytes, outIndexOffset);
    return *outIndex ? 0 : 1;
}

uint32_t sGpuParticle::allocStagingBuffers(void** outVertex, uint32_t vertexBytes, void** outIndex, uint32_t indexBytes)
{
    if (!mpPool)
        return 1;
    ScopedLock lock(*this);
    *outVertex = mpPool->reserveStagingVertices(vertexBytes);
    if (!*outVertex)
        return 1;
    *outIndex = mpPool->reserveStagingIndices(indexBytes);
    return *outIndex ? 0 : 1;
}

void* sGpuParticle::allocStagingVertices(uint32_t vertexBytes)
{
    if (!mpPool)
        return nullptr;
    ScopedLock lock(*this);
    return mpPool->reserveStagingVertices(vertexBytes);
}

void* sGpuParticle::allocFrameVertices(uint32_t vertexBytes, uint32_t* outVertexOffset)
{
    if (!mpPool) {
        *outVertexOffset = 0;
        return nullptr;
    }
    ScopedLock lock(*this);
    return mpPool->reserveVertices(vertexBytes, outVertexOffset);
}

nDraw::VertexBuffer* sGpuParticle::getFrameVertexBuffer() const
{
    return mpPool ? mpPool->getCurrentVertexBuffer() : nullptr;
}

nDraw::IndexBuffer* sGpuParticle::getFrameIndexBuffer() const
{
    return mpPool ? mpPool->getCurrentIndexBuffer() : nullptr;
}
