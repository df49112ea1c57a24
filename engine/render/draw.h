#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/object/object.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"
#include "engine/render/draw_state.h"
#include "engine/render/shader_system.h"

class KxGeomSphere;
class KxGeomAABB;
class KxGeomOBB;

namespace nDraw {
class Query;
class Material;
class CommandCache;
class RenderTargetView;
class DepthStencilView;
class Texture;
class BlendState;
class DepthStencilState;
class RasterizerState;
class VertexBuffer;
class IndexBuffer;
} // namespace nDraw

// The draw command list of one thread: command blocks taken from the render
// system's frame command memory, one 8-byte (key, value) sort tag per
// command, a five-deep stack of open branches and the list of closed
// branches, each a sub-list sorted on its own and submitted in place of one
// tag. The render system owns the main list; the unit system owns sixteen
// worker lists prepared from it by splitLists and joined back by
// appendLists. A bound that runs out (tag area, stack, branch list, command
// memory) drops the command and sets the sticky overflow flag.
class cDraw : public KxObject {
    KX_DTI_DECLARE(cDraw)

public:
    // Key: scene pass in bits 27-31, priority in bits 0-26, sorted
    // ascending and stable. Value: the command's offset in the frame's
    // command memory (0 is never a command).
    struct Tag {
        uint32_t mKey;
        uint32_t mValue;
    };
    // Header word of every command.
    static constexpr uint32_t kSequenceMask = 0x7FFF;
    static constexpr uint32_t kKindShift = 16;
    static constexpr uint32_t kKindMask = 0xF;
    static constexpr uint32_t kUndoShift = 20;
    enum Kind : uint32_t {
        KIND_DRAW = 0,
        KIND_DRAW_INDEXED = 1,
        KIND_DRAW_INSTANCED = 2,
        KIND_DRAW_INDEXED_INSTANCED = 3,
        KIND_CLEAR = 4,
        KIND_COPY = 5,
        KIND_BRANCH = 6,
        KIND_QUERY = 7,
        KIND_PART_MARKER = 10,
    };
    // A closed branch: its tags, sorted with the list and submitted in
    // place of the branch command's tag.
    struct BranchCommand {
        uint32_t mHeader;
        uint32_t mTagNum;
        const char* mpName;
        Tag* mpTags;
    };
    // A draw (kinds 0 and 1): the state blocks current when it was
    // written, its stream, and the vertex or index run; the instanced
    // kinds add the instance count and first instance.
    struct DrawCommand {
        uint32_t mHeader;
        const nDraw::StateSnapshot* mpSnapshot;
        const nDraw::PipelineBlock* mpPipeline;
        const nDraw::ShaderBlock* mpShader;
        const nDraw::StreamCommand* mpStream;
        uint32_t mCount;
        uint32_t mFirst;
        uint32_t mBaseVertex;
    };
    struct InstancedDrawCommand {
        DrawCommand mDraw;
        uint32_t mInstances;
        uint32_t mFirstInstance;
    };
    // Clears the bound targets: flags bits 0-3 colour targets, bit 4
    // depth, bit 5 stencil; colour as red, green, blue, alpha; the quad
    // that clears by drawing when the device's clear does not apply.
    struct ClearCommand {
        uint32_t mHeader;
        uint32_t mFlags;
        float mDepth;
        uint32_t mStencil;
        float mColor[4];
        const DrawCommand* mpQuad;
        const nDraw::StateSnapshot* mpTargets;
    };
    enum ClearFlag : uint32_t { CLEAR_COLOR_MASK = 0xF, CLEAR_DEPTH = 0x10, CLEAR_STENCIL = 0x20 };
    // Copies a rectangle of a bound target into a texture's view: mode 0-3
    // colour target n, 4 and above the depth target; the quad's snapshot
    // names the targets read.
    struct CopyCommand {
        uint32_t mHeader;
        uint32_t mSurface;
        uint32_t mMode;
        nDraw::Texture* mpTexture;
        nDraw::DrawRect mSource;
        int32_t mX;
        int32_t mY;
        const DrawCommand* mpQuad;
        const nDraw::StateSnapshot* mpTargets;
    };
    static constexpr uint32_t kCopyDepthMode = 4;
    // The largest command a copy or a command cache holds.
    static constexpr uint32_t kMaxCommandSize = 64;
    // Begins (phase 0) or ends (phase 1) an occlusion query on submission.
    struct QueryCommand {
        uint32_t mHeader;
        uint32_t mPhase;
        nDraw::Query* mpQuery;
    };
    // List flags.
    enum ListFlag : uint32_t {
        LIST_TECHNIQUE = 1u << 3,
        LIST_NO_TECHNIQUE = 1u << 4,
        LIST_ONE_PART = 1u << 5,
        LIST_NO_PART = 1u << 6,
        LIST_PARTS = 1u << 7,
        LIST_RECORDING = 1u << 8,
        // A material may add no further part.
        LIST_NO_EXTRA_PART = 1u << 9,
        // The current part's copies sort in reverse: key' = 0xFFFFF000 -
        // key in the 27 priority bits.
        LIST_REVERSE_PART = 1u << 10,
    };
    // Stock vertex-stream states a material part binds, each with a byte.
    enum StockStream : uint32_t {
        STREAM_MAIN = 0,
        STREAM_FIRST = 1,
        STREAM_SECOND = 2,
        STREAM_FIXED = 3,
        STREAM_PASS11 = 4,
        STREAM_NUM = 5,
    };
    // Status word bits: a tag-window skip and a missing technique.
    static constexpr uint32_t kStatusSkip = 1u << 11;
    static constexpr uint32_t kStatusNoTechnique = 1u << 12;
    // Main-level tags of a list that has no tag buffer of its own yet.
    static constexpr uint32_t kMaxTag = 65536;
    static constexpr uint32_t kStackDepth = 5;
    static constexpr uint32_t kMaxBranch = 256;
    // State changes a multi-part material's log keeps.
    static constexpr uint32_t kMaxUndo = 1024;
    // Undo-log index of a sampler word (the word number in the low bits).
    static constexpr uint32_t kUndoSamplerWord = 0x80000000;
    // Command blocks are taken in units of this many bytes.
    static constexpr uint32_t kBlockSize = 4096;
    // A branch of n tags is sorted as n / kSortRunTags runs (1 to
    // kMaxSortParts, plus a remainder) on the job pool.
    static constexpr uint32_t kSortRunTags = 1024;
    static constexpr uint32_t kMaxSortParts = 7;

    // ---- Draw state ----

    using Param = sShader2::Param;
    using Rect = nDraw::DrawRect;
    // Parameter slots with fixed roles.
    enum Slot : uint32_t {
        SLOT_VIEW_PROJECTION = 351, // CBViewProjection, the camera block
        SLOT_SCREEN = 352,          // CBScreen
        SLOT_PREVIOUS_CAMERA = 353, // the previous frame's matrices
        SLOT_FRUSTUM = 354,         // CBFrustum
        SLOT_WORLD = 355,           // CBWorld
        SLOT_HDR_FACTOR = 359,      // CBHDRFactor
        SLOT_ROP_TEST = 360,        // CBROPTest
    };
    // Shader word: block out of date, technique pass to look up again,
    // blending on; alpha function (bits 3-10) and reference (11-18); the
    // device's alpha test wanted; alpha test on.
    static constexpr uint32_t kShaderDirty = 1u << 0;
    static constexpr uint32_t kShaderLookup = 1u << 1;
    static constexpr uint32_t kShaderBlend = 1u << 2;
    static constexpr uint32_t kAlphaFuncShift = 3;
    static constexpr uint32_t kAlphaRefShift = 11;
    static constexpr uint32_t kShaderDeviceAlpha = 1u << 19;
    static constexpr uint32_t kShaderAlphaTest = 1u << 20;
    // Target word: colour-target count, then the binding flags from bit 4.
    static constexpr uint32_t kTargetCountMask = 0x7;
    static constexpr uint32_t kTargetFlagShift = 4;
    enum TargetFlag : uint32_t {
        TARGET_SOURCE = 0x1,         // the pair becomes the source pair
        TARGET_READABLE_DEPTH = 0x2, // a readable depth becomes the source
        TARGET_HALF = 0x20,          // the half-resolution viewport
        TARGET_BAKE = 0x40,          // readable depth source; bake the draws
    };
    // Target format of a missing colour target.
    static constexpr uint32_t kNoTargetFormat = 13;
    // Slots the technique selection sets by rule.
    enum RuleSlot : uint32_t {
        SLOT_CULL = 1019,
        SLOT_CULL_NONE = 1020,
        SLOT_ALPHA = 1068,
        SLOT_ALPHA_DEVICE_BLEND = 1077,
        SLOT_ALPHA_BLEND = 1078,
    };
    // Pipeline flags: the rasterizer's second variant, block out of date.
    static constexpr uint32_t kPipelineMirror = 1u << 8;
    static constexpr uint32_t kPipelineDirty = 1u << 12;
    // Target word: the state snapshot is out of date.
    static constexpr uint32_t kTargetSnapshotDirty = 1u << 3;
    // Status word: occlusion view (bits 0-6), refresh it in setCamera,
    // copy draws into a second pass.
    static constexpr uint32_t kStatusViewMask = 0x7F;
    static constexpr uint32_t kStatusRefreshView = 1u << 7;
    static constexpr uint32_t kStatusSecondPass = 1u << 8;
    // The camera block: float offsets of its fields and its least size.
    enum CameraField : uint32_t {
        CAMERA_VIEW_PROJECTION = 0,
        CAMERA_EYE = 16,
        CAMERA_NEAR = 19,
        CAMERA_DIRECTION = 20,
        CAMERA_FAR = 23,
        CAMERA_DEPTH_SCALE = 24,
        CAMERA_INVERSE_DEPTH_SCALE = 25,
        CAMERA_VIEW = 28,
        CAMERA_INVERSE_VIEW = 44,
        CAMERA_PROJECTION = 60,
        CAMERA_INVERSE_PROJECTION = 76,
        CAMERA_INVERSE_VIEW_PROJECTION = 92,
        CAMERA_FLOATS = 108,
    };
    static constexpr uint32_t kFrustumFloats = 24;
    // Frustum test answer: a shape wholly outside some plane.
    static constexpr int32_t kOutside = -1;
    static constexpr int32_t kInsideAll = 0x3F;

    cDraw();
    ~cDraw() override;

    void registerProperties(KxPropertyList* list) override;

    // Starts a frame on a buffer of capacity tags: the lower half takes
    // tags, the upper half is the sort's scratch.
    void beginList(Tag* tags, uint32_t capacity);
    // Empties tags, branches, blocks and flags; the buffer, view, masks
    // and worker number stay.
    void resetList();
    // Makes a new command block of at least bytes (rounded up to 4 KiB)
    // from the frame command memory; false (and no block) when used up.
    bool newBlock(uint32_t bytes);
    // Records one tag with an explicit key; false when the tag area is
    // full (the overflow flag is then set).
    bool addTag(uint32_t key, uint32_t value);
    // Tags of the current level, or after sortTags the sorted main level.
    std::span<const Tag> getTags() const { return {mpTags, mTagNum}; }
    uint32_t getTagNum() const { return mTagNum; }
    uint32_t getMaxTag() const { return mMaxTag; }
    // Main-level plus branch tags, known after sortTags.
    uint32_t getTotalTagNum() const { return mTotalTags; }
    // Set when anything was dropped for want of room since resetList.
    bool isOverflowed() const { return mbOverflowed; }

    // Key of the next tag from the state and material words.
    uint32_t getTagKey() const;
    // State word: scene pass in bits 0-4, priority in bits 5-31.
    uint32_t getStateWord() const { return mStateWord; }
    void setStateWord(uint32_t word) { mStateWord = word; }
    // Stores the scene pass (nothing when current unless forced) and, with
    // a scene set, binds that scene's targets for the pass.
    void setScenePass(uint32_t pass, bool force = false);
    void setPriority(uint32_t priority) { mStateWord = (mStateWord & 0x1Fu) | (priority << 5); }
    // Material word: material pass in bits 0-4, priority offset in 5-31.
    uint32_t getMaterialWord() const { return mMaterialWord; }
    void setMaterialWord(uint32_t word) { mMaterialWord = word; }

    // Takes size bytes (16-byte aligned) for a command of kind in the
    // current block, fills its header and tags it with the current key;
    // null (nothing written) when memory or the tag area ran out.
    void* writeCommand(Kind kind, uint32_t size);

    // Records a clear of the bound targets through the clear technique;
    // false when dropped. Without a clear technique the command has no
    // quad and submission clears with the device alone.
    bool clear(uint32_t flags, const float (&color)[4], float depth, uint32_t stencil);
    // Records a copy of source (a rectangle of the bound target mode
    // selects) into view surface of texture at (x, y); nothing for an
    // empty rectangle or when the texture is that bound target itself.
    bool copyTextureRect(const Rect& source, int32_t x, int32_t y, nDraw::Texture* texture, uint32_t mode,
                         uint32_t surface);
    // The whole texture's size from the corner.
    bool copyTexture(nDraw::Texture* texture, uint32_t mode, uint32_t surface);
    // Clears the strips of the target outside the viewport.
    void clearOutsideViewport(uint32_t flags, const float (&color)[4], float depth, uint32_t stencil);
    // Space for count vertices of stride bytes and one draw of them; null
    // while no technique is available or memory ran out.
    void* allocVertexData(uint32_t count, uint32_t stride);
    // Selects the technique of the technique id and draws count vertices
    // of stride bytes as one triangle strip; false when dropped.
    bool drawStrip(const void* vertices, uint32_t count, uint32_t stride);
    // The same for an indexed draw: outIndices receives space for
    // indexCount 16-bit indices; the base vertex adds baseVertexBias.
    void* allocIndexData(uint32_t baseVertexBias, uint32_t vertexCount, uint32_t indexCount, uint32_t stride,
                         uint16_t** outIndices);

    // A draw from buffers of the caller's (a static or a caller-filled
    // dynamic buffer): kind 0 draws count vertices from first, kind 1 count
    // indices of indices from first; the stream lasts for this draw only.
    // False when dropped.
    bool drawBuffers(Kind kind, nDraw::VertexBuffer* vertices, uint32_t offset, uint32_t stride,
                     nDraw::IndexBuffer* indices, uint32_t count, uint32_t first);

    // The index buffer and vertex stream 0 that drawIndexed reads from;
    // the stream command is written with the next such draw.
    void setIndexBuffer(nDraw::IndexBuffer* indices);
    void setVertexStream(nDraw::VertexBuffer* vertices, uint32_t stride, uint32_t offset);
    const nDraw::StreamCommand& getBoundStream() const { return mBoundStream; }
    // An indexed draw of count indices from first over the bound buffers;
    // false when the list records nothing (no technique or no part), no
    // buffers are bound or the draw was dropped.
    bool drawIndexed(uint32_t count, uint32_t first, uint32_t baseVertex);
    // Vertex stream 1, read once per instance by drawIndexedInstanced;
    // null unbinds it.
    void setInstanceStream(nDraw::VertexBuffer* vertices, uint32_t offset, uint32_t stride);
    // Vertex stream 1 read per vertex beside stream 0 (a second stream of
    // per-vertex data); null unbinds it.
    void setSecondStream(nDraw::VertexBuffer* vertices, uint32_t offset, uint32_t stride);
    // drawIndexed for instances instances, the first reading the instance
    // stream's element firstInstance.
    bool drawIndexedInstanced(uint32_t count, uint32_t first, uint32_t baseVertex, uint32_t instances,
                              uint32_t firstInstance);
    // The word models key their cached draws by: the camera key, which
    // names the view's region.
    uint32_t getCacheKeyWord() const { return mState.cameraKey; }

    // Queries: stamp the query with the frame and record its begin or end.
    bool beginQuery(nDraw::Query* query);
    bool endQuery(nDraw::Query* query);

    // Tag window: while enabled, clears outside [low, high) of the key the
    // state word alone gives record nothing and set the skip bit.
    void setTagRange(uint32_t lowPass, uint32_t lowPriority, uint32_t highPass, uint32_t highPriority);
    // Disables the window: the skip bit as bit 0, status bits 19-31 as 8-20.
    uint32_t endTagRange();
    uint32_t getStatusWord() const { return mStatusWord; }
    uint32_t getListFlags() const { return mListFlags; }
    void setListFlag(ListFlag flag, bool on) { mListFlags = on ? mListFlags | flag : mListFlags & ~uint32_t(flag); }

    // Recording reusable runs: the tags recorded between beginRecord and
    // endRecord leave the list and become a command cache (none when there
    // were none or a technique was missing); count receives their number.
    // A run the cache cannot hold stays on the list and gets no cache.
    void beginRecord();
    nDraw::CommandCache* endRecord(uint32_t* count);
    // Replays a cache into the list; false when it could not (the caller
    // drops the cache and records again).
    bool drawCommandCache(const nDraw::CommandCache* cache, const std::function<uint32_t(uint32_t)>& rekey = {});
    // Bytes of a command by its kind; 0 for a branch (never copied).
    static uint32_t commandSize(const void* command);
    // Writes a copy of a command's bytes with a new header and the key.
    bool writeCopy(const void* command, uint32_t size, uint32_t key);

    // Multi-part materials: the material's part 0 is recorded as usual;
    // endMaterial repeats those draws once per further part that draws,
    // each with the state its part-0 draw saw (rebuilt from the log of
    // changes) and the part's own changes on top.
    void beginMaterial(nDraw::Material* material);
    void endMaterial();
    // State changes logged since beginMaterial of a multi-part material.
    uint32_t getUndoNum() const { return mUndoNum; }

    // Pushes the draw state on the stack branches share: whole, or the
    // header and the six constant slots with fixed roles. False (and the
    // overflow flag set) when the stack is full.
    bool saveState(bool whole);
    // Pops what saveState pushed; false (overflow flag set) when the top
    // of the stack is not such a save.
    bool restoreState(bool whole);

    // Opens a branch: remembers the current tag count and the layer mask,
    // which becomes layers; false when the stack is full.
    bool beginBranch(uint32_t layers, const char* name);
    // Opens the branch of one view of scene: the branch and the shader
    // word's alpha set-up, then, for the viewport groups 0-7, the scene-wide
    // parameters and the clears and copies of its passes; the branch stays
    // open for the units' draws. False when the branch could not open.
    bool drawScene(nDraw::Scene* scene, uint32_t layers, const char* name);
    // Closes the branch of drawScene.
    void endScene();
    // Closes the innermost branch: its tags move below mMaxTag and a
    // branch command tagged with the restored state stands for them.
    // Null when no branch is open or there was no room.
    BranchCommand* endBranch();
    uint32_t getStackDepth() const { return mStackDepth; }
    uint32_t getBranchNum() const { return mBranchNum; }
    BranchCommand* getBranch(uint32_t i) const { return i < mBranchNum ? mpBranches[i] : nullptr; }

    // Prepares count worker lists for parallel recording: each is reset
    // and takes this list's view, masks, filter, state and material words,
    // worker number i and a slice of this list's sort scratch.
    void splitLists(cDraw* const* workers, uint32_t count);
    // Appends the workers' main-level tags to this list's, in worker
    // order, and moves their branches below this list's mMaxTag.
    void appendLists(cDraw* const* workers, uint32_t count);

    // Sorts every branch (in runs on the main system's job pool) and the
    // main level, stably by unsigned key. The main level may then lie in
    // the scratch half: read it through getTags.
    void sortTags();
    // Sorts count tags stably by key; returns whichever of input and
    // scratch holds the result.
    static Tag* mergeTags(Tag* input, uint32_t count, Tag* scratch);

    // The view (group) number: 0-7 viewports, 8 "Overlay", 9 "Common".
    uint32_t getView() const { return mView; }
    void setView(uint32_t view) { mView = view; }
    uint16_t getLayerMask() const { return mLayerMask; }
    void setLayerMask(uint16_t mask) { mLayerMask = mask; }
    uint16_t getFilterMask() const { return mFilterMask; }
    uint16_t getFilterValue() const { return mFilterValue; }
    void setFilter(uint16_t mask, uint16_t value)
    {
        mFilterMask = mask;
        mFilterValue = value;
    }
    uint32_t getWorkerNo() const { return mWorkerNo; }

    // Sets the whole draw state for a new list: parameter defaults from the
    // shader system, scene pass 12, layer mask 1, blocks out of date.
    void resetState();
    uint32_t getParamNum() const { return mParamNum; }
    const Param& getParam(uint32_t slot) const { return (*mpParams)[slot & sShader2::kIndexMask]; }
    // Stores a slot's value and id when the value differs; marks the shader
    // block (and the pass lookup when the id changed).
    void setParam(uint32_t slot, uintptr_t value, uint32_t id);
    // Gives slot the default value of object from: with from == slot its
    // own default under the bare index, else the option's with its id.
    void setRuleSlot(uint32_t slot, uint32_t from);
    // 16-byte aligned bytes of command memory for a state block; null, and
    // the overflow flag set, when the memory ran out.
    void* allocBlock(uint32_t size);
    void setViewport(const Rect& rect);
    const Rect& getViewport() const { return mState.snapshot.viewport; }
    const Rect& getHalfViewport() const { return mState.snapshot.halfViewport; }
    // The scissor rectangle, with a copy of every edge halved (toward zero)
    // for half-size targets; a change marks the snapshot.
    void setScissor(const Rect& rect);
    const Rect& getScissor() const { return mState.snapshot.scissor; }
    uint32_t getPipelineFlags() const { return mState.pipelineFlags; }
    uint32_t getShaderWord() const { return mState.shaderWord; }
    void setShaderWord(uint32_t word) { mState.shaderWord = word | kShaderDirty; }
    // Triangle strips from the next draw on (no change when already so).
    void setStripTopology();
    uint32_t getTargetWord() const { return mState.snapshot.targetWord; }
    void setStatusWord(uint32_t word) { mStatusWord = word; }
    const nDraw::DrawState& getState() const { return mState; }
    uint8_t getVariant() const { return mVariant; }
    void setVariant(uint8_t variant) { mVariant = variant; }

    // Binds one colour target and a depth target (see draw_state.cpp for
    // the source-pair, format and viewport-constant rules).
    void setRenderTarget(nDraw::RenderTargetView* colour, nDraw::DepthStencilView* depth, uint32_t flags);
    // Binds 2-4 colour targets; the size is colour target 0's.
    void setRenderTargets(uint32_t count, nDraw::RenderTargetView* const* colours, nDraw::DepthStencilView* depth,
                          uint32_t flags);
    // The pipeline's state objects; each marks the pipeline block when it
    // changes.
    void setBlendState(nDraw::BlendState* state, uint32_t blendFactor);
    void setDepthStencilState(nDraw::DepthStencilState* state, uint32_t stencilReference);
    void setRasterizerState(nDraw::RasterizerState* state);
    // A new CBROPTest block with [4] = value when it differs.
    void setROPTestValue(float value);
    // The scene whose targets setScenePass binds; a branch starts without.
    void setScene(nDraw::Scene* scene) { mState.scene = scene; }
    nDraw::Scene* getScene() const { return mState.scene; }
    void setTechniqueId(uint32_t id) { mState.techniqueId = id; }
    void setMaterialKey(uint32_t key) { mState.materialKey = key; }
    // Technique slot (bits 0-11) and variant (bits 16-23).
    void setTechniqueIndexWord(uint32_t word) { mState.techniqueIndexWord = word; }
    void setSamplerWord(uint32_t i, uint32_t id);
    // Binds a stock stream state with its byte until resetState.
    void bindStockStream(StockStream stream, uint8_t byte) { mStockStreams[stream] = byte; }
    // The byte bound for stream, -1 while unbound.
    int32_t getStockStream(StockStream stream) const { return mStockStreams[stream]; }
    // A new block for a constant-buffer slot: at least floats long, copied
    // from the slot's current block or default data; null when memory ran
    // out. The caller binds it with setParam.
    float* newConstantBlock(uint32_t slot, uint32_t floats);
    // Selects a technique pass for the following draws: writes the state
    // blocks that changed, sets up the alpha test and looks the variant
    // up; false when skipped by the tag window or when no pass exists.
    bool selectTechnique(uint32_t technique, uint32_t variant);
    // Selects the technique of the technique id for the list's variant;
    // list flag 3 on success, else 4.
    void setTechnique();
    // Closes the draws of the current technique.
    void flushState();

    // ---- Camera and visibility ----

    // Derives and stores the camera and frustum blocks of view and
    // projection (row vectors), sets the viewport and the mirrored
    // rasterizer variant (P[2][2] < 0), and refreshes the occlusion view
    // when the status word asks for it.
    void setCamera(const KxMatrix44& view, const KxMatrix44& projection, const Rect& viewport, float farClip);
    // The block of the previous frame's matrices (previous view x previous
    // projection, previous view, previous projection) in slot 353.
    void setPreviousMatrices(const KxMatrix44 (&previous)[3]);
    // The camera key of the draw state: names the view's region.
    void setCameraKey(uint32_t key) { mState.cameraKey = key; }
    const KxMatrix44* getViewProjectionMatrix() const { return matrixAt(CAMERA_VIEW_PROJECTION); }
    const KxVector3* getEyePosition() const;
    float getNearClip() const { return cameraBlock()[CAMERA_NEAR]; }
    const KxVector3* getEyeDirection() const;
    float getFarClip() const { return cameraBlock()[CAMERA_FAR]; }
    const KxMatrix44* getViewMatrix() const { return matrixAt(CAMERA_VIEW); }
    const KxMatrix44* getInverseViewMatrix() const { return matrixAt(CAMERA_INVERSE_VIEW); }
    const KxMatrix44* getProjectionMatrix() const { return matrixAt(CAMERA_PROJECTION); }
    const KxMatrix44* getInverseProjectionMatrix() const { return matrixAt(CAMERA_INVERSE_PROJECTION); }
    const KxMatrix44* getInverseViewProjectionMatrix() const { return matrixAt(CAMERA_INVERSE_VIEW_PROJECTION); }
    // Six planes (a, b, c, d): right, left, top, bottom, far, near, facing
    // in (a point is inside when a x + b y + c z + d >= 0).
    const KxVector4* getFrustumPlanes() const;
    // The copy of the eye position in the draw state.
    const KxVector3& getStateEyePosition() const { return mState.eyePosition; }
    // Viewport pixels relative to its corner, depth and w of a point.
    KxVector4 projectToScreen(const KxVector3& point) const;

    // kOutside, or bit i for every plane i the shape lies wholly inside.
    // The masked forms start from planes already known inside and skip them.
    int32_t testSphere(const KxGeomSphere& sphere) const { return testSphereMasked(sphere, 0); }
    int32_t testAABB(const KxGeomAABB& box) const { return testAABBMasked(box, 0); }
    int32_t testOBB(const KxGeomOBB& box) const { return testOBBMasked(box, 0); }
    int32_t testSphereMasked(const KxGeomSphere& sphere, uint32_t mask) const;
    int32_t testAABBMasked(const KxGeomAABB& box, uint32_t mask) const;
    int32_t testOBBMasked(const KxGeomOBB& box, uint32_t mask) const;
    // True when the shape lies behind all five planes of an occluder of
    // the list's occlusion view; false with occlusion off or view 0.
    bool isOccludedSphere(const KxGeomSphere& sphere) const;
    bool isOccludedAABB(const KxGeomAABB& box) const;
    bool isOccludedOBB(const KxGeomOBB& box) const;
    // Asks the occluder system for a view when its layers meet the list's.
    void updateOcclusionView(const KxMatrix44& viewProjection, const KxMatrix44& inverseViewProjection);

private:
    // Replays read the parameter table and the current snapshot.
    friend class nDraw::CommandCache;
    // The current snapshot with colour as its only target and depth, in
    // command memory; null when the memory ran out.
    nDraw::StateSnapshot* singleTargetSnapshot(nDraw::RenderTargetView* colour, nDraw::DepthStencilView* depth);
    const float* cameraBlock() const;
    const KxMatrix44* matrixAt(uint32_t field) const
    {
        return reinterpret_cast<const KxMatrix44*>(cameraBlock() + field);
    }
    // The scene pass the technique's draws are copied into on close; 0
    // for none.
    uint32_t secondPassOf() const;
    // Copies the draws since the technique mark into the second pass with
    // its own snapshot, pipeline and shader blocks.
    void copyIntoSecondPass(uint32_t second, uint32_t end);
    // Copies the technique's draws into scene pass 2 of the scene.
    void bakeRecordedDraws(uint32_t end);
    // Copies the draws (kinds 0-3) among tags [mark, end) into pass with
    // the given blocks.
    void copyDraws(uint32_t pass, uint32_t end, const nDraw::StateSnapshot* snapshot,
                   const nDraw::PipelineBlock* pipeline, const nDraw::ShaderBlock* shader);
    // The technique's variant looked up again and its shader block
    // written; null when there is none.
    const nDraw::ShaderBlock* lookUpShaderBlock();

    // The fixed-role slots a partial save keeps.
    static constexpr uint32_t kSavedSlots[6] = {SLOT_VIEW_PROJECTION, SLOT_FRUSTUM,    SLOT_SCREEN,
                                                SLOT_WORLD,           SLOT_HDR_FACTOR, SLOT_ROP_TEST};
    enum class StackKind : uint8_t { Branch, Whole, Partial };
    struct StackEntry {
        const char* mpName;
        uint32_t mFirstTag;
        uint32_t mStateWord;
        uint32_t mMaterialWord;
        uint16_t mLayerMask;
        uint16_t mFilterMask;
        uint16_t mFilterValue;
        uint8_t mVariant;
        StackKind mKind;
        Param mSlots[6];
        nDraw::DrawState mState;
    };
    // A logged change: what undoing and redoing it write back.
    struct UndoEntry {
        uint32_t mIndex;
        uint32_t mOldId;
        uint32_t mNewId;
        uintptr_t mOldValue;
        uintptr_t mNewValue;
    };
    bool pushState(StackKind kind, const char* name);
    // A command's bytes with its header, without a tag; null when the
    // command memory ran out.
    std::byte* writeBytes(Kind kind, uint32_t size);
    // Restores the top entry's state; false when its kind differs.
    bool popState(StackKind kind);
    // Logs a change while a multi-part material records; a full log sets
    // the overflow flag (the change stays, unlogged).
    void logChange(uint32_t index, uintptr_t oldValue, uint32_t oldId, uintptr_t newValue, uint32_t newId);
    // Writes a logged value back into its slot or sampler word and marks
    // the shader block for a new lookup.
    void writeBack(uint32_t index, uintptr_t value, uint32_t id);
    // The copies of the part-0 tags [first, first + n) for one further part.
    void repeatPart(uint32_t first, uint32_t n);
    // One slice of a branch, sorted into the scratch image of its tags.
    struct Run {
        Tag* mpInput;
        uint32_t mCount;
        Tag* mpOutput;
    };
    struct BranchSort {
        uint32_t mFirstRun;
        uint32_t mRunNum;
        Tag* mpOutput;
        uint32_t mCount;
    };

    uint32_t getTagNumValue() const { return mTagNum; }
    uint32_t getMaxTagValue() const { return mMaxTag; }
    uint32_t getBranchNumValue() const { return mBranchNum; }
    bool writeQuery(nDraw::Query* query, uint32_t phase);
    // True (and the skip bit set) when the window is on and the state
    // word's key lies outside it.
    bool outsideTagRange();
    // Gives a list that was never begun a buffer of its own.
    void ensureBuffer();
    bool addBranch(BranchCommand* branch);
    void mergeTagsJob(Run* run);
    void mergeRunsJob(BranchSort* branch);

    // The buffer's start and the current level's tags (the same until the
    // main level is sorted into the scratch half).
    Tag* mpBuffer = nullptr;
    Tag* mpTags = nullptr;
    Tag* mpScratch = nullptr;
    uint32_t mTagNum = 0;
    uint32_t mMaxTag = 0;
    uint32_t mHalfSize = 0;
    uint32_t mTotalTags = 0;
    std::unique_ptr<Tag[]> mpOwnTags;

    std::byte* mpBlock = nullptr;
    std::byte* mpBlockEnd = nullptr;
    uint32_t mSequence = 0;
    uint32_t mUndoNum = 0;
    std::unique_ptr<UndoEntry[]> mpUndo;

    uint32_t mStateWord = 0;
    uint32_t mMaterialWord = 0;
    uint32_t mStatusWord = 0;
    uint32_t mListFlags = 0;
    bool mbTagRange = false;
    uint32_t mTagRangeLow = 0;
    uint32_t mTagRangeHigh = 0;
    nDraw::Material* mpMaterial = nullptr;
    uint32_t mMaterialTagMark = 0;
    uint32_t mMaterialPartNum = 0;
    uint32_t mRecordTagMark = 0;

    StackEntry mStack[kStackDepth] = {};
    uint32_t mStackDepth = 0;
    BranchCommand* mpBranches[kMaxBranch] = {};
    uint32_t mBranchNum = 0;

    // Sort bookkeeping, kept so a frame after warm-up allocates nothing.
    std::vector<Run> mRuns;
    std::vector<BranchSort> mBranchSorts;

    uint32_t mView = 0;
    uint16_t mLayerMask = 0xFFFF;
    uint16_t mFilterMask = 0;
    uint16_t mFilterValue = 0;
    uint32_t mWorkerNo = 0;
    bool mbOverflowed = false;

    // A new CBScreen block for the bound size and viewport; whole rewrites
    // every constant, otherwise only the size constants.
    void writeScreenBlock(bool whole);
    // A new CBROPTest block: [0] reference / 255, [3] 1 / (1.001 -
    // [0]), [4] the ROP test value.
    void writeROPTestBlock(uint32_t reference);
    // Points the gamma parameter pairs at their partners (gamma target)
    // or back at their own defaults.
    void setGammaPairs(bool gamma);
    void setupAlphaTest();
    // The scene recording's parameter rules and its passes' clears and
    // copies; viewport is the one current when the branch opened.
    void setSceneParameters(const nDraw::Scene& scene);
    void recordScenePasses(const nDraw::Scene& scene, const Rect& viewport);
    // Pass 20: the reduced transparent image composed onto the scene's
    // image, the high-dynamic-range reductions and their slots.
    void recordHDRPasses(const nDraw::Scene& scene, const Rect& viewport, nDraw::Texture* transparent, bool deferred);
    // Pass 21: the edge filter chosen by "AltAntiAlias".
    void recordEdgeFilter(const nDraw::Scene& scene, const Rect& viewport);
    // A texture stamped into a slot with the slot's id bits.
    void bindSceneTexture(uint32_t slot, nDraw::Texture* texture);
    // A full-screen pass: the screen quad over destination, reading the
    // source rectangle of the scene's main size, with read (when given) in
    // the source slot; the list's state is kept.
    void drawScenePass(const nDraw::Scene& scene, uint32_t technique, uint8_t variant, const Rect& destination,
                       const Rect& source, nDraw::Texture* read);
    // The scene's clear colour for pass 12 on the bound target.
    void sceneClearColor(const nDraw::Scene& scene, float (&colour)[4]) const;
    bool writeShaderBlock(const nDraw::ShaderProgram* program);
    void afterTargetsChanged(nDraw::RenderTargetView* oldColour, uint16_t width, uint16_t height);

    // The clear technique bound with its states for flags (stencil
    // reference from stencil when cleared); the quad drawn with colour at
    // depth, or none without the technique.
    const DrawCommand* drawQuad(uint32_t blendSlot, uint32_t depthSlot, uint32_t stencil, const float (&color)[4],
                                float depth);
    // The snapshot block of the bound targets, written when out of date;
    // null when memory ran out.
    const nDraw::StateSnapshot* currentSnapshot();
    // Vertex chunks are taken in 32 KiB units, index chunks in 4096
    // indices.
    static constexpr uint32_t kVertexChunk = 32768;
    static constexpr uint32_t kIndexChunk = 4096;
    // The state object of a package slot when the slot holds that kind.
    template <class T>
    T* stateAt(uint32_t slot, uint32_t kind) const;
    // Takes vertex space, starting a stream command when the stride
    // changes; null when there is none.
    std::byte* takeVertices(uint32_t count, uint32_t stride);
    DrawCommand* writeDraw(Kind kind, uint32_t count, uint32_t first, uint32_t baseVertex);
    // Stream 1 of the bound buffers, read per instance or per vertex.
    void bindStreamOne(nDraw::VertexBuffer* vertices, uint32_t offset, uint32_t stride, bool perInstance);
    // A draw of the given kind and command size over the bound buffers.
    DrawCommand* writeBoundDraw(Kind kind, uint32_t size, uint32_t count, uint32_t first, uint32_t baseVertex);

    nDraw::DrawState mState;
    int32_t mStockStreams[STREAM_NUM] = {-1, -1, -1, -1, -1};
    uint8_t mVariant = 255;
    // Vertex and index chunks of this frame's dynamic memory.
    std::byte* mpVertexCursor = nullptr;
    std::byte* mpVertexEnd = nullptr;
    uint16_t* mpIndexCursor = nullptr;
    uint16_t* mpIndexEnd = nullptr;
    nDraw::StreamCommand mStreamTemplate;
    const nDraw::StreamCommand* mpStreamCommand = nullptr;
    // The caller's buffers of drawIndexed and their command of this frame.
    nDraw::StreamCommand mBoundStream;
    const nDraw::StreamCommand* mpBoundStreamCommand = nullptr;
    uint32_t mStreamVertices = 0;
    uint32_t mTechniqueTagMark = 0;
    uint32_t mParamNum = 0;
    std::unique_ptr<sShader2::ParamTable> mpParams;
    // Parameter copies of the open branches, one per stack level.
    std::unique_ptr<sShader2::ParamTable> mpSavedParams[kStackDepth];
};
