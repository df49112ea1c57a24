#pragma once
#include <cstdint>

class cDraw;
class rTexture;
namespace nDraw {
class Texture;
} // namespace nDraw
class sGpuParticle;

// The object a particle generator draws through: one record per parallel
// draw list (selected by the list's worker number), so draw jobs on
// workers touch only their own record and meet only in the buffer pool.
// Per frame and list: prepare reserves the capacity's memory, the
// generator writes its items, draw records one draw command. The dynamic
// kinds (line, quad, point, strip) send their vertices through the pool
// every frame; the static kind keeps its own buffers. Contexts belong to
// sGpuParticle, which creates, links and deletes them.
class cGpuParticleContext {
    friend class sGpuParticle;

public:
    static constexpr uint32_t kListNum = 16;
    static constexpr uint32_t kVertexSize = 32;
    // The draw's automatic-priority value.
    static constexpr int32_t kAutoPriority = 32767;
    // The element's flag words as the draws read them: the blend mode in
    // word 0, the switches of word 1.
    static constexpr uint32_t kBlendShift = 5;
    static constexpr uint32_t kBlendMask = 0x7FF;
    enum ElementFlag : uint32_t {
        FLAG_NO_REDUCTION = 1u << 1,
        FLAG_ADDRESSING = 1u << 2,
        FLAG_DEPTH_ROWS = 0x18,
        FLAG_8 = 1u << 8,
        FLAG_NO_SCENE = 1u << 12,
        FLAG_18 = 1u << 18,
        FLAG_RANGE = 1u << 29,
    };
    enum Kind : uint32_t { KIND_DYNAMIC = 1, KIND_STATIC = 2 };
    enum State : uint32_t { STATE_IDLE = 0, STATE_PREPARED = 1, STATE_FAILED = 2 };
    // Results of prepare, push and draw.
    enum Result : int32_t {
        RESULT_OK = 0,
        RESULT_REFUSED = 1,
        RESULT_NO_MEMORY = 4,
        RESULT_NEGATIVE_PRIORITY = 11,
        RESULT_NOTHING_TO_DRAW = 17,
    };

    // One draw list's share of a context in the current frame.
    struct ListRecord {
        uint32_t mCount = 0;
        uint32_t mDrawn = 0;
        uint32_t mState = STATE_IDLE;
        rTexture* mpTexture = nullptr;
        int32_t mPatternPair[2] = {};
        uint32_t mPatternValues[3] = {};
        uint8_t* mpFrameVertices = nullptr;
        uint8_t* mpVertexWrite = nullptr;
        uint32_t mFrameVertexOffset = 0;
        uint8_t* mpFrameIndices = nullptr;
        uint8_t* mpIndexWrite = nullptr;
        uint32_t mFrameIndexOffset = 0;
        uint8_t* mpVertexStaging = nullptr;
        uint32_t mVertexStagingSize = 0;
        uint8_t* mpIndexStaging = nullptr;
        uint32_t mIndexStagingSize = 0;
        // Draw range, written by the particle manager per list.
        float mRangeLower = 0.0f;
        float mRangeUpper = 1.0f;
        int32_t mRangeMode = 0;
        float mRangeValues[3] = {0.2126f, 0.7152f, 0.0722f};
    };

    cGpuParticleContext(sGpuParticle* system, uint32_t kind, uint32_t capacity);
    virtual ~cGpuParticleContext();
    cGpuParticleContext(const cGpuParticleContext&) = delete;
    cGpuParticleContext& operator=(const cGpuParticleContext&) = delete;

    // Stores the element's texture and pattern values (quad and strip).
    virtual int32_t setDrawParams(cDraw* list, rTexture* texture, const int32_t* patternPair, uint32_t a, uint32_t b,
                                  uint32_t c);
    virtual int32_t prepare(cDraw* list);
    // Writes one item's 32-byte vertex (quad and point).
    virtual int32_t push(cDraw* list, const void* vertex);
    // flags: the element's two flag words; priority kAutoPriority sorts by
    // the first vertex's view depth.
    virtual int32_t draw(cDraw* list, uint32_t pass, int32_t count, const uint32_t* flags, int32_t priority) = 0;
    // Applies a pending capacity and clears every record for the next frame.
    virtual void resetFrame();
    // Clears one list's record.
    virtual void resetList(cDraw* list);
    // Scene set-up and the scene switches by the blend mode's category.
    void applySceneState(cDraw* list, bool scene, uint32_t blendMode) const;

    ListRecord& getRecord(uint32_t list) { return mRecords[list & (kListNum - 1)]; }
    const ListRecord& getRecord(uint32_t list) const { return mRecords[list & (kListNum - 1)]; }
    // The record of the draw list's worker number.
    ListRecord& recordOf(const cDraw* list);
    cGpuParticleContext* getNext() const { return mpNext; }
    cGpuParticleContext* getPrev() const { return mpPrev; }
    uint32_t getKind() const { return mKind; }
    uint32_t getCapacity() const { return mCapacity; }
    // Replaces the capacity at the next resetFrame.
    void setPendingCapacity(uint32_t capacity) { mPendingCapacity = capacity; }
    sGpuParticle* getSystem() const { return mpSystem; }
    // A stable 12-bit value that keeps one context's equal keys together.
    uint32_t getTag() const;

    static uint32_t blendModeOf(const uint32_t* flags) { return flags[0] >> kBlendShift & kBlendMask; }
    // Automatic reduction may move the draw: alpha or additive blending
    // and not marked never reduced.
    static bool isReducible(const uint32_t* flags)
    {
        return !(flags[1] & FLAG_NO_REDUCTION) && blendModeOf(flags) <= 1;
    }
    // The blend category of a plain blend mode (0-33; others 0).
    static uint32_t blendCategory(uint32_t blendMode);
    // The blend table entry of a mode: the second half for lists that
    // draw viewport 1; past the table, entry 1.
    static uint32_t blendIndex(uint32_t blendMode, bool secondViewport);
    // The sort key of a reference position's view depth under the list's
    // camera: (32767 - depth) x 4096, depth clamped to 0-32767.
    static uint32_t depthKey(const cDraw* list, const float* reference);

protected:
    // The draw's pass and priority, set on the list: automatic priority
    // sorts by the view depth of reference (three floats); automatic
    // reduction may move pass 17 to 19 when reducible.
    void setPassAndPriority(cDraw* list, uint32_t pass, int32_t priority, const float* reference, bool reducible) const;
    // Alpha test, depth-stencil and rasterizer presets, blend state.
    void setRenderStates(cDraw* list, uint32_t flags1, uint32_t blendMode, uint32_t rasterizer) const;
    // The draw-range constants and switch of a record (flag word 1 bit
    // 29), or the switch's default.
    void applyDrawRange(cDraw* list, const ListRecord& record, uint32_t flags1) const;
    // Width, height and their reciprocals (0 for an empty side).
    static void textureSize(const nDraw::Texture& texture, float* out);
    // Point list 0, line list 1, triangle strip 4 in the shader word.
    static void setTopology(cDraw* list, uint32_t topology);
    // Clears a record's frame state (not pattern values, addresses,
    // offsets or draw range).
    static void clearRecord(ListRecord& record);

    sGpuParticle* mpSystem;
    cGpuParticleContext* mpNext = nullptr;
    cGpuParticleContext* mpPrev = nullptr;
    uint32_t mKind;
    uint32_t mCapacity;
    uint32_t mPendingCapacity = 0;
    ListRecord mRecords[kListNum];
};

// One draw list's counters of a strip context: the caller writes the
// index and vertex counts within the limits prepare sets.
struct GpuParticleStripCounters {
    uint32_t mIndexCount = 0;
    uint32_t mIndexLimit = 0;
    uint32_t mVertexCount = 0;
    uint32_t mVertexLimit = 0;
    uint32_t mExtra = 0;
    cGpuParticleContext::ListRecord* mpRecord = nullptr;
};

// Shared by the four dynamic kinds: prepare and the draw procedure.
class cGpuParticleContextDynamic : public cGpuParticleContext {
public:
    cGpuParticleContextDynamic(sGpuParticle* system, uint32_t capacity)
        : cGpuParticleContext(system, KIND_DYNAMIC, capacity)
    {}

protected:
    enum class Item : uint8_t { Line, Quad, Point, Strip };
    // The draw of every dynamic kind; the strip kind passes its counters.
    int32_t drawDynamic(cDraw* list, uint32_t pass, int32_t count, const uint32_t* flags, int32_t priority, Item item,
                        GpuParticleStripCounters* counters = nullptr);
    // Line and point prepare: vertices only, bytes per item.
    int32_t prepareVertices(cDraw* list, uint32_t itemBytes);
    // Quad and strip prepare: vertex and index bytes.
    int32_t reserve(cDraw* list, uint32_t vertexBytes, uint32_t indexBytes);
};

// Segments of two vertices, drawn as a line list.
class cGpuParticleContextLine : public cGpuParticleContextDynamic {
public:
    cGpuParticleContextLine(sGpuParticle* system, uint32_t capacity) : cGpuParticleContextDynamic(system, capacity) {}
    int32_t setDrawParams(cDraw*, rTexture*, const int32_t*, uint32_t, uint32_t, uint32_t) override { return 0; }
    int32_t prepare(cDraw* list) override;
    int32_t draw(cDraw* list, uint32_t pass, int32_t count, const uint32_t* flags, int32_t priority) override;
};

// Camera-facing quads: push writes four corners of one vertex; the draw
// generates the strip's indices.
class cGpuParticleContextQuad : public cGpuParticleContextDynamic {
public:
    // Corner codes at bytes 24 and 26 of each copy.
    static constexpr uint32_t kCornerOffset = 24;
    static constexpr uint16_t kCornerLow = 0x8001;
    static constexpr uint16_t kCornerHigh = 0x7FFF;

    cGpuParticleContextQuad(sGpuParticle* system, uint32_t capacity) : cGpuParticleContextDynamic(system, capacity) {}
    int32_t prepare(cDraw* list) override;
    int32_t push(cDraw* list, const void* vertex) override;
    int32_t draw(cDraw* list, uint32_t pass, int32_t count, const uint32_t* flags, int32_t priority) override;
    // The strip of count quads (6 count - 1 indices) from vertex 0.
    static void writeQuadIndices(uint16_t* out, uint32_t count);
};

// Points of one vertex, drawn as a point list.
class cGpuParticleContextPoint : public cGpuParticleContextDynamic {
public:
    cGpuParticleContextPoint(sGpuParticle* system, uint32_t capacity) : cGpuParticleContextDynamic(system, capacity) {}
    int32_t setDrawParams(cDraw*, rTexture*, const int32_t*, uint32_t, uint32_t, uint32_t) override { return 0; }
    int32_t prepare(cDraw* list) override;
    int32_t push(cDraw* list, const void* vertex) override;
    int32_t draw(cDraw* list, uint32_t pass, int32_t count, const uint32_t* flags, int32_t priority) override;
};

// Strips whose vertices and indices the caller writes, keeping its counts
// in the list's counters within their limits.
class cGpuParticleContextStrip : public cGpuParticleContextDynamic {
public:
    using ListCounters = GpuParticleStripCounters;
    // Indices beyond the two per strip point.
    static constexpr uint32_t kExtraIndices = 1024;

    cGpuParticleContextStrip(sGpuParticle* system, uint32_t capacity);
    int32_t prepare(cDraw* list) override;
    int32_t draw(cDraw* list, uint32_t pass, int32_t count, const uint32_t* flags, int32_t priority) override;
    void resetFrame() override;
    void resetList(cDraw* list) override;
    ListCounters& getCounters(uint32_t list) { return mCounters[list & (kListNum - 1)]; }
    ListCounters& countersOf(const cDraw* list);

private:
    static void clearCounters(ListCounters& counters);

    ListCounters mCounters[kListNum];
};
