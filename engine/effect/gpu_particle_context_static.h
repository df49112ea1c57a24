#pragma once
#include <atomic>
#include <cstdint>

#include "engine/effect/gpu_particle_context.h"
#include "engine/math/matrix44.h"

namespace nDraw {
class VertexBuffer;
class IndexBuffer;
} // namespace nDraw

// The context of persistent particles that the shader animates: each
// particle is described once and packed into the context's own buffers;
// a draw uploads what is pending, sets the animation constants (time,
// period, control points, spreads, colour keys, world matrix) and draws a
// range of the stored particles. The first addParticle of a frame starts
// a new batch that replaces the whole contents at the next draw.
class cGpuParticleContextStatic : public cGpuParticleContext {
public:
    // 10,922 particles use vertex numbers up to 43,687 and 65,531 indices.
    static constexpr uint32_t kMaxCapacity = 10922;
    static constexpr uint32_t kParticleBytes = 4 * kVertexSize;
    static constexpr uint32_t kMainBlockFloats = 68;
    static constexpr uint32_t kTextureBlockFloats = 12;

    // One particle as the node describes it.
    struct ParticleDesc {
        float mDirection[3] = {};
        uint32_t mColor = 0;
        int16_t mSize = 0;
        uint16_t mValueA = 0;
        uint16_t mValueB = 0;
        uint16_t mValueC = 0;
        uint8_t mByteD = 0;
        uint8_t mByteE = 0;
        float mAngle = 0.0f;
        uint16_t mValueF = 0;
    };

    // The context's own buffers and the pending copies of a batch (from
    // the "Temp" heap, zero-filled). A pending copy is claimed once,
    // atomically, by whichever draw uploads it.
    class StaticBuffers {
    public:
        StaticBuffers(uint32_t vertexBytes, uint32_t indexBytes);
        ~StaticBuffers();
        StaticBuffers(const StaticBuffers&) = delete;
        StaticBuffers& operator=(const StaticBuffers&) = delete;

        // The pending copy, allocated when none is; none when the heap is
        // exhausted.
        uint8_t* getVertexStaging();
        uint8_t* getIndexStaging();
        // Copies and frees the pending copies; a copy whose buffer cannot
        // be locked stays pending.
        void uploadVertices();
        void uploadIndices();
        bool hasPending() const;

        nDraw::VertexBuffer* getVertexBuffer() const { return mpVertexBuffer; }
        nDraw::IndexBuffer* getIndexBuffer() const { return mpIndexBuffer; }
        uint32_t getVertexBytes() const { return mVertexBytes; }
        uint32_t getIndexBytes() const { return mIndexBytes; }

    private:
        nDraw::VertexBuffer* mpVertexBuffer = nullptr;
        nDraw::IndexBuffer* mpIndexBuffer = nullptr;
        std::atomic<uint8_t*> mpPendingVertices{nullptr};
        uint32_t mVertexBytes;
        std::atomic<uint8_t*> mpPendingIndices{nullptr};
        uint32_t mIndexBytes;
    };

    cGpuParticleContextStatic(sGpuParticle* system, uint32_t capacity);
    ~cGpuParticleContextStatic() override;

    int32_t setDrawParams(cDraw*, rTexture*, const int32_t*, uint32_t, uint32_t, uint32_t) override { return 1; }
    // 0 added; 1 size 0 or no staging memory (the batch then fails until
    // the frame's reset); 4 full, no capacity or the batch failed.
    int32_t addParticle(const ParticleDesc& desc);
    void setColorKey(uint32_t key, float r, float g, float b, float a);
    int32_t draw(cDraw* list, uint32_t pass, int32_t count, const uint32_t* flags, int32_t priority) override;
    // 0 recorded (or drawing off); 17 nothing stored or nothing in range.
    int32_t drawRange(cDraw* list, uint32_t pass, int32_t first, int32_t count, const uint32_t* flags,
                      int32_t priority);
    // Holds one reference of texture (none clears it).
    void setTexture(rTexture* texture);
    rTexture* getTexture() const { return mpTexture; }

    // The four 32-byte vertices of a particle.
    static void encodeParticle(const ParticleDesc& desc, uint8_t (&out)[kParticleBytes]);

    const StaticBuffers* getBuffers() const { return mpBuffers; }
    uint32_t getVertexCapacity() const { return mVertexCapacity; }
    uint32_t getIndexCapacity() const { return mIndexCapacity; }
    uint32_t getVerticesWritten() const { return mVerticesWritten; }
    uint32_t getIndexTotal() const { return mIndexTotal; }

    // ---- Parameters the node writes ----
    float mPeriod = 180.0f;
    float mTime = 0.0f;
    float mTimeValue3 = 1.0f;
    float mControlPoints[4][4] = {{0, 0, 0, 0}, {0, 100, 0, 0}, {0, 200, 0, 0}, {0, 300, 0, 0}};
    float mSpreads[4][4] = {{25, 25, 25, 0}, {25, 25, 25, 0}, {25, 25, 25, 0}, {25, 25, 25, 0}};
    float mColorKeys[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
    KxMatrix44 mWorld;
    bool mSwitchFlag = false;
    uint32_t mPatternColumns = 0;
    uint32_t mPatternRows = 0;
    uint32_t mPatternCount = 0;
    uint32_t mMode1 = 0;
    uint32_t mMode2 = 0;
    uint32_t mMode3 = 0;
    uint32_t mPatternValue = 0;
    float mTextureRect[4] = {0, 0, 1, 1};

private:
    StaticBuffers* mpBuffers = nullptr;
    uint32_t mVertexCapacity;
    uint32_t mIndexCapacity;
    uint32_t mVerticesWritten = 0;
    uint32_t mIndexTotal = 0;
    uint32_t mVertexCounter = 0;
    rTexture* mpTexture = nullptr;
};
