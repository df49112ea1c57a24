#pragma once
#include <atomic>
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/core/property/property_value.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

class cDraw;
class rTexture;

namespace nDraw {
class VertexBuffer;
}

// The base of the instancing objects: many copies of one model drawn with
// one instanced draw per model part and level of detail. Holds the level
// of detail distances, the billboard settings, the local bounds and base
// matrix of the instances and one cached draw record per draw list; the
// draw side (records, instance stream, draws) is here, the store of the
// instances in the derived classes. Not a unit: a client owns one, feeds
// it instances and calls beginDraw, drawPart, drawBillboards and endDraw
// from its own draw.
class cInstancingCulling : public KxObject {
    KX_DTI_DECLARE(cInstancingCulling)

public:
    static constexpr uint32_t kListNum = 16;
    static constexpr uint32_t kPoolSize = 32;
    static constexpr uint32_t kBucketNum = 8;
    static constexpr uint32_t kVertexStride = 64;
    // Instance key: id, fade level, band position, level of detail.
    static constexpr uint32_t kKeyIdMask = 0xFFFF;
    static constexpr uint32_t kKeyFadeShift = 16;
    static constexpr uint32_t kKeyBandShift = 22;
    static constexpr uint32_t kKeyLodShift = 30;
    static constexpr uint32_t kOpaque = 15;
    static constexpr uint32_t kMaxBand = 63;
    static constexpr uint32_t kMaxDepth = 0x7FFFFFF;
    // Pass flags: cross-fading allowed; no billboards.
    static constexpr uint16_t kPassFade = 0x0001;
    static constexpr uint16_t kPassNoBillboard = 0x132C;

    struct Bucket {
        uint16_t mCount = 0;
        uint16_t mStart = 0;
    };
    // The result of one preparation, shared by the draws of one object in
    // one pass. Buckets: LOD 0 opaque, LOD 0 fading, ... LOD 3 fading.
    struct DrawRecord {
        Bucket mBuckets[kBucketNum];
        uint32_t mDepth[3] = {};
        KxVector4 mBand[3];
        nDraw::VertexBuffer* mpVertexBuffer = nullptr;
        uint32_t mVertexOffset = 0;
    };
    // The model part drawn by drawPart: the low three bits of its level of
    // detail mask and its index run.
    struct Part {
        uint32_t mLodMask = 0;
        uint32_t mIndexCount = 0;
        uint32_t mFirstIndex = 0;
        uint32_t mBaseVertex = 0;
    };

    cInstancingCulling();
    ~cInstancingCulling() override;

    void registerProperties(KxPropertyList* list) override;

    virtual void clear() = 0;
    virtual void setInstanceEnable(uint32_t id, bool enable) = 0;
    virtual bool setBounds(const KxGeomOBB& box, const KxMatrix44& matrix) = 0;
    // lod[1] and lod[2] from whole distances; lod[3] adds the billboard
    // distance.
    virtual void setLodDistance(const int32_t (&distance)[2]);

    // lodMask -1 chooses by distance, 1, 2 and 4 force LOD 0, 1 and 2,
    // others LOD 0. False (nothing to draw; skip the rest) when there are
    // no instances, none is visible, the cache of the list is empty, every
    // pool record is in use or the instancing block cannot be written.
    virtual bool beginDraw(cDraw* draw, int32_t lodMask, bool useCache);
    virtual void endDraw(cDraw* draw);
    virtual void invalidateCache(cDraw* draw);
    virtual void storeCache(cDraw* draw);
    // LOD 3, opaque instances only, as camera-facing quads.
    virtual void drawBillboards(cDraw* draw);
    // One instanced draw per LOD of the part and non-empty bucket.
    virtual void drawPart(cDraw* draw, const Part& part);
    virtual const KxMatrix44* getBaseMatrix() const { return &mBaseMatrix; }

    virtual uint32_t getInstanceNum() const = 0;
    // Ids that name no instance leave out untouched (and answer null).
    virtual void getInstanceMatrix(KxMatrix44* out, uint32_t id) const = 0;
    // The instance's stored transform: the first three columns of its
    // matrix, 12 floats.
    virtual const float* getInstanceData(uint32_t id) const = 0;
    virtual void addInstance(uint32_t id) = 0;
    virtual void removeInstance(uint32_t id) = 0;
    virtual void removeInstances(uint32_t value, uint32_t mask) = 0;
    // The culling and level of detail pass: at most getKeyBufferSize / 4
    // keys into keys, counted per bucket in outBuckets.
    virtual void collectVisible(cDraw* draw, uint32_t* outKeyCount, Bucket (&outBuckets)[kBucketNum], int32_t lodMask,
                                uint32_t* keys) = 0;
    virtual uint32_t getKeyBufferSize(cDraw* draw) const = 0;
    virtual KxVector4 getInstanceParam(uint32_t id, float fade) const;

    // Fading is in use for a pass with cross-fading allowed.
    bool isFading(const cDraw* draw) const;
    const float* getLodDistance() const { return mLod; }
    const DrawRecord& getCachedRecord(uint32_t list) const { return mCache[list % kListNum]; }
    const KxGeomOBB& getLocalBounds() const { return mLocalBounds; }

    // Records of the pool in use (tests and diagnostics).
    static uint32_t getPoolUseCount();
    // The record the list's instancing block names; null when it names
    // none in use.
    static DrawRecord* findRecord(const cDraw* draw);

    uint32_t mMaxLights = 8;
    uint32_t mLightGroupMask = 255;
    bool mUseBillboard = false;
    bool mUseLodFade = false;
    bool mDebug = false;
    rTexture* mpBillboardTexture = nullptr;
    float mLodBillboardDistance = 1000.0f;
    uint32_t mBillboardPattern = 4;
    KxPropertyValue::Float2 mBillboardSize{200.0f, 200.0f};
    bool mUVSwitchEnable = false;
    bool mUseFastCulling = true;

protected:
    // Culls into a record; false when nothing is visible.
    bool prepare(cDraw* draw, int32_t lodMask, DrawRecord* record);
    // Writes the record's instancing block; false when it cannot.
    static bool bindRecord(cDraw* draw, uint32_t index);

    float mLod[4] = {};
    KxGeomOBB mLocalBounds;
    KxMatrix44 mBaseMatrix;
    DrawRecord mCache[kListNum];

private:
    KxObject* getBillboardTextureObject() const;
    void setBillboardTextureObject(KxObject* object);
    // Emits the draws of the part's LODs from one bucket of each pair.
    void drawBuckets(cDraw* draw, const DrawRecord& record, const Part& part, uint32_t fading);
};

// A registered kind without operations of its own.
class cInstancingDirect : public cInstancingCulling {
    KX_DTI_DECLARE(cInstancingDirect)
};
