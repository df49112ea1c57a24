#pragma once
#include <cstdint>

#include "engine/framework/system.h"
#include "engine/render/prim.h"

class cDraw;
class cPrimTexHandleManager;
class cPrimBufferManager;
class cPrimTagManager;
class sShader2;

namespace nDraw {
class Texture;
}

// The primitive system: sixteen recorders (one per worker draw list) into
// which effects, particles, marks and overlays record immediate-mode
// primitives, and the layer draw that sorts a layer's tags, merges the
// recorders' runs and draws them in slices as batched strips. Its lock
// guards only the vertex-block and texture-block grants (and creation).
class sPrimitive : public cSystem {
    KX_DTI_DECLARE(sPrimitive)

public:
    static constexpr uint32_t kPrimNum = 16;
    static constexpr uint32_t kTexHandleNum = 1025;
    // Results of the layer pair.
    static constexpr uint32_t kFailed = 1;
    // Scene passes of the slice draw.
    static constexpr uint32_t kPrimitivePass = 17;
    static constexpr uint32_t kReductionPass = 19;
    static constexpr uint32_t kReducedDepthPass = 21;
    static constexpr uint32_t kScreenPass = 23;
    // Batch limit of vertices and of 16-bit indices.
    static constexpr uint32_t kBatchLimit = 0xFFFE;
    // Layer-mask bit of the lists that draw with the second blend half.
    static constexpr uint16_t kSecondBlendLayer = 0x2;
    // The package's names of the parameter slots' constant blocks (slot 0
    // writes lighting instead).
    static constexpr const char* kParamBlockNames[cPrim::kParamSlots] = {nullptr,        "CBPrimParam1", "CBPrimParam2",
                                                                         "CBPrimParam3", "CBPrimParam4", "CBPrimParam5",
                                                                         "CBPrimParam6", "CBPrimParam7"};

    // A part of a layer's sorted keys drawn into one list.
    struct Slice {
        uint32_t mIndex = 0;
        const PrimTagKey* mpKey = nullptr;
        uint32_t mCount = 0;
        uint8_t mLayer = 0;
    };
    // The batch being built or emitted: its pass, header pair, first key,
    // counts and parameter block.
    struct Batch {
        uint32_t mPass = 0;
        uint32_t mHeader[2] = {};
        const void* const* mpParam = nullptr;
        const PrimTagKey* mpFirst = nullptr;
        uint32_t mTagNum = 0;
        uint32_t mVertexNum = 0;
        uint32_t mIndexNum = 0;
    };

    // One recorder's sorted keys in the merge of the parallel draw.
    struct MergeRun {
        const PrimTagKey* mpKey = nullptr;
        uint32_t mReserved = 0;
        uint32_t mCursor = 0;
        uint32_t mCount = 0;
    };

    // Program inputs of the primitive shaders, each a switch of the package
    // (primitive_program.cpp).
    enum ProgramRole : uint32_t {
        ROLE_VERTEX,
        ROLE_MAIN,
        ROLE_PARALLAX,
        ROLE_SET,
        ROLE_LAST,
        ROLE_OUTPUT,
        ROLE_OUTPUT_SECOND,
        ROLE_INPUT_PAIR,
        ROLE_INPUT_THIRD,
        ROLE_INPUT_19,
        ROLE_INPUT_23,
        ROLE_INPUT_29,
        ROLE_TEXTURES,
        ROLE_TEXTURE_MODE,
        ROLE_COMMON_A,
        ROLE_COMMON_B,
        ROLE_KIND,
        ROLE_KIND_ALT,
        ROLE_SCENE_CLAMP,
        ROLE_SCREEN_LAYOUT,
        ROLE_MODEL_EXTRA,
        ROLE_NUM
    };
    static constexpr uint32_t kMaxRoleOptions = 16;
    // A role left as it is bound.
    static constexpr uint8_t kKeep = 0xFF;

    // Sizes of the vertex pool and the tag budget; the game passes
    // 0x600000 and 0x400000.
    explicit sPrimitive(uint32_t vertexBytes = 0x600000, uint32_t tagBytes = 0x400000);
    ~sPrimitive() override;
    void registerProperties(KxPropertyList* list) override;

    // The layer pair through the singleton (nothing without one): begin
    // opens layer value on list's recorder, or on all sixteen when lists
    // are given; draw draws and pops it (one list, or listCount worker
    // lists in parallel).
    static uint32_t begin(cDraw* list, cDraw* const* lists, uint32_t listCount, uint8_t value);
    static uint32_t draw(cDraw* list, cDraw* const* lists, uint32_t listCount);

    // The recorder of list's worker, begun on list, with pass & 31 and the
    // owner's address >> 8 as its owner key.
    cPrim* setupPrim(cDraw* list, uint32_t pass, const void* owner);
    // Pass 23 for mode 2, else 17.
    cPrim* setupPrimByMode(cDraw* list, uint32_t mode, const void* owner);
    // Grants up to size bytes of the vertex pool (the remainder when less
    // is left): the bytes granted, their start in outBlock.
    uint32_t allocVertexMemory(uint8_t** outBlock, uint32_t size);
    // Grants up to count texture-set entries: their number, the first in
    // outBlock and its handle in outBase.
    uint32_t allocTexHandles(PrimTexSet** outBlock, uint32_t* outBase, uint32_t count);

    // Frame reset: tag storage divided among the workers, recorders reset,
    // texture table and vertex pool emptied.
    virtual void resetFrame();
    virtual void beforeEndFrame() {}
    // 0, or cPrimTagList::kStackFull (one recorder) / kFailed (all).
    virtual uint32_t beginLayer(cDraw* list, cDraw* const* lists, uint32_t all, uint8_t value);
    // 0, or cPrimTagList::kStackEmpty (one recorder) / kFailed (all).
    virtual uint32_t drawLayer(cDraw* list, cDraw* const* lists, uint32_t listCount);
    virtual void create(uint32_t vertexBytes, uint32_t tagBytes);
    virtual void terminate();
    virtual void drawSlice(cDraw* list, const Slice& slice);
    // Per-batch state and draw (primitive_batch.cpp). setupBatchShader
    // answers the output class.
    virtual uint32_t setupBatchShader(cDraw* list, const uint32_t (&header)[2], const void** inputCache,
                                      const void* const* param);
    virtual uint32_t drawBatch(cDraw* list, const PrimTagKey* first, uint32_t tagNum, uint32_t vertexNum,
                               uint32_t indexNum);
    virtual void setupDepthStencil(cDraw* list, const uint32_t (&header)[2]);
    virtual void setupBlend(cDraw* list, const uint32_t (&header)[2]);
    virtual void setupBatchInputs(cDraw* list, const uint32_t (&header)[2], const void** inputCache,
                                  const void* const* param);
    virtual void resetRecorders();
    // Binds T0-T3 of a texture-set handle and T0's size constant; the
    // mask of the textures present.
    uint32_t setupBatchTextures(cDraw* list, uint32_t handle);
    // The option of every batch role (kKeep for the slice's and model's
    // roles and for kinds without programs) from a header, its program
    // set, output class, texture mask and parameter block.
    static void chooseProgramInputs(const uint32_t (&header)[2], uint32_t set, uint32_t output, uint32_t textures,
                                    const void* const* param, bool occlusion, uint8_t (&out)[ROLE_NUM]);
    // Looks the roles' switches and options up in the current package
    // (again only when it changed); done before recording and drawing.
    void resolveProgramInputs();
    // Sets a role's switch to an option (0 its default); nothing for
    // kKeep or a role the package lacks.
    void selectProgramInput(cDraw* list, uint32_t role, uint32_t option) const;
    // The blend binding of the batch path by the header's blend mode.
    void bindBlendState(cDraw* list, const uint32_t (&header)[2]);
    // Model draws: the plain depth state of the flags' depth row, the
    // default rasterizer, alpha test off.
    void bindModelState(cDraw* list, uint32_t flags);
    // Binds scene input 1 or 2 (index 0 or 1) from the list's scene set-up
    // (input 2 prefers mpSceneTexture) when it differs from the bound one.
    void bindSceneInput(cDraw* list, uint32_t index);
    // Writes count floats as a new block of the package's constant object
    // name; nothing when the package has none of that name.
    static void writeNamedBlock(cDraw* list, const char* name, const float* values, uint32_t count);

    // ---- Selection rules of the batch set-up ----

    // Program set 0-12 of a batch's flags.
    static uint32_t programSet(uint32_t flags, bool parallax);
    // Output class 0-3 of a header with its program set.
    static uint32_t outputClass(const uint32_t (&header)[2], uint32_t programSet);
    // Blend entry 0-33 of a header under list mode byte bit 1.
    static uint32_t blendEntry(const uint32_t (&header)[2], bool secondHalf);
    // Depth-stencil state index of a header's flags with stencil column.
    static uint32_t depthStencilIndex(uint32_t flags, int32_t stencilFunc);
    // The alpha-test word bits (enable, function, reference) for a clip.
    static uint32_t alphaTestWord(float alphaClip);
    // The floats a parameter slot's constant block receives from source
    // (null gives the slot's null values); the count written.
    static uint32_t copyParamSlot(uint32_t slot, const uint32_t* source, float (&out)[28]);
    // Merges n keys of sorted runs into output: the largest current key
    // first, on equal keys the later run's.
    static void mergeRuns(MergeRun* runs, uint32_t runCount, PrimTagKey* output, uint32_t n);
    // Constant blocks A and B of a slice for list's viewport and the
    // scene colour texture (may be null).
    void fillSliceConstants(const cDraw& list, const nDraw::Texture* scene, float (&a)[16], float (&b)[15]) const;
    // Scene pass and priority of a batch (pass in bits 0-4, priority
    // above) for slice d, the scene's reduction flag and threshold.
    uint32_t batchPassAndPriority(const Batch& batch, uint32_t slice, bool reduction, uint32_t threshold) const;

    cPrim* getPrim(uint32_t i) const { return i < kPrimNum ? mpPrim[i] : nullptr; }
    cPrimBufferManager* getBufferManager() const { return mpBufferManager; }
    cPrimTexHandleManager* getTexHandleManager() const { return mpTexHandleManager; }
    cPrimTagManager* getTagManager() const { return mpTagManager; }
    const cBlendState& getBlendState() const { return mBlendState; }
    uint32_t getState() const { return mState; }
    // Vertex and texture blocks granted under the lock since creation.
    uint32_t getBlockGrantNum() const { return mBlockGrantNum; }

    static sPrimitive* mpInstance;

    // Settings (registered properties).
    uint32_t mState = 0;
    bool mOcclusionVTF = false;
    bool mDrawPrimitive = true;
    uint32_t mDepthDiv = 4;
    float mIntensityScale = 1.0f;
    uint32_t mSceneClampType = 1;
    float mSceneClampRange = 0.05f;
    uint32_t mPrimModelLtNum = 8;
    float mPrimAlphaClip = 0.001f;
    float mDepthCmpLimit = 1.0f;
    int32_t mPrimStencilFunc = 0;
    uint8_t mPrimStencilRef = 0;
    bool mbParallelDraw = true;
    uint32_t mScreenPassLayer = 0;
    float mVolumeScale = 10.0f;
    bool mVolumeEnable = true;
    float mParallaxScale = 1.0f;
    uint32_t mParallaxMinLoop = 4;
    uint32_t mParallaxMaxLoop = 64;
    float mParallaxFadeStart = 800.0f;
    float mParallaxFadeEnd = 1000.0f;
    bool mParallaxEnable = true;
    float mNearStart = 256.0f;
    float mNearEnd = 512.0f;
    float mFarStart = 1024.0f;
    float mFarEnd = 2048.0f;
    float mRefractZThreshold = 0.0f;
    float mRefractZBlur = 1.0f;
    uint32_t mReductionDist = 100;
    bool mAutoReduction = false;
    uint32_t mScreenLayout = 0;
    uint32_t mVirtualScrW = 1280;
    uint32_t mVirtualScrH = 720;
    // Overrides the scene colour the primitive shaders sample; null uses
    // the scene set-up's.
    nDraw::Texture* mpSceneTexture = nullptr;

private:
    void sortJob(uint32_t recorder, PrimTagKey* scratch);
    void drawSliceJob(uint32_t slice);
    // Emits the open batch into list.
    void emitBatch(cDraw* list, const Batch& batch, uint32_t slice, bool reduction, uint32_t threshold,
                   const void** inputs);

    cPrim* mpPrim[kPrimNum] = {};
    MergeRun mMergeRun[kPrimNum];
    uint32_t mPrimNum = 0;
    cPrimTexHandleManager* mpTexHandleManager = nullptr;
    cPrimBufferManager* mpBufferManager = nullptr;
    cPrimTagManager* mpTagManager = nullptr;
    cBlendState mBlendState;
    uint32_t mBlockGrantNum = 0;
    // The program roles' switches and options, by slot, for the package
    // they were looked up in.
    const sShader2* mpResolvedShaders = nullptr;
    uint32_t mResolvedObjects = 0;
    uint16_t mRoleSwitch[ROLE_NUM] = {};
    uint16_t mRoleOption[ROLE_NUM][kMaxRoleOptions] = {};
    // The parallel draw's slices and their lists.
    Slice mSlice[kPrimNum];
    cDraw* const* mppSliceLists = nullptr;
};
