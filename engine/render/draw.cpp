#include "engine/render/draw.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/core/property/property_list.h"
#include "engine/framework/main_system.h"
#include "engine/framework/unit_system.h"
#include "engine/render/command_cache.h"
#include "engine/render/material.h"
#include "engine/render/primitive_system.h"
#include "engine/render/query.h"
#include "engine/render/render_system.h"
#include "engine/render/state_object.h"
#include "engine/render/texture.h"
#include "engine/render/viewport_draw.h"

KX_DTI_DEFINE(cDraw, KxObject, 0, 0)

namespace {

// A reversed part's copies take this less their key's priority.
constexpr uint32_t kReversedKeyBase = 0xFFFFF000;

// The unit system's way to the draw lists and the primitive system.
UnitDrawInterface::Filter filterOf(const cDraw* list)
{
    return {list->getView(), list->getLayerMask(), list->getFilterMask(), list->getFilterValue()};
}

cDraw* createList()
{
    return new cDraw;
}

void destroyList(cDraw* list)
{
    delete list;
}

void splitLists(cDraw* main, cDraw* const* workers, uint32_t count)
{
    main->splitLists(workers, count);
}

void appendLists(cDraw* main, cDraw* const* workers, uint32_t count)
{
    main->appendLists(workers, count);
}

void beginUnitDraw(cDraw* main, cDraw* const* workers, uint32_t count, uint32_t flag)
{
    sPrimitive::begin(main, workers, count, uint8_t(flag));
}

void endUnitDraw(cDraw* main, cDraw* const* workers, uint32_t count)
{
    sPrimitive::draw(main, workers, count);
}

const UnitDrawInterface kUnitDrawInterface{&filterOf,    &createList,    &destroyList, &splitLists,
                                           &appendLists, &beginUnitDraw, &endUnitDraw};

[[maybe_unused]] const bool kUnitDrawRegistered = (sUnit::setDrawInterface(&kUnitDrawInterface), true);
[[maybe_unused]] const bool kCameraDrawRegistered = (sCamera::setDrawInterface(&nDraw::viewportDrawInterface()), true);

} // namespace

cDraw::cDraw() : mpUndo(std::make_unique<UndoEntry[]>(kMaxUndo)), mpParams(std::make_unique<sShader2::ParamTable>()) {}

cDraw::~cDraw() = default;

void cDraw::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    list->addProperty(P::accessor<P::TYPE_U32, &cDraw::getTagNumValue>(this, "mTagNum", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &cDraw::getMaxTagValue>(this, "mMaxTag", KX_PROP_READONLY));
    list->addProperty(P::accessor<P::TYPE_U32, &cDraw::getBranchNumValue>(this, "mBranchNum", KX_PROP_READONLY));
}

void cDraw::beginList(Tag* tags, uint32_t capacity)
{
    mpBuffer = tags;
    mHalfSize = capacity / 2;
    mpScratch = tags + mHalfSize;
    resetList();
    resetState();
}

void cDraw::resetState()
{
    const sShader2* shaders = sShader2::mpInstance;
    mParamNum = shaders ? shaders->getObjectNum() : 0;
    if (shaders)
        *mpParams = shaders->getDefaults();
    else
        mpParams->fill({});
    mState = nDraw::DrawState();
    mState.snapshot.targetWord = kTargetSnapshotDirty;
    mState.shaderWord = kShaderDirty | kShaderLookup;
    mState.pipelineFlags = kPipelineDirty;
    mState.blendFactor = 0xFFFFFFFF;
    mState.firstSelection = 1;
    std::fill(std::begin(mStockStreams), std::end(mStockStreams), -1);
    mVariant = 255;
    mStateWord = 12;
    mMaterialWord = 25;
    mLayerMask = 1;
    mStatusWord = kStatusRefreshView | kStatusSecondPass;
    mbTagRange = false;
}

void cDraw::setParam(uint32_t slot, uintptr_t value, uint32_t id)
{
    Param& p = (*mpParams)[slot & sShader2::kIndexMask];
    if (p.mValue == value)
        return;
    if (mListFlags & LIST_PARTS)
        logChange(slot & sShader2::kIndexMask, p.mValue, p.mId, value, id);
    if (p.mId != id)
        mState.shaderWord |= kShaderLookup;
    p = {value, id};
    mState.shaderWord |= kShaderDirty;
}

void cDraw::logChange(uint32_t index, uintptr_t oldValue, uint32_t oldId, uintptr_t newValue, uint32_t newId)
{
    if (mUndoNum >= kMaxUndo) {
        mbOverflowed = true;
        return;
    }
    mpUndo[mUndoNum++] = {index, oldId, newId, oldValue, newValue};
}

void cDraw::writeBack(uint32_t index, uintptr_t value, uint32_t id)
{
    if (index & kUndoSamplerWord)
        mState.samplerWords[index & 3] = uint32_t(value);
    else
        (*mpParams)[index & sShader2::kIndexMask] = {value, id};
    mState.shaderWord |= kShaderDirty | kShaderLookup;
}

void* cDraw::allocBlock(uint32_t size)
{
    ensureBuffer();
    size = (size + 15) & ~15u;
    if (size_t(mpBlockEnd - mpBlock) < size && !newBlock(std::max(size, kBlockSize))) {
        mbOverflowed = true;
        return nullptr;
    }
    void* block = mpBlock;
    mpBlock += size;
    return block;
}

void cDraw::setViewport(const Rect& rect)
{
    if (rect == mState.snapshot.viewport)
        return;
    mState.snapshot.viewport = rect;
    mState.snapshot.halfViewport = {rect.left / 2, rect.top / 2, rect.right / 2, rect.bottom / 2};
    mState.snapshot.targetWord |= kTargetSnapshotDirty;
    if (mState.snapshot.width != 0 && mState.snapshot.height != 0)
        writeScreenBlock(true);
}

void cDraw::setScissor(const Rect& rect)
{
    if (rect == mState.snapshot.scissor)
        return;
    mState.snapshot.scissor = rect;
    mState.snapshot.halfScissor = {rect.left / 2, rect.top / 2, rect.right / 2, rect.bottom / 2};
    mState.snapshot.targetWord |= kTargetSnapshotDirty;
}

void cDraw::resetList()
{
    mpTags = mpBuffer;
    mTagNum = 0;
    mMaxTag = mHalfSize;
    mTotalTags = 0;
    mpBlock = nullptr;
    mpBlockEnd = nullptr;
    mSequence = 0;
    mUndoNum = 0;
    mStackDepth = 0;
    mBranchNum = 0;
    mListFlags = 0;
    mpMaterial = nullptr;
    mbOverflowed = false;
    mpVertexCursor = mpVertexEnd = nullptr;
    mpIndexCursor = mpIndexEnd = nullptr;
    mStreamTemplate = nDraw::StreamCommand();
    if (const sRender* render = sRender::mpInstance) {
        mStreamTemplate.buffers[0] = render->getDynamicVertexBuffer(render->getFrame());
        mStreamTemplate.indexBuffer = render->getDynamicIndexBuffer(render->getFrame());
    }
    mpStreamCommand = nullptr;
    mStreamVertices = 0;
    mBoundStream = nDraw::StreamCommand();
    mpBoundStreamCommand = nullptr;
}

void cDraw::ensureBuffer()
{
    if (mpBuffer)
        return;
    mpOwnTags.reset(new Tag[2 * size_t(kMaxTag)]);
    mpBuffer = mpOwnTags.get();
    mHalfSize = kMaxTag;
    mpScratch = mpBuffer + mHalfSize;
    resetList();
}

bool cDraw::newBlock(uint32_t bytes)
{
    mpBlock = nullptr;
    mpBlockEnd = nullptr;
    const uint32_t size = (bytes + kBlockSize - 1) & ~(kBlockSize - 1);
    sRender* render = sRender::mpInstance;
    if (size < bytes || !render)
        return false;
    auto* block = static_cast<std::byte*>(render->allocFrameMemory(size));
    if (!block)
        return false;
    mpBlock = block;
    mpBlockEnd = block + size;
    return true;
}

uint32_t cDraw::getTagKey() const
{
    const uint32_t priority = ((mStateWord >> 5) + (mMaterialWord >> 5)) & 0x7FFFFFF;
    return (mStateWord & 0x1F) << 27 | priority;
}

bool cDraw::addTag(uint32_t key, uint32_t value)
{
    ensureBuffer();
    if (mTagNum >= mMaxTag) {
        mbOverflowed = true;
        return false;
    }
    mpTags[mTagNum++] = {key, value};
    return true;
}

void* cDraw::writeCommand(Kind kind, uint32_t size)
{
    ensureBuffer();
    if (mTagNum >= mMaxTag) {
        mbOverflowed = true;
        return nullptr;
    }
    std::byte* command = writeBytes(kind, size);
    if (command)
        mpTags[mTagNum++] = {getTagKey(), sRender::mpInstance->getCommandOffset(command)};
    return command;
}

std::byte* cDraw::writeBytes(Kind kind, uint32_t size)
{
    size = (size + 15) & ~15u;
    if (size_t(mpBlockEnd - mpBlock) < size && !newBlock(std::max(size, kBlockSize))) {
        mbOverflowed = true;
        return nullptr;
    }
    std::byte* command = mpBlock;
    mpBlock += size;
    std::memset(command, 0, size);
    const uint32_t header =
        (mSequence & kSequenceMask) | (uint32_t(kind) & kKindMask) << kKindShift | (mUndoNum << kUndoShift);
    ++mSequence;
    std::memcpy(command, &header, sizeof(header));
    return command;
}

namespace {

// The clear technique, and the states its draw binds by slot.
constexpr uint32_t kClearTechnique = 0xA583BB41;
constexpr uint32_t kClearVariants[4] = {1, 14, 15, 16};
constexpr uint32_t kClearRasterizerSlot = 433;
constexpr uint32_t kClearSampler = 0x7FA75002;
constexpr uint32_t kTopologyShift = 21;
constexpr uint32_t kTriangleStrip = 4;
// The quad: x, y, depth, colour; four vertices of 28 bytes.
constexpr uint32_t kQuadStride = 28;

uint32_t clearBlendSlot(uint32_t mask)
{
    return mask == 0 ? 387 : mask == 15 ? 373 : 459 + mask;
}

uint32_t clearDepthStencilSlot(uint32_t flags)
{
    const bool depth = flags & cDraw::CLEAR_DEPTH, stencil = flags & cDraw::CLEAR_STENCIL;
    return depth && stencil ? 429 : depth ? 428 : stencil ? 432 : 424;
}

} // namespace

template <class T>
T* cDraw::stateAt(uint32_t slot, uint32_t kind) const
{
    const sShader2* shaders = sShader2::mpInstance;
    const rShader2::Object* o = shaders ? shaders->getObject(slot) : nullptr;
    return o && o->getKind() == kind ? reinterpret_cast<T*>(getParam(slot).mValue) : nullptr;
}
// The scene recording binds state objects of its own too.
template nDraw::BlendState* cDraw::stateAt<nDraw::BlendState>(uint32_t, uint32_t) const;
template nDraw::DepthStencilState* cDraw::stateAt<nDraw::DepthStencilState>(uint32_t, uint32_t) const;

const cDraw::DrawCommand* cDraw::drawQuad(uint32_t blendSlot, uint32_t depthSlot, uint32_t stencil,
                                          const float (&color)[4], float depth)
{
    const sShader2* shaders = sShader2::mpInstance;
    if (!shaders || !shaders->findObject(kClearTechnique))
        return nullptr;
    const uint32_t targets = std::clamp(mState.snapshot.targetWord & kTargetCountMask, 1u, 4u);
    setRasterizerState(stateAt<nDraw::RasterizerState>(kClearRasterizerSlot, rShader2::KIND_RASTERIZER));
    setBlendState(stateAt<nDraw::BlendState>(blendSlot, rShader2::KIND_BLEND), 0xFFFFFFFF);
    setDepthStencilState(stateAt<nDraw::DepthStencilState>(depthSlot, rShader2::KIND_DEPTHSTENCIL), stencil);
    setStripTopology();
    setSamplerWord(0, kClearSampler);
    mListFlags &= ~(LIST_NO_TECHNIQUE | LIST_NO_PART);
    if (!selectTechnique(kClearTechnique, kClearVariants[targets - 1]))
        return nullptr;
    auto* v = static_cast<float*>(allocVertexData(4, kQuadStride));
    if (!v)
        return nullptr;
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 4; ++i) {
        float* vertex = v + i * (kQuadStride / 4);
        vertex[0] = corners[i][0];
        vertex[1] = corners[i][1];
        vertex[2] = depth;
        std::copy(std::begin(color), std::end(color), vertex + 3);
    }
    return static_cast<const DrawCommand*>(sRender::mpInstance->getCommand(mpTags[mTagNum - 1].mValue));
}

bool cDraw::clear(uint32_t flags, const float (&color)[4], float depth, uint32_t stencil)
{
    if (outsideTagRange())
        return false;
    // The clear's state lasts for the clear only.
    if (!saveState(false))
        return false;
    const uint32_t savedListFlags = mListFlags;
    const DrawCommand* quad = drawQuad(clearBlendSlot(flags & CLEAR_COLOR_MASK), clearDepthStencilSlot(flags),
                                       (flags & CLEAR_STENCIL) ? stencil : mState.pipelineFlags & 0xFF, color, depth);
    const nDraw::StateSnapshot* targets = currentSnapshot();
    auto* command = static_cast<ClearCommand*>(writeCommand(KIND_CLEAR, sizeof(ClearCommand)));
    if (command) {
        command->mFlags = flags;
        command->mDepth = depth;
        command->mStencil = stencil;
        std::copy(std::begin(color), std::end(color), command->mColor);
        command->mpQuad = quad;
        command->mpTargets = targets;
        // The clear's tag stands in for the quad's.
        if (quad) {
            mpTags[mTagNum - 2] = mpTags[mTagNum - 1];
            --mTagNum;
        }
    }
    flushState();
    restoreState(false);
    mListFlags = savedListFlags;
    return command != nullptr;
}

const nDraw::StateSnapshot* cDraw::currentSnapshot()
{
    if (mState.snapshotBlock && !(mState.snapshot.targetWord & kTargetSnapshotDirty))
        return mState.snapshotBlock;
    auto* block = static_cast<nDraw::StateSnapshot*>(allocBlock(sizeof(nDraw::StateSnapshot)));
    if (!block)
        return nullptr;
    *block = mState.snapshot;
    block->targetWord &= ~kTargetSnapshotDirty;
    mState.snapshotBlock = block;
    mState.secondSnapshot = nullptr;
    mState.bakedSnapshot = nullptr;
    mState.snapshot.targetWord &= ~kTargetSnapshotDirty;
    return block;
}

bool cDraw::copyTextureRect(const Rect& source, int32_t x, int32_t y, nDraw::Texture* texture, uint32_t mode,
                            uint32_t surface)
{
    if (source.right == source.left || source.bottom == source.top || !texture)
        return false;
    const nDraw::StateSnapshot& s = mState.snapshot;
    const bool intoColour = mode < kCopyDepthMode && s.colour[mode] && s.colour[mode]->getOwner() == texture;
    const bool intoDepth = (mode & kCopyDepthMode) && s.depth && s.depth->getOwner() == texture;
    if (intoColour || intoDepth || outsideTagRange())
        return false;
    if (!saveState(false))
        return false;
    const uint32_t savedListFlags = mListFlags;
    static constexpr float kNoColor[4] = {};
    const DrawCommand* quad = drawQuad(clearBlendSlot(0xF), clearDepthStencilSlot(0), 0, kNoColor, 0.0f);
    // The targets read are named even without a quad.
    const nDraw::StateSnapshot* targets = currentSnapshot();
    auto* command = static_cast<CopyCommand*>(writeCommand(KIND_COPY, sizeof(CopyCommand)));
    if (command) {
        command->mSurface = surface;
        command->mMode = mode;
        command->mpTexture = texture;
        command->mSource = source;
        command->mX = x;
        command->mY = y;
        command->mpQuad = quad;
        command->mpTargets = targets;
        if (quad) {
            mpTags[mTagNum - 2] = mpTags[mTagNum - 1];
            --mTagNum;
        }
        if (sRender* render = sRender::mpInstance)
            texture->setRefFrame(int32_t(render->getFrame() + render->getFramesInFlight()));
    }
    flushState();
    // The copy changed no target: its snapshot is the list's too.
    const nDraw::StateSnapshot* snapshotBlock = mState.snapshotBlock;
    restoreState(false);
    if (snapshotBlock) {
        mState.snapshotBlock = snapshotBlock;
        mState.snapshot.targetWord &= ~kTargetSnapshotDirty;
    }
    mListFlags = savedListFlags;
    return command != nullptr;
}

bool cDraw::copyTexture(nDraw::Texture* texture, uint32_t mode, uint32_t surface)
{
    if (!texture)
        return false;
    return copyTextureRect({0, 0, int32_t(texture->getWidth()), int32_t(texture->getHeight())}, 0, 0, texture, mode,
                           surface);
}

void cDraw::clearOutsideViewport(uint32_t flags, const float (&color)[4], float depth, uint32_t stencil)
{
    const Rect viewport = mState.snapshot.viewport;
    const int32_t w = mState.snapshot.width, h = mState.snapshot.height;
    const Rect strips[4] = {
        {0, 0, w, viewport.top}, {0, viewport.bottom, w, h}, {0, 0, viewport.left, h}, {viewport.right, 0, w, h}};
    const bool wanted[4] = {viewport.top > 0, viewport.bottom<h, viewport.left> 0, viewport.right < w};
    for (int i = 0; i < 4; ++i) {
        if (!wanted[i])
            continue;
        setViewport(strips[i]);
        clear(flags, color, depth, stencil);
    }
    setViewport(viewport);
}

std::byte* cDraw::takeVertices(uint32_t count, uint32_t stride)
{
    sRender* render = sRender::mpInstance;
    const uint64_t bytes = uint64_t(count) * stride;
    if (!render || bytes > 0x7FFFFFFF)
        return nullptr;
    if (uint64_t(mpVertexEnd - mpVertexCursor) < bytes) {
        const uint32_t chunk = uint32_t((bytes + kVertexChunk - 1) / kVertexChunk * kVertexChunk);
        mpVertexCursor = static_cast<std::byte*>(render->allocVertexMemory(chunk));
        mpVertexEnd = mpVertexCursor ? mpVertexCursor + chunk : nullptr;
        // A new chunk needs a new stream command.
        mStreamTemplate.strides[0] = 0;
    }
    if (!mpVertexCursor) {
        mbOverflowed = true;
        return nullptr;
    }
    std::byte* data = mpVertexCursor;
    if (stride != mStreamTemplate.strides[0] || !mpStreamCommand) {
        auto* stream = static_cast<nDraw::StreamCommand*>(allocBlock(sizeof(nDraw::StreamCommand)));
        if (!stream)
            return nullptr;
        mStreamTemplate.strides[0] = uint8_t(stride);
        mStreamTemplate.offsets[0] = uint32_t(data - static_cast<std::byte*>(render->getVertexLock()));
        *stream = mStreamTemplate;
        mpStreamCommand = stream;
        mStreamVertices = 0;
    }
    mpVertexCursor += bytes;
    return data;
}

cDraw::DrawCommand* cDraw::writeDraw(Kind kind, uint32_t count, uint32_t first, uint32_t baseVertex)
{
    auto* draw = static_cast<DrawCommand*>(writeCommand(kind, sizeof(DrawCommand)));
    if (!draw)
        return nullptr;
    draw->mpSnapshot = mState.snapshotBlock;
    draw->mpPipeline = mState.pipelineBlock;
    draw->mpShader = mState.shaderBlock;
    draw->mpStream = mpStreamCommand;
    draw->mCount = count;
    draw->mFirst = first;
    draw->mBaseVertex = baseVertex;
    return draw;
}

void* cDraw::allocVertexData(uint32_t count, uint32_t stride)
{
    if (mListFlags & (LIST_NO_TECHNIQUE | LIST_NO_PART))
        return nullptr;
    std::byte* data = takeVertices(count, stride);
    if (!data || !writeDraw(KIND_DRAW, count, mStreamVertices, 0))
        return nullptr;
    mStreamVertices += count;
    return data;
}

void cDraw::setStripTopology()
{
    const uint32_t word = (mState.shaderWord & ~(0xFFu << kTopologyShift)) | kTriangleStrip << kTopologyShift;
    if (word != mState.shaderWord)
        mState.shaderWord = word | kShaderDirty;
}

bool cDraw::drawStrip(const void* vertices, uint32_t count, uint32_t stride)
{
    setStripTopology();
    setTechnique();
    void* data = allocVertexData(count, stride);
    if (data)
        std::memcpy(data, vertices, size_t(count) * stride);
    flushState();
    return data != nullptr;
}

bool cDraw::drawBuffers(Kind kind, nDraw::VertexBuffer* vertices, uint32_t offset, uint32_t stride,
                        nDraw::IndexBuffer* indices, uint32_t count, uint32_t first)
{
    if ((mListFlags & (LIST_NO_TECHNIQUE | LIST_NO_PART)) || !vertices || (kind == KIND_DRAW_INDEXED && !indices) ||
        (kind != KIND_DRAW && kind != KIND_DRAW_INDEXED) || stride > 0xFF)
        return false;
    auto* stream = static_cast<nDraw::StreamCommand*>(allocBlock(sizeof(nDraw::StreamCommand)));
    if (!stream)
        return false;
    *stream = nDraw::StreamCommand();
    stream->buffers[0] = vertices;
    stream->strides[0] = uint8_t(stride);
    stream->offsets[0] = offset;
    stream->indexBuffer = indices;
    // The list's own stream resumes with the next draw of its memory.
    const nDraw::StreamCommand* own = mpStreamCommand;
    mpStreamCommand = stream;
    const DrawCommand* draw = writeDraw(kind, count, first, 0);
    mpStreamCommand = own;
    return draw != nullptr;
}

void cDraw::setIndexBuffer(nDraw::IndexBuffer* indices)
{
    if (mBoundStream.indexBuffer == indices)
        return;
    mBoundStream.indexBuffer = indices;
    mpBoundStreamCommand = nullptr;
}

void cDraw::setVertexStream(nDraw::VertexBuffer* vertices, uint32_t stride, uint32_t offset)
{
    if (mBoundStream.buffers[0] == vertices && mBoundStream.strides[0] == stride && mBoundStream.offsets[0] == offset)
        return;
    mBoundStream.buffers[0] = vertices;
    mBoundStream.strides[0] = uint8_t(stride);
    mBoundStream.offsets[0] = offset;
    mpBoundStreamCommand = nullptr;
}

void cDraw::setInstanceStream(nDraw::VertexBuffer* vertices, uint32_t offset, uint32_t stride)
{
    bindStreamOne(vertices, offset, stride, vertices != nullptr);
}

void cDraw::setSecondStream(nDraw::VertexBuffer* vertices, uint32_t offset, uint32_t stride)
{
    bindStreamOne(vertices, offset, stride, false);
}

void cDraw::bindStreamOne(nDraw::VertexBuffer* vertices, uint32_t offset, uint32_t stride, bool perInstance)
{
    if (!vertices)
        offset = stride = 0;
    const uint8_t instanced = perInstance ? 1 : 0;
    if (mBoundStream.buffers[1] == vertices && mBoundStream.strides[1] == stride && mBoundStream.offsets[1] == offset &&
        mBoundStream.instanceData[1] == instanced)
        return;
    mBoundStream.buffers[1] = vertices;
    mBoundStream.strides[1] = uint8_t(stride);
    mBoundStream.offsets[1] = offset;
    mBoundStream.instanceData[1] = instanced;
    mpBoundStreamCommand = nullptr;
}

cDraw::DrawCommand* cDraw::writeBoundDraw(Kind kind, uint32_t size, uint32_t count, uint32_t first, uint32_t baseVertex)
{
    if ((mListFlags & (LIST_NO_TECHNIQUE | LIST_NO_PART)) || !mBoundStream.buffers[0] || !mBoundStream.indexBuffer)
        return nullptr;
    if (!mpBoundStreamCommand) {
        auto* stream = static_cast<nDraw::StreamCommand*>(allocBlock(sizeof(nDraw::StreamCommand)));
        if (!stream)
            return nullptr;
        *stream = mBoundStream;
        mpBoundStreamCommand = stream;
    }
    auto* draw = static_cast<DrawCommand*>(writeCommand(kind, size));
    if (!draw)
        return nullptr;
    draw->mpSnapshot = mState.snapshotBlock;
    draw->mpPipeline = mState.pipelineBlock;
    draw->mpShader = mState.shaderBlock;
    draw->mpStream = mpBoundStreamCommand;
    draw->mCount = count;
    draw->mFirst = first;
    draw->mBaseVertex = baseVertex;
    return draw;
}

bool cDraw::drawIndexed(uint32_t count, uint32_t first, uint32_t baseVertex)
{
    return writeBoundDraw(KIND_DRAW_INDEXED, sizeof(DrawCommand), count, first, baseVertex) != nullptr;
}

bool cDraw::drawIndexedInstanced(uint32_t count, uint32_t first, uint32_t baseVertex, uint32_t instances,
                                 uint32_t firstInstance)
{
    auto* draw = reinterpret_cast<InstancedDrawCommand*>(
        writeBoundDraw(KIND_DRAW_INDEXED_INSTANCED, sizeof(InstancedDrawCommand), count, first, baseVertex));
    if (!draw)
        return false;
    draw->mInstances = instances;
    draw->mFirstInstance = firstInstance;
    return true;
}

void* cDraw::allocIndexData(uint32_t baseVertexBias, uint32_t vertexCount, uint32_t indexCount, uint32_t stride,
                            uint16_t** outIndices)
{
    if (outIndices)
        *outIndices = nullptr;
    sRender* render = sRender::mpInstance;
    if ((mListFlags & (LIST_NO_TECHNIQUE | LIST_NO_PART)) || !render)
        return nullptr;
    if (uint64_t(mpIndexEnd - mpIndexCursor) < indexCount) {
        const uint32_t chunk = (indexCount + kIndexChunk - 1) / kIndexChunk * kIndexChunk;
        mpIndexCursor = render->allocIndexMemory(chunk);
        mpIndexEnd = mpIndexCursor ? mpIndexCursor + chunk : nullptr;
    }
    if (!mpIndexCursor) {
        mbOverflowed = true;
        return nullptr;
    }
    std::byte* data = takeVertices(vertexCount, stride);
    if (!data)
        return nullptr;
    uint16_t* indices = mpIndexCursor;
    const uint32_t first = uint32_t(indices - render->getIndexLock());
    if (!writeDraw(KIND_DRAW_INDEXED, indexCount, first, mStreamVertices + baseVertexBias))
        return nullptr;
    mpIndexCursor += indexCount;
    mStreamVertices += vertexCount;
    if (outIndices)
        *outIndices = indices;
    return data;
}

bool cDraw::writeQuery(nDraw::Query* query, uint32_t phase)
{
    sRender* render = sRender::mpInstance;
    if (!query || !render)
        return false;
    // Kept alive until every frame that may submit this command is done.
    query->setRefFrame(int32_t(render->getFrame() + render->getFramesInFlight()));
    auto* command = static_cast<QueryCommand*>(writeCommand(KIND_QUERY, sizeof(QueryCommand)));
    if (!command)
        return false;
    command->mPhase = phase;
    command->mpQuery = query;
    return true;
}

bool cDraw::beginQuery(nDraw::Query* query)
{
    return writeQuery(query, 0);
}

bool cDraw::endQuery(nDraw::Query* query)
{
    return writeQuery(query, 1);
}

void cDraw::setTagRange(uint32_t lowPass, uint32_t lowPriority, uint32_t highPass, uint32_t highPriority)
{
    mbTagRange = true;
    mTagRangeLow = lowPass << 27 | (lowPriority & 0x7FFFFFF);
    mTagRangeHigh = highPass << 27 | (highPriority & 0x7FFFFFF);
    mStatusWord &= ~kStatusSkip;
}

uint32_t cDraw::endTagRange()
{
    mbTagRange = false;
    return (mStatusWord & kStatusSkip) >> 11 | (mStatusWord >> 19) << 8;
}

bool cDraw::outsideTagRange()
{
    if (!mbTagRange)
        return false;
    const uint32_t key = mStateWord >> 5 | mStateWord << 27;
    if (key >= mTagRangeLow && key < mTagRangeHigh)
        return false;
    mStatusWord |= kStatusSkip;
    return true;
}

static_assert(sizeof(cDraw::InstancedDrawCommand) <= cDraw::kMaxCommandSize &&
              sizeof(cDraw::ClearCommand) <= cDraw::kMaxCommandSize &&
              sizeof(cDraw::CopyCommand) <= cDraw::kMaxCommandSize);

uint32_t cDraw::commandSize(const void* command)
{
    uint32_t header = 0;
    std::memcpy(&header, command, sizeof(header));
    switch (header >> kKindShift & kKindMask) {
        case KIND_DRAW:
        case KIND_DRAW_INDEXED:
            return sizeof(DrawCommand);
        case KIND_DRAW_INSTANCED:
        case KIND_DRAW_INDEXED_INSTANCED:
            return sizeof(InstancedDrawCommand);
        case KIND_CLEAR:
            return sizeof(ClearCommand);
        case KIND_COPY:
            return sizeof(CopyCommand);
        case KIND_QUERY:
            return sizeof(QueryCommand);
        case KIND_BRANCH:
            return 0;
        default:
            return 16;
    }
}

bool cDraw::writeCopy(const void* command, uint32_t size, uint32_t key)
{
    uint32_t header = 0;
    std::memcpy(&header, command, sizeof(header));
    auto* copy = static_cast<std::byte*>(writeCommand(static_cast<Kind>(header >> kKindShift & kKindMask), size));
    if (!copy)
        return false;
    std::memcpy(copy + sizeof(uint32_t), static_cast<const std::byte*>(command) + sizeof(uint32_t),
                size - sizeof(uint32_t));
    mpTags[mTagNum - 1].mKey = key;
    return true;
}

void cDraw::beginRecord()
{
    ensureBuffer();
    mListFlags |= LIST_RECORDING;
    mStatusWord &= ~kStatusNoTechnique;
    mRecordTagMark = mTagNum;
    mSequence = 0;
}

nDraw::CommandCache* cDraw::endRecord(uint32_t* count)
{
    mListFlags &= ~LIST_RECORDING;
    const uint32_t first = std::min(mRecordTagMark, mTagNum);
    const uint32_t n = mTagNum - first;
    mTagNum = first;
    if (count)
        *count = n;
    sRender* render = sRender::mpInstance;
    if (n == 0 || (mStatusWord & kStatusNoTechnique) || !render)
        return nullptr;
    std::vector<uint32_t> keys(n);
    std::vector<const void*> commands(n);
    for (uint32_t i = 0; i < n; ++i) {
        keys[i] = mpTags[first + i].mKey;
        commands[i] = render->getCommand(mpTags[first + i].mValue);
        if (!commands[i])
            return nullptr;
    }
    nDraw::CommandCache* cache = nDraw::CommandCache::create(keys, commands, *mpParams);
    // Nothing to cache, or more than a cache holds: the run draws as
    // recorded.
    if (!cache)
        mTagNum = first + n;
    return cache;
}

bool cDraw::drawCommandCache(const nDraw::CommandCache* cache, const std::function<uint32_t(uint32_t)>& rekey)
{
    return cache && cache->replay(this, rekey);
}

void cDraw::beginMaterial(nDraw::Material* material)
{
    mpMaterial = material;
    mMaterialTagMark = mTagNum;
    mUndoNum = 0;
    mMaterialPartNum = material ? material->setupDraw(this, mMaterialWord & 0x1F) : 0;
    mListFlags &= ~(LIST_ONE_PART | LIST_NO_PART | LIST_PARTS);
    if (mMaterialPartNum == 0)
        mListFlags |= LIST_NO_PART;
    else if (mMaterialPartNum == 1)
        mListFlags |= LIST_ONE_PART;
    else
        mListFlags |= LIST_PARTS;
}

void cDraw::endMaterial()
{
    const bool parts = mListFlags & LIST_PARTS;
    mListFlags &= ~(LIST_ONE_PART | LIST_NO_PART | LIST_PARTS);
    nDraw::Material* material = mpMaterial;
    mpMaterial = nullptr;
    if (!parts || !material)
        return;
    const uint32_t first = mMaterialTagMark;
    const uint32_t n = mTagNum - first;
    for (uint32_t part = 1; part < mMaterialPartNum; ++part) {
        mListFlags &= ~LIST_REVERSE_PART;
        if (!material->setupPart(this, part))
            continue;
        if (n > mMaxTag - mTagNum || !saveState(false)) {
            mbOverflowed = true;
            material->endPart(this, part);
            break;
        }
        repeatPart(first, n);
        restoreState(false);
        mTagNum += n;
        material->endPart(this, part);
    }
    mListFlags &= ~LIST_REVERSE_PART;
    mUndoNum = 0;
}

void cDraw::repeatPart(uint32_t first, uint32_t n)
{
    const uint32_t variant = mVariant == 255 ? 0 : mVariant;
    const uint32_t logged = mUndoNum;
    uint32_t undo = logged;
    bool selected = false;
    bool checked = false;
    for (uint32_t i = n; i-- > 0;) {
        const Tag source = mpTags[first + i];
        const auto* command = static_cast<const std::byte*>(sRender::mpInstance->getCommand(source.mValue));
        uint32_t header = 0;
        if (command)
            std::memcpy(&header, command, sizeof(header));
        // Back to the state this command saw, the part's changes on top.
        const uint32_t seen = header >> kUndoShift;
        const bool moved = undo > seen;
        for (; undo > seen; --undo) {
            const UndoEntry& e = mpUndo[undo - 1];
            writeBack(e.mIndex, e.mOldValue, e.mOldId);
        }
        if (moved || !checked) {
            selected = selectTechnique(mState.techniqueId, variant);
            checked = true;
        }
        const auto kind = static_cast<Kind>(header >> kKindShift & kKindMask);
        const bool draw = command && kind <= KIND_DRAW_INDEXED_INSTANCED && selected;
        const uint32_t size = draw ? commandSize(command) : 16;
        std::byte* copy = writeBytes(draw ? kind : KIND_PART_MARKER, size);
        if (!copy)
            break;
        if (draw) {
            std::memcpy(copy + sizeof(uint32_t), command + sizeof(uint32_t), size - sizeof(uint32_t));
            auto* d = reinterpret_cast<DrawCommand*>(copy);
            d->mpSnapshot = mState.snapshotBlock;
            d->mpPipeline = mState.pipelineBlock;
            d->mpShader = mState.shaderBlock;
        }
        const uint32_t priority = (mListFlags & LIST_REVERSE_PART) ? kReversedKeyBase - source.mKey : source.mKey;
        mpTags[mTagNum + i] = {(mStateWord & 0x1F) << 27 | (priority & 0x7FFFFFF),
                               sRender::mpInstance->getCommandOffset(copy)};
    }
    // The later changes again, so the next part starts where part 0 ended.
    for (; undo < logged; ++undo) {
        const UndoEntry& e = mpUndo[undo];
        writeBack(e.mIndex, e.mNewValue, e.mNewId);
    }
    mUndoNum = logged;
}

bool cDraw::pushState(StackKind kind, const char* name)
{
    ensureBuffer();
    if (mStackDepth >= kStackDepth) {
        mbOverflowed = true;
        return false;
    }
    StackEntry& e = mStack[mStackDepth];
    if (kind == StackKind::Partial) {
        for (uint32_t i = 0; i < 6; ++i)
            e.mSlots[i] = getParam(kSavedSlots[i]);
    } else {
        std::unique_ptr<sShader2::ParamTable>& saved = mpSavedParams[mStackDepth];
        if (!saved)
            saved = std::make_unique<sShader2::ParamTable>();
        *saved = *mpParams;
    }
    e.mpName = name;
    e.mFirstTag = mTagNum;
    e.mStateWord = mStateWord;
    e.mMaterialWord = mMaterialWord;
    e.mLayerMask = mLayerMask;
    e.mFilterMask = mFilterMask;
    e.mFilterValue = mFilterValue;
    e.mVariant = mVariant;
    e.mKind = kind;
    e.mState = mState;
    ++mStackDepth;
    return true;
}

bool cDraw::popState(StackKind kind)
{
    if (mStackDepth == 0 || mStack[mStackDepth - 1].mKind != kind) {
        mbOverflowed = true;
        return false;
    }
    const StackEntry& e = mStack[--mStackDepth];
    if (kind == StackKind::Partial) {
        for (uint32_t i = 0; i < 6; ++i)
            (*mpParams)[kSavedSlots[i]] = e.mSlots[i];
    } else {
        *mpParams = *mpSavedParams[mStackDepth];
    }
    mState = e.mState;
    mStateWord = e.mStateWord;
    mMaterialWord = e.mMaterialWord;
    mLayerMask = e.mLayerMask;
    mFilterMask = e.mFilterMask;
    mFilterValue = e.mFilterValue;
    mVariant = e.mVariant;
    return true;
}

bool cDraw::saveState(bool whole)
{
    return pushState(whole ? StackKind::Whole : StackKind::Partial, nullptr);
}

bool cDraw::restoreState(bool whole)
{
    return popState(whole ? StackKind::Whole : StackKind::Partial);
}

bool cDraw::beginBranch(uint32_t layers, const char* name)
{
    if (!pushState(StackKind::Branch, name))
        return false;
    mLayerMask = static_cast<uint16_t>(layers);
    mState.scene = nullptr;
    mState.sourceColour = nullptr;
    mState.sourceDepth = nullptr;
    return true;
}

bool cDraw::addBranch(BranchCommand* branch)
{
    if (mBranchNum >= kMaxBranch) {
        mbOverflowed = true;
        return false;
    }
    mpBranches[mBranchNum++] = branch;
    return true;
}

cDraw::BranchCommand* cDraw::endBranch()
{
    const uint32_t firstTag = mStackDepth ? mStack[mStackDepth - 1].mFirstTag : 0;
    const char* name = mStackDepth ? mStack[mStackDepth - 1].mpName : nullptr;
    if (!popState(StackKind::Branch))
        return nullptr;
    const uint32_t n = mTagNum - firstTag;
    // The branch's tags go just below the closed branches, then the level
    // continues where the branch began; the branch command takes one tag.
    mMaxTag -= n;
    std::memmove(mpTags + mMaxTag, mpTags + firstTag, n * sizeof(Tag));
    mTagNum = firstTag;
    if (mBranchNum >= kMaxBranch) {
        mbOverflowed = true;
        mMaxTag += n;
        return nullptr;
    }
    auto* branch = static_cast<BranchCommand*>(writeCommand(KIND_BRANCH, sizeof(BranchCommand)));
    if (!branch) {
        mMaxTag += n;
        return nullptr;
    }
    branch->mpName = name;
    branch->mpTags = mpTags + mMaxTag;
    branch->mTagNum = n;
    addBranch(branch);
    return branch;
}

void cDraw::splitLists(cDraw* const* workers, uint32_t count)
{
    ensureBuffer();
    const uint32_t slice = count ? mMaxTag / count : 0;
    for (uint32_t i = 0; i < count; ++i) {
        cDraw* w = workers[i];
        w->mpBuffer = mpScratch + size_t(i) * slice;
        w->mHalfSize = slice;
        w->mpScratch = nullptr;
        w->resetList();
        w->mView = mView;
        w->mLayerMask = mLayerMask;
        w->mFilterMask = mFilterMask;
        w->mFilterValue = mFilterValue;
        w->mStateWord = mStateWord;
        w->mMaterialWord = mMaterialWord;
        w->mWorkerNo = i;
        w->mState = mState;
        w->mStatusWord = mStatusWord;
        w->mParamNum = mParamNum;
        *w->mpParams = *mpParams;
    }
}

void cDraw::appendLists(cDraw* const* workers, uint32_t count)
{
    ensureBuffer();
    for (uint32_t i = 0; i < count; ++i) {
        cDraw* w = workers[i];
        const uint32_t room = mMaxTag - mTagNum;
        const uint32_t n = std::min(w->mTagNum, room);
        std::memcpy(mpTags + mTagNum, w->mpTags, n * sizeof(Tag));
        mTagNum += n;
        mbOverflowed |= w->mbOverflowed || n < w->mTagNum;
        for (uint32_t b = 0; b < w->mBranchNum; ++b) {
            BranchCommand* branch = w->mpBranches[b];
            if (branch->mTagNum > mMaxTag - mTagNum || !addBranch(branch)) {
                // The branch's command stays in the list and submits nothing.
                mbOverflowed = true;
                branch->mTagNum = 0;
                branch->mpTags = nullptr;
                continue;
            }
            mMaxTag -= branch->mTagNum;
            std::memcpy(mpTags + mMaxTag, branch->mpTags, branch->mTagNum * sizeof(Tag));
            branch->mpTags = mpTags + mMaxTag;
        }
        w->resetList();
    }
}

cDraw::Tag* cDraw::mergeTags(Tag* input, uint32_t count, Tag* scratch)
{
    if (count < 2)
        return input;
    // Pairs first, then adjacent sorted blocks of doubling width, from the
    // buffer written last into the other; the left block wins ties.
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        const bool swap = input[i].mKey > input[i + 1].mKey;
        scratch[i] = input[i + swap];
        scratch[i + 1] = input[i + !swap];
    }
    if (count & 1)
        scratch[count - 1] = input[count - 1];
    Tag* from = scratch;
    Tag* to = input;
    for (uint32_t half = 2; half < count; half *= 2) {
        for (uint32_t start = 0; start < count; start += 2 * half) {
            const uint32_t mid = std::min(start + half, count);
            const uint32_t end = std::min(start + 2 * half, count);
            uint32_t l = start, r = mid, o = start;
            while (l < mid && r < end)
                to[o++] = from[r].mKey < from[l].mKey ? from[r++] : from[l++];
            while (l < mid)
                to[o++] = from[l++];
            while (r < end)
                to[o++] = from[r++];
        }
        std::swap(from, to);
    }
    return from;
}

void cDraw::mergeTagsJob(Run* run)
{
    const Tag* sorted = mergeTags(run->mpInput, run->mCount, run->mpOutput);
    if (sorted != run->mpOutput)
        std::memcpy(run->mpOutput, sorted, run->mCount * sizeof(Tag));
}

void cDraw::mergeRunsJob(BranchSort* branch)
{
    Run* runs = mRuns.data() + branch->mFirstRun;
    uint32_t heads[kMaxSortParts + 1] = {};
    for (uint32_t i = 0; i < branch->mCount; ++i) {
        uint32_t best = branch->mRunNum;
        for (uint32_t r = 0; r < branch->mRunNum; ++r) {
            if (heads[r] == runs[r].mCount)
                continue;
            if (best == branch->mRunNum || runs[r].mpOutput[heads[r]].mKey < runs[best].mpOutput[heads[best]].mKey)
                best = r;
        }
        branch->mpOutput[i] = runs[best].mpOutput[heads[best]++];
    }
}

void cDraw::sortTags()
{
    if (!mpScratch)
        return;
    mRuns.clear();
    mBranchSorts.clear();
    sMain* main = sMain::mpInstance;
    uint32_t total = mTagNum;
    for (uint32_t b = 0; b < mBranchNum; ++b) {
        BranchCommand* branch = mpBranches[b];
        const uint32_t n = branch->mTagNum;
        total += n;
        if (n == 0)
            continue;
        const uint32_t parts = std::clamp(n / kSortRunTags, 1u, kMaxSortParts);
        const uint32_t size = n / parts;
        BranchSort sort{static_cast<uint32_t>(mRuns.size()), 0, branch->mpTags, n};
        for (uint32_t f = 0; f < n;) {
            const uint32_t count = f + size >= n ? n - f : size;
            mRuns.push_back({branch->mpTags + f, count, branch->mpTags + f + mHalfSize});
            f += count;
            ++sort.mRunNum;
        }
        mBranchSorts.push_back(sort);
    }
    // Jobs take addresses into the run tables, so they are queued only once
    // the tables stop growing.
    for (Run& run : mRuns) {
        if (main)
            main->addJob<&cDraw::mergeTagsJob>(this, &run);
        else
            mergeTagsJob(&run);
    }
    if (main)
        main->runJobs();
    for (BranchSort& sort : mBranchSorts) {
        if (main)
            main->addJob<&cDraw::mergeRunsJob>(this, &sort);
        else
            mergeRunsJob(&sort);
    }
    if (main)
        main->runJobs();
    mpTags = mergeTags(mpTags, mTagNum, mpTags == mpBuffer ? mpScratch : mpBuffer);
    mTotalTags = total;
}
