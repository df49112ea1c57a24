#pragma once
#include <cstdint>

#include "engine/core/base/color.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"
#include "engine/render/prim_buffer.h"
#include "engine/render/prim_obj.h"
#include "engine/render/prim_tag_list.h"
#include "engine/render/prim_tex_handle.h"

class cDraw;
class rModel;
namespace nDraw {
class Material;
class VertexBuffer;
class IndexBuffer;
struct DrawRect;
} // namespace nDraw

// One primitive group of a model as primitive models draw it.
struct PrimModelGroup {
    nDraw::Material* mpMaterial = nullptr;
    nDraw::VertexBuffer* mpVertices = nullptr;
    uint32_t mStride = 0;
    uint32_t mVertexOffset = 0;
    uint32_t mVertexDecl = 0;
    // Primitive type code of the shader word.
    uint32_t mTopology = 0;
    uint32_t mFirstIndex = 0;
    int32_t mIndexCount = 0;
    uint32_t mBaseVertex = 0;
    uint8_t mSortByte = 0;
};

// What primitive models read of a model resource. The model library sits
// above this one and registers it.
struct PrimModelAccess {
    // False for a group outside the model.
    bool (*getGroup)(const rModel* model, uint32_t group, PrimModelGroup* out);
    nDraw::IndexBuffer* (*getIndexBuffer)(const rModel* model);
};

// A primitive recorder: one per worker draw list. Producers set its pass,
// owner and textures, reserve vertices through its buffer and append tags
// to its tag list; layers pushed on it group the tags the primitive system
// sorts and draws together. Used by one worker at a time, without locks.
class cPrim : public cPrimObj {
    KX_DTI_DECLARE(cPrim)

public:
    static constexpr uint32_t kLayerMax = 6;
    // Five layers have a tag group of their own above the base group; a
    // sixth is refused.
    static constexpr uint32_t kLayerLimit = cPrimTagList::kGroupMax - 1;
    static constexpr uint32_t kParamSlots = 8;
    // Scene passes keyed by view depth instead of the depth plane.
    static constexpr uint32_t kDepthPassA = 17;
    static constexpr uint32_t kDepthPassB = 21;
    static constexpr int32_t kMaxViewDepth = 32767;
    static constexpr int32_t kMaxPlaneDepth = 32765;

    // Own camera of the model path: eye, up, target, near, far and the
    // vertical field of view in degrees.
    struct ModelCamera {
        KxVector3 mEye;
        KxVector3 mUp;
        KxVector3 mTarget;
        float mNear = 1.0f;
        float mFar = 1000.0f;
        float mFOV = 45.0f;
    };
    // Up to three word pairs a model draw adds to its colour constants.
    struct ModelExtraParams {
        uint32_t mCount = 0;
        uint32_t mWords[3][2] = {};
    };
    static constexpr int32_t kModelOrderLimit = 0x7FFF0000;
    // Scene passes of model draws: reduced-depth, sorted, own camera,
    // opaque.
    static constexpr uint32_t kModelPassReduced = 21;
    static constexpr uint32_t kModelPassSorted = 17;
    static constexpr uint32_t kModelPassCamera = 23;
    static constexpr uint32_t kModelPassOpaque = 25;

    struct Layer {
        uint8_t mValue = 0;
        uint32_t mReserved = 0;
        cDraw* mpDraw = nullptr;
    };

    cPrim();
    ~cPrim() override = default;
    void registerProperties(KxPropertyList* list) override;

    // Clears the buffer, parameter slots, texture block, layers and the
    // bound model.
    void reset();
    // 0, or cPrimTagList::kStackFull when no further layer can be opened.
    uint32_t pushLayer(uint8_t value);
    // 0, or cPrimTagList::kStackEmpty when no layer is open.
    uint32_t popLayer();
    // The top layer records for list: keeps it and takes its camera for
    // the depth plane. Nothing without an open layer.
    void begin(cDraw* list);
    // Depth of a position: view depth clamped to 0-32767 in passes 17 and
    // 21 (0 without a list), else the distance along the depth plane,
    // truncated and at most 32765; negative means discard.
    int32_t calcSortKey(const KxVector3& position) const;
    // Sorts the top group's keys (stable, unsigned, descending); scratch
    // holds as many entries.
    void sortTags(PrimTagKey* scratch);
    // The same over any run of keys.
    static void sortKeys(PrimTagKey* keys, uint32_t count, PrimTagKey* scratch);
    // Registers the texture set {texture0 as a resource, 1-3 when given}
    // and keeps its handle in mTexHandle.
    void setTexture(const void* texture0, const void* texture1 = nullptr, const void* texture2 = nullptr,
                    const void* texture3 = nullptr);
    // The same for a set the caller built (a device texture, flags 2).
    void setTextureSet(const PrimTexSet& set);
    // Stores a parameter slot (data placed in frame command memory).
    void setParam(uint32_t slot, const void* data);
    // Records one primitive whose vertexNum vertices were just committed
    // ending at the buffer's cursor: builds its tag from the recorder's
    // pass and owner, depth (clamped to 32766) and, when flags ask for it,
    // the parameter block; the append's result (kFull when not recorded,
    // also for a negative depth).
    uint32_t recordTag(uint32_t header, uint32_t flags, int32_t depth, const uint8_t* vertices, uint32_t vertexNum);
    // The parameter slots copied into the top layer's frame command memory
    // when they changed since the last copy; null without a list or memory.
    const void* const* getParamBlock();

    // ---- Primitive models (prim_model.cpp) ----

    static void setModelAccess(const PrimModelAccess* access);
    // Lights and binds model for drawing under camera, then draws with
    // drawModelPartWithCamera until endModelCamera restores the list's
    // camera and viewport.
    void beginModelCamera(cDraw* list, const rModel* model, const KxVector4& bounds, uint32_t lightMask,
                          const ModelCamera& camera, uint32_t param);
    bool drawModelPartWithCamera(cDraw* list, const nDraw::DrawRect& viewport, uint32_t group, const KxMatrix44& world,
                                 KxColor colour, uint32_t intensity, const uint32_t (&header)[2], uint32_t extraValue,
                                 float scale, const ModelExtraParams* extra);
    void endModelCamera(cDraw* list);
    // Lights and binds model under the list's camera (depth-only lists
    // only bind it); order is clamped to +-kModelOrderLimit. extra: a mode
    // 0-4 and its two words.
    void beginModel(cDraw* list, const rModel* model, const KxVector4& bounds, uint32_t lightMask, int32_t order,
                    const uint32_t (&extra)[3]);
    // Draws a group of the bound model at world with colour, intensity
    // (256 is 1.0) and the header's flags; true when a draw was recorded.
    bool drawModelPrim(cDraw* list, uint32_t group, const KxMatrix44& world, KxColor colour, uint32_t intensity,
                       const uint32_t (&header)[2], uint32_t extraValue, float scale, const ModelExtraParams* extra);
    // Scene pass of a full model draw.
    uint32_t modelPass(KxColor colour, uint32_t flags, uint32_t extraValue) const;
    const rModel* getModel() const { return mpModel; }
    int32_t getModelOrder() const { return mModelOrder; }
    int32_t getModelPart() const { return mModelPart; }
    const KxMatrix44& getModelView() const { return mModelView; }
    const KxMatrix44& getModelProjection() const { return mModelProjection; }

    cPrimBuffer& getBuffer() { return mBuffer; }
    cPrimTagList& getTagList() { return mTagList; }
    const cPrimTagList& getTagList() const { return mTagList; }
    cPrimTexHandle& getTexHandleBlock() { return mTexHandleBlock; }
    uint32_t getLayerNum() const { return mLayerNum; }
    const Layer* getTopLayer() const { return mLayerNum ? &mLayer[mLayerNum - 1] : nullptr; }
    cDraw* getDraw() const { return mLayerNum ? mLayer[mLayerNum - 1].mpDraw : nullptr; }
    const KxVector4& getDepthPlane() const { return mDepthPlane; }
    const KxMatrix44& getMatrix() const { return mMatrix; }

    uint32_t mPass = 0;
    uint32_t mOwnerKey = 0;
    uint32_t mTexHandle = 0;
    PrimTexSet mTexRecord;

private:
    cPrimBuffer mBuffer;
    cPrimTagList mTagList;
    Layer mLayer[kLayerMax];
    uint32_t mLayerNum = 0;
    KxVector4 mDepthPlane;
    uint32_t mBeginWord = 0;
    const void* mParam[kParamSlots] = {};
    const void* const* mpParamBlock = nullptr;
    bool mbParamDirty = false;
    KxMatrix44 mMatrix = KxMatrix44::IDENTITY;
    // The list's camera while a camera of the model path's own is set.
    KxMatrix44 mSavedProjection = KxMatrix44::IDENTITY;
    KxMatrix44 mSavedCameraMatrix = KxMatrix44::IDENTITY;
    float mSavedFar = 0.0f;
    int32_t mSavedViewport[4] = {};
    KxMatrix44 mModelView = KxMatrix44::IDENTITY;
    KxMatrix44 mModelProjection = KxMatrix44::IDENTITY;
    const rModel* mpModel = nullptr;
    int32_t mModelPart = -1;
    uint32_t mModelParam = 0;
    int32_t mModelOrder = 0;
    uint32_t mModelExtra[3] = {};
    cPrimTexHandle mTexHandleBlock;

    void setupModel(cDraw* list, const rModel* model, const KxVector4& bounds, uint32_t lightMask);
    void bindModel(cDraw* list, const rModel* model);
    bool drawModelFull(cDraw* list, uint32_t group, const KxMatrix44& world, KxColor colour, uint32_t intensity,
                       const uint32_t (&header)[2], uint32_t extraValue, float scale, const ModelExtraParams* extra,
                       bool ownCamera);
    bool drawModelDepth(cDraw* list, uint32_t group, const KxMatrix44& world);
};

// The 34 blend states of the primitive blend modes: entries 0-16 and their
// second variants 17-33, as ids of the shader package's state table (the
// state index in the low 12 bits).
class cBlendState : public KxObject {
    KX_DTI_DECLARE(cBlendState)

public:
    static constexpr uint32_t kEntryNum = 34;
    static constexpr uint32_t kSecondHalf = 17;

    cBlendState();
    ~cBlendState() override = default;

    uint32_t getState(uint32_t mode) const { return mState[mode < kEntryNum ? mode : 1]; }

private:
    uint32_t mState[kEntryNum] = {};
};
