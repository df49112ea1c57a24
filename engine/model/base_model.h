#pragma once
#include <atomic>
#include <cstdint>
#include <span>

#include "engine/framework/coord.h"
#include "engine/math/vector.h"
#include "engine/model/model_resource.h"

class cDraw;
class rMaterial;
namespace nDraw {
class Material;
class CommandCache;
} // namespace nDraw

// The drawable model unit: a model resource, its own copies of the model's
// materials (optionally replaced by name from a material-data resource),
// the 512 parts display bits, level-of-detail, lighting, shadow-receive,
// culling, transparency and sort settings, world-space bounds and the
// viewports it was drawn in, and up to 16 cached recordings of its draws.
// Several workers may draw one unit at once. Base models join the system
// group "SystemBaseModel" (group 5).
class uBaseModel : public uCoord {
    KX_DTI_DECLARE(uBaseModel)

public:
    static constexpr uint32_t kCacheEntryCount = 16;
    static constexpr uint32_t kPartsDispNum = 512;
    static constexpr uint32_t kPartsDispWords = kPartsDispNum / 32;
    static constexpr uint32_t kInlineMaterialNum = 4;
    static constexpr int32_t kMaxPriorityBias = 0x7FFF0000;
    // mLightFlag bits.
    static constexpr uint32_t LIGHT_ATTR_MASK = 0xF;
    static constexpr uint32_t LIGHT_MULTI_SHADOW = 1u << 4;
    static constexpr uint32_t LIGHT_GROUP0_SHIFT = 5;
    static constexpr uint32_t LIGHT_GROUP1_SHIFT = 7;
    static constexpr uint32_t LIGHT_NOISE = 1u << 9;
    static constexpr uint32_t LIGHT_OBJECT_SPACE = 1u << 10;
    static constexpr uint32_t LIGHT_FLAT_TRANSPARENCY = 1u << 31;
    // mDrawFlag bits.
    static constexpr uint32_t DRAW_ROTATED = 3u << 6;
    // Also set by scaled joint evaluation: bounds scale the joint radii.
    static constexpr uint32_t DRAW_SCALED_JOINTS = 1u << 6;
    static constexpr uint32_t DRAW_TRANSLATED = 1u << 8;
    static constexpr uint32_t DRAW_SHADER_ATTRIBUTES = 1u << 29;
    static constexpr uint32_t DRAW_DISSOLVE = 1u << 30;
    static constexpr uint32_t DRAW_FIX_POSITION = 1u << 31;

    uBaseModel();
    ~uBaseModel() override;

    void registerProperties(KxPropertyList* list) override;
    // Bit 5: group 5, "SystemBaseModel".
    uint64_t getSystemGroup() override;
    // The view mask, then the local and world matrices.
    void move() override;
    // Runs the materials' per-frame update.
    void postMove() override;
    // The model's path after its last backslash.
    const char* getName() override;
    // The world matrix, its rotated and translated bits, then the bounds.
    void updateWorldMatrix() override;

    // With a model: the world-space sphere, true.
    virtual bool getBoundingSphere(KxVector4* out);
    // Holds the model (one reference), makes a material slot per model
    // material and takes the model's level-of-detail distances.
    virtual void setModel(rModel* model);
    rModel* getModel() const { return mpModel; }
    void setMaterialData(rMaterial* materials);
    rMaterial* getMaterialData() const { return mpMaterialData; }

    // This unit's own material of a slot below getMaterialNum().
    nDraw::Material* getMaterial(uint32_t index) const { return mpMaterials[index]; }
    uint32_t getMaterialNum() const { return mMaterialNum; }
    // The unit owns the material from now on.
    void setMaterialObject(nDraw::Material* material, uint32_t index);
    // New copies of the model's materials (or of the material data's of
    // the same names).
    void resetMaterials();
    void clearMaterials();
    // Releases every cached draw and frees every cache entry.
    void releaseMaterials();
    // Once a frame before drawing: makes all 16 entries claimable again;
    // a changed parts display drops the caches, otherwise the entries are
    // ordered most recently used first so the least recently used are
    // claimed first.
    void checkDrawCache();

    void setAllParts(bool on);
    bool isPartsDisp(uint32_t bit) const { return bit < kPartsDispNum && (mPartsDisp[bit / 32] >> (bit % 32) & 1); }
    void setPartsDisp(bool on, uint32_t bit);
    static uint32_t getPartsDispNum() { return kPartsDispNum; }
    uint32_t getPartsDispSnapshotSize() const { return mPartsDispSnapshotSize; }

    // The bounding sphere's centre, or the top-most ancestor's when the
    // unit has a parent whose sphere is known.
    void getSortPosition(KxVector4* out);
    void updateViewDraw();
    void updateBounds();
    void updateMaterials();

    // ---- Drawing ----

    // Visibility answers: culled, inside every frustum plane, or the mask
    // of the planes crossed; 63 when not tested.
    static constexpr int32_t kCulled = -1;
    static constexpr int32_t kNotTested = 63;
    // Draw-list layer (pass) bits the draw reads.
    static constexpr uint16_t PASS_NORMAL = 0x0001;
    static constexpr uint16_t PASS_NONE = 0x0020;
    static constexpr uint16_t PASS_LIGHT = 0x0813;
    // getCacheKind: no cache entry for this pass.
    static constexpr uint32_t kNoCacheKind = 16;

    // The whole model against the list's frustum and occluders.
    int32_t testVisibility(cDraw* draw) const;
    // One primitive's first bound record, refining the whole model's
    // answer.
    int32_t testPrimitiveVisibility(cDraw* draw, const rModel::Primitive& primitive, int32_t visibility) const;
    // The command-cache entry kind of the list's pass.
    uint32_t getCacheKind(cDraw* draw) const;
    // Records the unit into the list for its current pass (the unit
    // system's draw, on any worker).
    void draw(cDraw* list) override;
    // Per-draw state before any pass recording: materials prepared once a
    // frame, world transform, lights, transparency, dissolve, noise and
    // object-space constants.
    virtual void prepareDraw(cDraw* draw);
    // Records the primitives that pass the parts, level-of-detail, pass
    // and visibility tests, material by material.
    virtual void drawPass(cDraw* draw, rModel* model, nDraw::Material* const* materials, const KxVector4& sortPos,
                          int32_t visibility, int32_t extra);
    // drawPass without putting back the targets its materials bound.
    void recordPrimitives(cDraw* draw, rModel* model, nDraw::Material* const* materials, const KxVector4& sortPos,
                          int32_t visibility);
    // Whether drawPass records nothing in the list's pass (the velocity
    // passes).
    virtual bool skipsPass(cDraw* draw, const KxVector4& sortPos) const;
    // State of a unit's own for primitive index of model, after its shader
    // state and vertex stream; nothing here.
    virtual void setupPrimitive(cDraw*, const rModel&, uint32_t) const {}
    // The matrix that places a primitive's anchor for the depth sort.
    virtual const KxMatrix44& getAnchorMatrix(const rModel::Bound& bound) const;
    // The shader state of one primitive.
    void drawParts(cDraw* draw, const rModel::Primitive& primitive);
    // The shadow-receive state; the model's visibility in the shadow
    // camera, or -1 when none was set up or the model is culled in it.
    int32_t setupShadowReceive(cDraw* draw);
    // One visibility bit per candidate primitive into bits, in order.
    virtual void testPartVisibility(cDraw* draw, std::span<uint32_t> bits, rModel* model, int32_t visibility,
                                    uint32_t lodMask);
    // The cached path: false when the caller must draw directly.
    bool drawCached(uint32_t kind, cDraw* draw, rModel* model, nDraw::Material* const* materials,
                    const KxVector4& sortPos, int32_t visibility, int32_t extra);
    // Writes the 16 noise values of noise-animated materials.
    void applyNoiseAnimation();
    // The level-of-detail mask at the sort position: mLODType, or by the
    // distance from the list's eye.
    uint32_t getLODMask(cDraw* draw, const KxVector4& sortPos) const;
    // Octaves of a hash-based value noise of position.
    static float noise(const KxVector3& position, uint32_t octaves, float lacunarity, float gain);

    uint32_t getLightAttr() const { return mLightFlag & LIGHT_ATTR_MASK; }
    void setLightAttr(uint32_t v) { setBits(mLightFlag, 0, 4, v); }
    bool getMultiShadowReceive() const { return (mLightFlag & LIGHT_MULTI_SHADOW) != 0; }
    void setMultiShadowReceive(bool v) { setBits(mLightFlag, 4, 1, v); }
    uint32_t getMaxNumGroup0MultiShadowReceive() const { return mLightFlag >> LIGHT_GROUP0_SHIFT & 3; }
    void setMaxNumGroup0MultiShadowReceive(uint32_t v) { setBits(mLightFlag, LIGHT_GROUP0_SHIFT, 2, v); }
    uint32_t getMaxNumGroup1MultiShadowReceive() const { return mLightFlag >> LIGHT_GROUP1_SHIFT & 3; }
    void setMaxNumGroup1MultiShadowReceive(uint32_t v) { setBits(mLightFlag, LIGHT_GROUP1_SHIFT, 2, v); }
    bool getFlatTransparency() const { return (mLightFlag & LIGHT_FLAT_TRANSPARENCY) != 0; }
    void setFlatTransparency(bool v) { setBits(mLightFlag, 31, 1, v); }
    int32_t getVFCullLevel() const { return signedBits(mDrawFlag, 0, 6); }
    void setVFCullLevel(int32_t v) { setBits(mDrawFlag, 0, 6, uint32_t(v)); }
    int32_t getLODType() const { return signedBits(mDrawFlag, 9, 4); }
    void setLODType(int32_t v) { setBits(mDrawFlag, 9, 4, uint32_t(v)); }
    uint32_t getDebugFlags() const { return uint32_t(signedBits(mDrawFlag, 13, 8)); }
    void setDebugFlags(uint32_t v) { setBits(mDrawFlag, 13, 8, v); }
    int32_t getShaderQuality() const { return signedBits(mDrawFlag, 21, 4); }
    void setShaderQuality(int32_t v) { setBits(mDrawFlag, 21, 4, uint32_t(v)); }
    uint32_t getMaxLightNum() const { return mDrawFlag >> 25 & 0xF; }
    void setMaxLightNum(uint32_t v) { setBits(mDrawFlag, 25, 4, v); }
    bool getShaderAttributes() const { return (mDrawFlag & DRAW_SHADER_ATTRIBUTES) != 0; }
    void setShaderAttributes(bool v) { setBits(mDrawFlag, 29, 1, v); }
    bool getDissolveEnable() const { return (mDrawFlag & DRAW_DISSOLVE) != 0; }
    void setDissolveEnable(bool v) { setBits(mDrawFlag, 30, 1, v); }
    bool getFixPosition() const { return (mDrawFlag & DRAW_FIX_POSITION) != 0; }
    void setFixPosition(bool v) { setBits(mDrawFlag, 31, 1, v); }
    uint32_t getDrawPriority() const { return mDrawPriority; }
    void setDrawPriority(uint32_t v) { mDrawPriority = v; }
    int32_t getPriorityBias() const { return mPriorityBias; }
    void setPriorityBias(int32_t v);
    int32_t getZPrepassDist() const { return mZPrepassDist; }
    void setZPrepassDist(int32_t v) { mZPrepassDist = v; }
    uint32_t getCacheMode() const { return mCacheMode; }
    // A change drops the cached draw work.
    void setCacheMode(uint32_t mode);
    uint32_t getViewDraw() const { return mViewDraw; }
    uint32_t getLightFlag() const { return mLightFlag; }
    uint32_t getDrawFlag() const { return mDrawFlag; }

    uint32_t getDrawState() const { return std::atomic_ref<const uint32_t>(mDrawState).load(); }
    uint32_t getViewDrawWork() const { return std::atomic_ref<const uint16_t>(mViewDrawWork).load(); }

    // One cached draw: its key, the lock that one worker at a time holds
    // and the render frame it was last used in.
    struct DrawCacheEntry {
        nDraw::CommandCache* mpCache = nullptr;
        uint32_t mKey[2] = {};
        uint32_t mUncached = 0;
        uint32_t mLock = kCacheFree;
        uint32_t mFrame = 0;
        // The front and back keys the cache was recorded under.
        uint32_t mFrontKey = 0;
        uint32_t mBackKey = 0;
    };
    static constexpr uint32_t kCacheFree = 0xBEAF;
    static constexpr uint32_t kCacheHeld = 0xEE29;
    const DrawCacheEntry& getDrawCacheEntry(uint32_t i) const { return mDrawCache[i % kCacheEntryCount]; }
    int32_t getDrawCacheFree() const { return mDrawCacheFree; }
    uint32_t getPrepareFrame() const { return std::atomic_ref<const uint32_t>(mPrepareFrame).load(); }

    uint32_t mLightGroup = 1;
    uint32_t mPartsDisp[kPartsDispWords];
    float mTransparency = 1.0f;
    float mLODLowDist = 1000.0f;
    float mLODMidDist = 3000.0f;
    uint16_t mViewDraw = 0;
    uint16_t mViewDrawWork = 0;
    KxVector4 mBoundingSphere{0.0f, 0.0f, 0.0f, 100.0f};
    // Three axis rows, the centre row, then the half extents.
    KxVector4 mBoundingOBB[5];
    KxVector3 mLightReceivePos;
    float LightReciver = 100.0f;
    KxVector4 mAmbientMask{1.0f, 0.0f, 0.0f, 0.0f};
    uint32_t mMaterialAnimating = 0;
    // Flags of the animated model; with MODEL_NO_JOINT_SLOT it never takes
    // a joint-matrix slot.
    static constexpr uint8_t MODEL_NO_JOINT_SLOT = 0x01;
    uint8_t mModelFlag = 0;

protected:
    // The world matrix and its rotated and translated bits, without the
    // bounds (models with joints bound their joints instead).
    void updateWorldMatrixBits();
    void markScaledJoints() { mDrawFlag |= DRAW_SCALED_JOINTS; }

private:
    // Passes the parts display, drawable, level-of-detail and pass tests.
    bool isCandidate(const rModel::Primitive& p, uint16_t passMask, uint32_t lodMask) const;
    // The front-to-back and back-to-front sort keys at the sort position.
    void getSortKeys(cDraw* draw, const KxVector4& sortPos, uint32_t* front, uint32_t* back) const;
    static void setBits(uint32_t& word, uint32_t shift, uint32_t width, uint32_t value)
    {
        const uint32_t mask = (width == 32 ? ~0u : (1u << width) - 1) << shift;
        word = (word & ~mask) | (value << shift & mask);
    }
    static int32_t signedBits(uint32_t word, uint32_t shift, uint32_t width)
    {
        return int32_t(word << (32 - shift - width)) >> (32 - width);
    }
    // Property forms.
    KxObject* getModelObject() const;
    void setModelObject(KxObject* object);
    KxObject* getMaterialDataObject() const;
    void setMaterialDataObject(KxObject* object);
    KxObject* getMaterialObject(uint32_t index) const;
    void setMaterialObjectAt(KxObject* object, uint32_t index);
    uint32_t getMaterialCount() const { return mMaterialNum; }
    bool getPartsDispAt(uint32_t bit) const { return isPartsDisp(bit); }
    void setPartsDispAt(bool on, uint32_t bit) { setPartsDisp(on, bit); }
    uint32_t getPartsDispCount() const { return kPartsDispNum; }
    void allOn() { setAllParts(true); }
    void allOff() { setAllParts(false); }

    rModel* mpModel = nullptr;
    rMaterial* mpMaterialData = nullptr;
    nDraw::Material** mpMaterials = nullptr;
    uint32_t mMaterialNum = 0;
    uint32_t mLightFlag = 1u << LIGHT_GROUP0_SHIFT | 1u << LIGHT_GROUP1_SHIFT;
    // Cull level 3, level of detail -1 (by distance), shader quality -1,
    // eight lights.
    uint32_t mDrawFlag = 3u | 0xFu << 9 | 0xFu << 21 | 8u << 25;
    uint32_t mDrawPriority = 3;
    int32_t mZPrepassDist = 2000;
    int32_t mPriorityBias = 0;
    uint32_t mCacheMode = 1;
    uint32_t mPartsDispSnapshotSize = 0;
    nDraw::Material* mInlineMaterials[kInlineMaterialNum] = {};
    uint32_t mDrawState = 0;
    uint32_t mPrepareFrame = 0;
    // The frame whose preparation has finished; workers that lost the
    // claim wait for it.
    uint32_t mPreparedFrame = 0;
    uint32_t mPartsDispSnapshot[kPartsDispWords] = {};
    DrawCacheEntry mDrawCache[kCacheEntryCount];
    int32_t mDrawCacheFree = 0;
};
