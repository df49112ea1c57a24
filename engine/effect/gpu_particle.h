#pragma once
#include <cstdint>

#include "engine/framework/system.h"
#include "engine/render/prim.h"

class KxAllocator;
class cGpuParticleContext;
class cGpuParticleContextLine;
class cGpuParticleContextQuad;
class cGpuParticleContextPoint;
class cGpuParticleContextStrip;
class cGpuParticleContextStatic;
namespace nDraw {
class VertexBuffer;
class IndexBuffer;
} // namespace nDraw

// The system through which particle kinds hand their vertices to the
// renderer: the settings every particle draw reads, the buffer pool of the
// frame (two alternating dynamic vertex and index buffers and the CPU
// staging areas), the registry of draw contexts, the blend table and the
// statistics. One instance, made by the game's main system and reached
// through mpInstance; draw jobs on workers meet only in the pool, whose
// reservations take the system's lock.
class sGpuParticle : public cSystem {
    KX_DTI_DECLARE(sGpuParticle)

public:
    class BufferPool;
    // Shader objects the draws select, looked up once per frame.
    struct ShaderObjects;

    // The main system's totals.
    static constexpr uint32_t kDefaultVertexTotal = 3u << 20;
    static constexpr uint32_t kDefaultIndexTotal = 1u << 20;

    // The type record's form: the defaults without a pool, so every
    // reservation fails and the frame steps do nothing.
    sGpuParticle();
    // Splits each total into thirds: two per frame buffer, one of staging.
    sGpuParticle(uint32_t totalVertexBytes, uint32_t totalIndexBytes);
    ~sGpuParticle() override;

    static sGpuParticle* mpInstance;

    void registerProperties(KxPropertyList* list) override;
    // Locks this frame's buffers and rewinds every cursor.
    virtual void beginFrame();
    // Statistics of the ending frame, buffers unlocked and flipped, every
    // context's records cleared.
    virtual void endFrame();

    // A new context appended to the registry; none when memory ran out.
    cGpuParticleContextStatic* createStaticContext(uint32_t capacity);
    cGpuParticleContextLine* createLineContext(uint32_t capacity);
    cGpuParticleContextQuad* createQuadContext(uint32_t capacity);
    cGpuParticleContextPoint* createPointContext(uint32_t capacity);
    cGpuParticleContextStrip* createStripContext(uint32_t capacity);
    // Unlinks and deletes a context; none or an empty registry changes
    // nothing.
    void releaseContext(cGpuParticleContext* context);

    // ---- Reservations (under the lock; all fail without a pool) ----

    // Vertex range, then (only when that succeeded) index range of this
    // frame's buffers; a vertex range stays reserved when the index range
    // fails. 0 when both were reserved, 1 otherwise.
    uint32_t allocFrameBuffers(void** outVertex, uint32_t vertexBytes, uint32_t* outVertexOffset, void** outIndex,
                               uint32_t indexBytes, uint32_t* outIndexOffset);
    // The same rule for the two staging areas.
    uint32_t allocStagingBuffers(void** outVertex, uint32_t vertexBytes, void** outIndex, uint32_t indexBytes);
    void* allocStagingVertices(uint32_t vertexBytes);
    void* allocFrameVertices(uint32_t vertexBytes, uint32_t* outVertexOffset);

    // This frame's device buffers; none without a pool.
    nDraw::VertexBuffer* getFrameVertexBuffer() const;
    nDraw::IndexBuffer* getFrameIndexBuffer() const;
    const BufferPool* getPool() const { return mpPool; }
    const cBlendState& getBlendState() const { return mBlendState; }
    const ShaderObjects& getShaderObjects() const { return *mpShaderObjects; }
    cGpuParticleContext* getFirstContext() const { return mpFirst; }
    cGpuParticleContext* getLastContext() const { return mpLast; }

    uint32_t getContextCount() const { return mContextCount; }
    uint32_t getContextDrawNum() const { return mContextDrawNum; }
    uint32_t getVBSize() const { return mVBSize; }
    uint32_t getIBSize() const { return mIBSize; }
    uint32_t getTotalVBSize() const { return mTotalVBSize; }
    uint32_t getTotalIBSize() const { return mTotalIBSize; }
    uint32_t getUsedVBSize() const { return mUsedVBSize; }
    uint32_t getUsedIBSize() const { return mUsedIBSize; }
    uint32_t getTempVBSize() const { return mTempVBSize; }
    uint32_t getTempIBSize() const { return mTempIBSize; }
    uint32_t getUsedTempVBSize() const { return mUsedTempVBSize; }
    uint32_t getUsedTempIBSize() const { return mUsedTempIBSize; }

    // ---- Settings the draws read ----
    float mNearStart = 256.0f;
    float mNearEnd = 512.0f;
    float mFarStart = 1024.0f;
    float mFarEnd = 2048.0f;
    // Alpha-test threshold as a fraction of full alpha; 0 or less is off.
    float mAlphaClip = 0.01f;
    // View depth below which automatic reduction moves a draw from scene
    // pass 17 to the reduced pass 19.
    uint32_t mReductionDist = 100;
    bool mAutoReduction = false;
    // Off: every context's draw records nothing.
    bool mDrawParticle = true;

private:
    template <class T>
    T* createContext(uint32_t capacity);
    // Unlinks and deletes under the lock already held.
    void destroyContext(cGpuParticleContext* context);

    cGpuParticleContext* mpFirst = nullptr;
    cGpuParticleContext* mpLast = nullptr;
    cBlendState mBlendState;
    BufferPool* mpPool = nullptr;
    ShaderObjects* mpShaderObjects = nullptr;
    uint32_t mVBSize = 0;
    uint32_t mIBSize = 0;
    uint32_t mTotalVBSize = 0;
    uint32_t mTotalIBSize = 0;
    uint32_t mUsedVBSize = 0;
    uint32_t mUsedIBSize = 0;
    uint32_t mTempVBSize = 0;
    uint32_t mTempIBSize = 0;
    uint32_t mUsedTempVBSize = 0;
    uint32_t mUsedTempIBSize = 0;
    uint32_t mContextCount = 0;
    uint32_t mContextDrawNum = 0;
};
