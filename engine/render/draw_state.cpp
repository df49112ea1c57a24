// The draw list's state: bound targets and their viewport constants, the
// pipeline's state objects, the technique selection that writes the state
// blocks a draw refers to, and the alpha-test set-up.
#include <algorithm>
#include <cstring>

#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "engine/render/scene.h"
#include "engine/render/shader_program.h"
#include "engine/render/state_object.h"
#include "engine/render/texture.h"
#include "engine/render/texture_view.h"

namespace {

// Slots that follow colour target 0's gamma: slot, partner.
constexpr uint32_t kGammaPairs[][2] = {{376, 419}, {382, 420}, {406, 419}, {478, 419},
                                       {477, 420}, {491, 419}, {490, 420}, {374, 375}};
// The alpha-test slot of each alpha function 0-7.
constexpr uint32_t kAlphaFunctionSlots[8] = {1070, 1073, 1075, 1074, 1071, 1076, 1072, 1068};
constexpr uint32_t kScreenFloats = 12;
constexpr uint32_t kROPTestFloats = 8;
// Alpha function "greater" with reference 0: what the device's own alpha
// test uses under blending.
constexpr uint32_t kDeviceAlphaFunction = 4;

// Scene flag: pass 21 copies its draws into pass 18.
constexpr uint32_t kSceneCopy21Into18 = 0x8000;
// Blend state of the baked draws.
constexpr uint32_t kBakeBlendSlot = 392;
// Depth-stencil state of pass 21's copies into pass 18.
constexpr uint32_t kSecondPassDepthSlot = 431;

uint32_t formatClassOf(const nDraw::RenderTargetView* view)
{
    return view ? (view->getFormatWord() >> 20) & 0xF : cDraw::kNoTargetFormat;
}

void stamp(nDraw::Resource* resource)
{
    if (resource && sRender::mpInstance)
        resource->setRefFrame(int32_t(sRender::mpInstance->getFrame() + sRender::mpInstance->getFramesInFlight()));
}

} // namespace

float* cDraw::newConstantBlock(uint32_t slot, uint32_t floats)
{
    const sShader2* shaders = sShader2::mpInstance;
    const rShader2::Object* o = shaders ? shaders->getObject(slot) : nullptr;
    const bool buffer = o && o->getKind() == rShader2::KIND_CBUFFER;
    const uint32_t described = buffer ? uint32_t(o->mData.size()) : 0;
    const uint32_t size = std::max(floats, described);
    const auto* current = reinterpret_cast<const float*>(getParam(slot).mValue & ~uintptr_t(0xF));
    auto* block = static_cast<float*>(allocBlock(size * sizeof(float)));
    if (!block)
        return nullptr;
    std::fill(block, block + size, 0.0f);
    // From the block before: the default data, or a block of this size.
    if (current && buffer && current == reinterpret_cast<const float*>(o->mData.data()))
        std::memcpy(block, current, described * sizeof(float));
    else if (current)
        std::memcpy(block, current, size * sizeof(float));
    else if (buffer)
        std::memcpy(block, o->mData.data(), described * sizeof(float));
    return block;
}

void cDraw::writeScreenBlock(bool whole)
{
    float* c = newConstantBlock(SLOT_SCREEN, kScreenFloats);
    if (!c)
        return;
    const nDraw::StateSnapshot& s = mState.snapshot;
    const float w = float(s.width), h = float(s.height);
    c[4] = w;
    c[5] = h;
    c[6] = 1.0f / w;
    c[7] = 1.0f / h;
    if (whole) {
        const bool half = (s.targetWord >> kTargetFlagShift) & TARGET_HALF;
        const Rect& r = half ? s.halfViewport : s.viewport;
        const float sx = float(r.right - r.left) / w * 0.5f;
        const float sy = float(r.bottom - r.top) / h * 0.5f;
        c[0] = (float(r.left) / w) / sx + 1.0f;
        c[1] = -((float(r.top) / h) / sy + 1.0f);
        c[2] = sx;
        c[3] = -sy;
        c[8] = 1.0f / float(s.viewport.right - s.viewport.left);
        c[9] = 1.0f / float(s.viewport.bottom - s.viewport.top);
    }
    setParam(SLOT_SCREEN, reinterpret_cast<uintptr_t>(c), getParam(SLOT_SCREEN).mId);
}

void cDraw::writeROPTestBlock(uint32_t reference)
{
    float* c = newConstantBlock(SLOT_ROP_TEST, kROPTestFloats);
    if (!c)
        return;
    c[0] = float(reference) / 255.0f;
    c[1] = 0.0f;
    c[2] = 0.0f;
    c[3] = 1.0f / (1.001f - c[0]);
    c[4] = mState.ropTestValue;
    setParam(SLOT_ROP_TEST, reinterpret_cast<uintptr_t>(c), getParam(SLOT_ROP_TEST).mId);
}

void cDraw::setROPTestValue(float value)
{
    if (value == mState.ropTestValue)
        return;
    mState.ropTestValue = value;
    float* c = newConstantBlock(SLOT_ROP_TEST, kROPTestFloats);
    if (!c)
        return;
    c[4] = value;
    setParam(SLOT_ROP_TEST, reinterpret_cast<uintptr_t>(c), getParam(SLOT_ROP_TEST).mId);
}

void cDraw::setGammaPairs(bool gamma)
{
    const sShader2* shaders = sShader2::mpInstance;
    if (!shaders)
        return;
    const sShader2::ParamTable& defaults = shaders->getDefaults();
    for (const auto& pair : kGammaPairs) {
        const Param& from = defaults[gamma ? pair[1] : pair[0]];
        setParam(pair[0], from.mValue, from.mId);
    }
}

void cDraw::afterTargetsChanged(nDraw::RenderTargetView* oldColour, uint16_t width, uint16_t height)
{
    nDraw::StateSnapshot& s = mState.snapshot;
    if (s.colour[0] != oldColour)
        setGammaPairs(s.colour[0] && (s.colour[0]->getFormatWord() & 0x80000000));
    if (width == s.width && height == s.height) {
        if (width != 0 && height != 0)
            writeScreenBlock(false);
        return;
    }
    s.width = width;
    s.height = height;
    if (width != 0 && height != 0)
        writeScreenBlock(true);
}

void cDraw::setRenderTarget(nDraw::RenderTargetView* colour, nDraw::DepthStencilView* depth, uint32_t flags)
{
    nDraw::StateSnapshot& s = mState.snapshot;
    const uint32_t boundFlags = (s.targetWord >> kTargetFlagShift) & 0xFFF;
    if (colour == s.colour[0] && depth == s.depth && flags == boundFlags && (s.targetWord & kTargetCountMask) == 1)
        return;
    if (flags & TARGET_SOURCE) {
        mState.sourceColour = colour;
        mState.sourceDepth = depth;
    } else if ((flags & (TARGET_SOURCE | TARGET_READABLE_DEPTH | TARGET_BAKE)) && depth && depth->isReadable()) {
        mState.sourceColour = nullptr;
        mState.sourceDepth = depth;
    }
    nDraw::RenderTargetView* old = s.colour[0];
    s.targetWord = 1 | (flags & 0xFFF) << kTargetFlagShift | kTargetSnapshotDirty;
    stamp(colour);
    stamp(depth);
    const uint32_t formats = formatClassOf(colour);
    if (formats != mState.targetFormats) {
        mState.targetFormats = formats;
        mState.shaderWord |= kShaderDirty | kShaderLookup;
    }
    s.colour[0] = colour;
    s.colour[1] = s.colour[2] = s.colour[3] = nullptr;
    s.depth = depth;
    const uint16_t w = uint16_t(colour ? colour->getWidth() : depth ? depth->getWidth() : 0);
    const uint16_t h = uint16_t(colour ? colour->getHeight() : depth ? depth->getHeight() : 0);
    afterTargetsChanged(old, w, h);
}

void cDraw::setRenderTargets(uint32_t count, nDraw::RenderTargetView* const* colours, nDraw::DepthStencilView* depth,
                             uint32_t flags)
{
    count = std::clamp(count, 2u, 4u);
    nDraw::StateSnapshot& s = mState.snapshot;
    if (depth && depth->isReadable()) {
        mState.sourceColour = nullptr;
        mState.sourceDepth = depth;
    }
    nDraw::RenderTargetView* old = s.colour[0];
    s.targetWord = count | (flags & 0xFFF) << kTargetFlagShift | kTargetSnapshotDirty;
    uint32_t formats = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        s.colour[i] = i < count ? colours[i] : nullptr;
        stamp(s.colour[i]);
        formats |= (i < count ? formatClassOf(colours[i]) : kNoTargetFormat) << (4 * i);
    }
    stamp(depth);
    s.depth = depth;
    if (formats != mState.targetFormats) {
        mState.targetFormats = formats;
        mState.shaderWord |= kShaderDirty | kShaderLookup;
    }
    const uint16_t w = uint16_t(colours[0] ? colours[0]->getWidth() : 0);
    const uint16_t h = uint16_t(colours[0] ? colours[0]->getHeight() : 0);
    afterTargetsChanged(old, w, h);
}

void cDraw::setScenePass(uint32_t pass, bool force)
{
    pass &= 0x1F;
    if (!force && (mStateWord & 0x1F) == pass)
        return;
    mStateWord = (mStateWord & ~0x1Fu) | pass;
    const nDraw::Scene* scene = mState.scene;
    if (!scene || pass >= nDraw::Scene::kPassCount)
        return;
    const nDraw::Scene::Pass& p = scene->getPass(pass);
    nDraw::RenderTargetView* colours[4] = {};
    uint32_t count = 0;
    while (count < 4 && p.targets[count] && p.targets[count]->getRenderTargetView(0)) {
        colours[count] = p.targets[count]->getRenderTargetView(0);
        ++count;
    }
    nDraw::DepthStencilView* depth = p.depth ? p.depth->getDepthStencilView(0) : nullptr;
    if (count == 0 && !depth)
        return;
    const uint32_t attributes = scene->getAttributes();
    uint32_t flags = TARGET_SOURCE | TARGET_READABLE_DEPTH;
    if ((pass == 12 || pass == 13) && (attributes & nDraw::Scene::ATTR_BACK_FACE_DEPTH))
        flags |= TARGET_BAKE;
    constexpr uint32_t kHalfLighting = nDraw::Scene::ATTR_LIGHT_PREPASS | nDraw::Scene::ATTR_TRANSPARENT;
    if ((pass == 8 || pass == 9) && (attributes & kHalfLighting) == kHalfLighting && scene->getLightingMode() != 2)
        flags |= TARGET_HALF;
    if (pass == 19 && scene->mbHalfPass19)
        flags |= TARGET_HALF;
    if (count <= 1)
        setRenderTarget(colours[0], depth, flags);
    else
        setRenderTargets(count, colours, depth, flags);
}

void cDraw::setBlendState(nDraw::BlendState* state, uint32_t blendFactor)
{
    if (state == mState.blend && blendFactor == mState.blendFactor)
        return;
    mState.blend = state;
    mState.blendFactor = blendFactor;
    mState.pipelineFlags |= kPipelineDirty;
}

void cDraw::setDepthStencilState(nDraw::DepthStencilState* state, uint32_t stencilReference)
{
    const uint32_t flags = (mState.pipelineFlags & ~0xFFu) | (stencilReference & 0xFF);
    if (state == mState.depthStencil && flags == mState.pipelineFlags)
        return;
    mState.depthStencil = state;
    mState.pipelineFlags = flags | kPipelineDirty;
}

void cDraw::setRasterizerState(nDraw::RasterizerState* state)
{
    if (state == mState.rasterizer)
        return;
    mState.rasterizer = state;
    mState.pipelineFlags |= kPipelineDirty;
}

void cDraw::setSamplerWord(uint32_t i, uint32_t id)
{
    if (i >= 4 || mState.samplerWords[i] == id)
        return;
    if (mListFlags & LIST_PARTS)
        logChange(kUndoSamplerWord | i, mState.samplerWords[i], 0, id, 0);
    mState.samplerWords[i] = id;
    mState.shaderWord |= kShaderDirty | kShaderLookup;
}

void cDraw::setRuleSlot(uint32_t slot, uint32_t from)
{
    const sShader2* shaders = sShader2::mpInstance;
    if (!shaders)
        return;
    // A slot's own default keeps the bare index as its id; a partner's
    // default comes with the partner's object id.
    const uint32_t id = from == slot ? slot : shaders->makeObjectCode(from);
    setParam(slot, shaders->getDefaults()[from].mValue, id);
}

void cDraw::setupAlphaTest()
{
    uint32_t& word = mState.shaderWord;
    const nDraw::RenderTargetView* target = mState.snapshot.colour[0];
    const bool device = target && (target->getFormatWord() & 0x20) && (word & kShaderDeviceAlpha);
    uint32_t function = (word >> kAlphaFuncShift) & 0xFF;
    uint32_t reference = (word >> kAlphaRefShift) & 0xFF;
    const auto* rop = reinterpret_cast<const float*>(getParam(SLOT_ROP_TEST).mValue & ~uintptr_t(0xF));
    const float wanted0 = float(reference) / 255.0f;
    if (!(word & kShaderAlphaTest)) {
        setRuleSlot(SLOT_ALPHA, SLOT_ALPHA);
    } else if (word & kShaderBlend) {
        if (device) {
            function = kDeviceAlphaFunction;
            reference = 0;
        }
        setRuleSlot(SLOT_ALPHA, device ? SLOT_ALPHA_DEVICE_BLEND : SLOT_ALPHA_BLEND);
        if (!rop || rop[0] != wanted0 || rop[3] != 1.0f / (1.001f - wanted0))
            writeROPTestBlock((word >> kAlphaRefShift) & 0xFF);
    } else {
        setRuleSlot(SLOT_ALPHA, device ? SLOT_ALPHA : kAlphaFunctionSlots[function & 7]);
        if (!device && (!rop || rop[0] != wanted0))
            writeROPTestBlock(reference);
    }
    word = (word & ~(0xFFFFu << kAlphaFuncShift) & ~kShaderDeviceAlpha) | (function & 0xFF) << kAlphaFuncShift |
           (reference & 0xFF) << kAlphaRefShift | (device ? kShaderDeviceAlpha : 0);
}

bool cDraw::writeShaderBlock(const nDraw::ShaderProgram* program)
{
    const uint32_t n = program ? program->mObjectNum : 0;
    auto* block = static_cast<nDraw::ShaderBlock*>(allocBlock(nDraw::ShaderBlock::sizeFor(n)));
    if (!block)
        return false;
    // Padding too is compared with the previous block.
    std::memset(static_cast<void*>(block), 0, nDraw::ShaderBlock::sizeFor(n));
    block->shaderWord = mState.shaderWord & ~(kShaderDirty | kShaderLookup);
    block->techniqueIndexWord = mState.techniqueIndexWord;
    block->program = program;
    block->valueNum = n;
    for (uint32_t i = 0; i < n; ++i)
        block->values[i] = getParam(program->mpObjects[i]).mValue;
    const nDraw::ShaderBlock* previous = mState.shaderBlock;
    const uint32_t size = nDraw::ShaderBlock::sizeFor(n);
    if (previous && previous->valueNum == n && std::memcmp(previous, block, size) == 0) {
        // The same block again: the bytes go back to the block.
        mpBlock = reinterpret_cast<std::byte*>(block);
    } else {
        mState.shaderBlock = block;
        mState.secondShader = nullptr;
        mState.bakedShader = nullptr;
    }
    mState.shaderWord &= ~kShaderDirty;
    return true;
}

bool cDraw::selectTechnique(uint32_t technique, uint32_t variant)
{
    if (outsideTagRange())
        return false;
    const sShader2* shaders = sShader2::mpInstance;
    if (mState.firstSelection) {
        auto* block = static_cast<nDraw::SamplerBlock*>(allocBlock(sizeof(nDraw::SamplerBlock)));
        if (!block)
            return false;
        mState.firstSelection = 0;
        std::memcpy(block->templateBytes, mState.samplerTemplate, sizeof(block->templateBytes));
        block->firstSelection = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            const rShader2::Object* o =
                shaders ? shaders->getObject(mState.samplerWords[i] & sShader2::kIndexMask) : nullptr;
            block->templateBytes[36 + i] = mState.samplerWords[i] != 0 && o && o->mFlags ? 1 : 0;
        }
        mState.samplerBlock = block;
    }
    // The technique's state slots for the variant.
    const rShader2::Object* t = shaders ? shaders->getObject(technique & sShader2::kIndexMask) : nullptr;
    if (t && t->getKind() == rShader2::KIND_TECHNIQUE && variant < t->mVariantStates.size()) {
        const uint32_t states = t->mVariantStates[variant];
        if (const uint32_t slot = states & 0x3FF)
            setBlendState(reinterpret_cast<nDraw::BlendState*>(getParam(slot).mValue), mState.blendFactor);
        if (const uint32_t slot = (states >> 10) & 0x3FF)
            setRasterizerState(reinterpret_cast<nDraw::RasterizerState*>(getParam(slot).mValue));
        if (const uint32_t slot = states >> 20)
            setDepthStencilState(reinterpret_cast<nDraw::DepthStencilState*>(getParam(slot).mValue),
                                 mState.pipelineFlags & 0xFF);
    }
    if (mState.pipelineFlags & kPipelineDirty) {
        auto* block = static_cast<nDraw::PipelineBlock*>(allocBlock(sizeof(nDraw::PipelineBlock)));
        if (!block)
            return false;
        *block = {mState.blendFactor, mState.pipelineFlags & ~kPipelineDirty, mState.blend, mState.depthStencil,
                  mState.rasterizer};
        mState.pipelineBlock = block;
        mState.pipelineFlags &= ~kPipelineDirty;
        mState.secondPipeline = mState.bakedPipeline = nullptr;
        mState.secondShader = mState.bakedShader = nullptr;
    }
    const bool blending = mState.blend && (mState.blend->getRecord()[0] & 1);
    if (blending != ((mState.shaderWord & kShaderBlend) != 0))
        mState.shaderWord = (mState.shaderWord ^ kShaderBlend) | kShaderDirty;
    const bool cullOff = !mState.rasterizer || (mState.rasterizer->getDescWord() & 0x38) == 0;
    setRuleSlot(SLOT_CULL, cullOff && !(mState.pipelineFlags & kPipelineMirror) ? SLOT_CULL_NONE : SLOT_CULL);
    if ((mState.snapshot.targetWord & kTargetSnapshotDirty) && !currentSnapshot())
        return false;
    if (mState.shaderWord & kShaderDirty) {
        setupAlphaTest();
        if ((mState.shaderWord & kShaderLookup) || mState.selectedTechnique != technique ||
            mState.selectedVariant != variant) {
            sShader2* system = sShader2::mpInstance;
            // The sampler words name the stream layouts; the material key
            // seeds the declaration, except while a cache is recorded.
            const uint32_t layouts[5] = {mState.samplerWords[0], mState.samplerWords[1], mState.samplerWords[2],
                                         mState.samplerWords[3],
                                         (mListFlags & LIST_RECORDING) ? 0 : mState.materialKey};
            const nDraw::ShaderProgram* program =
                system ? system->findShader(technique, variant, *mpParams, layouts, mState.targetFormats, 0) : nullptr;
            if (!program) {
                mStatusWord |= kStatusNoTechnique;
                return false;
            }
            mState.pass = program;
            mState.selectedTechnique = technique;
            mState.selectedVariant = variant;
            mState.shaderWord &= ~kShaderLookup;
        }
        if (!writeShaderBlock(mState.pass))
            return false;
    }
    return true;
}

void cDraw::setTechnique()
{
    if (mListFlags & LIST_NO_PART)
        return;
    const uint32_t variant = mVariant == 255 ? 0 : mVariant;
    mListFlags &= ~(LIST_TECHNIQUE | LIST_NO_TECHNIQUE);
    mListFlags |= selectTechnique(mState.techniqueId, variant) ? LIST_TECHNIQUE : LIST_NO_TECHNIQUE;
    mTechniqueTagMark = mTagNum;
}

void cDraw::flushState()
{
    if (mListFlags & LIST_NO_PART)
        return;
    if (mListFlags & LIST_NO_TECHNIQUE) {
        mListFlags &= ~LIST_NO_TECHNIQUE;
        return;
    }
    mListFlags &= ~LIST_TECHNIQUE;
    if (mLayerMask == 0x8000)
        return;
    // Neither kind of copy is copied again.
    const uint32_t end = mTagNum;
    if ((mState.snapshot.targetWord >> kTargetFlagShift) & TARGET_BAKE)
        bakeRecordedDraws(end);
    if (const uint32_t second = secondPassOf())
        copyIntoSecondPass(second, end);
}

const nDraw::ShaderBlock* cDraw::lookUpShaderBlock()
{
    if (!mState.pass || !sShader2::mpInstance)
        return nullptr;
    const uint32_t layouts[5] = {mState.samplerWords[0], mState.samplerWords[1], mState.samplerWords[2],
                                 mState.samplerWords[3], (mListFlags & LIST_RECORDING) ? 0 : mState.materialKey};
    const nDraw::ShaderProgram* program = sShader2::mpInstance->findShader(
        mState.selectedTechnique, mState.selectedVariant, *mpParams, layouts, mState.targetFormats, 0);
    mState.shaderBlock = nullptr;
    return program && writeShaderBlock(program) ? mState.shaderBlock : nullptr;
}

void cDraw::copyDraws(uint32_t pass, uint32_t end, const nDraw::StateSnapshot* snapshot,
                      const nDraw::PipelineBlock* pipeline, const nDraw::ShaderBlock* shader)
{
    for (uint32_t i = mTechniqueTagMark; i < end; ++i) {
        const Tag tag = mpTags[i];
        const void* command = sRender::mpInstance->getCommand(tag.mValue);
        uint32_t header = 0;
        std::memcpy(&header, command, sizeof(header));
        if (((header >> kKindShift) & kKindMask) > KIND_DRAW_INDEXED_INSTANCED)
            continue;
        if (!writeCopy(command, commandSize(command), pass << 27 | (tag.mKey & 0x7FFFFFF)))
            return;
        auto* copy = static_cast<DrawCommand*>(sRender::mpInstance->getCommand(mpTags[mTagNum - 1].mValue));
        copy->mpSnapshot = snapshot;
        copy->mpPipeline = pipeline;
        copy->mpShader = shader;
    }
}

void cDraw::bakeRecordedDraws(uint32_t end)
{
    const nDraw::Scene* scene = mState.scene;
    if (!scene)
        return;
    const nDraw::DrawState saved = mState;
    const Param savedSlots[] = {getParam(SLOT_ALPHA), getParam(SLOT_ROP_TEST)};
    if (!mState.bakedSnapshot) {
        const nDraw::Scene::Pass& p = scene->getPass(2);
        nDraw::RenderTargetView* colour = p.targets[0] ? p.targets[0]->getRenderTargetView(0) : nullptr;
        nDraw::DepthStencilView* depth = p.depth ? p.depth->getDepthStencilView(0) : nullptr;
        if (!colour && !depth)
            return;
        nDraw::StateSnapshot* block = singleTargetSnapshot(colour, depth);
        if (!block)
            return;
        mState.bakedSnapshot = block;
    }
    auto* blend = reinterpret_cast<nDraw::BlendState*>(getParam(kBakeBlendSlot).mValue);
    if (!mState.bakedPipeline) {
        auto* block = static_cast<nDraw::PipelineBlock*>(allocBlock(sizeof(nDraw::PipelineBlock)));
        if (!block)
            return;
        // Baked from the other side: the rasterizer's other variant.
        *block = {mState.blendFactor, (mState.pipelineFlags & ~kPipelineDirty) ^ kPipelineMirror, blend,
                  mState.depthStencil, mState.rasterizer};
        mState.bakedPipeline = block;
    }
    if (!mState.bakedShader) {
        // The alpha set-up without the alpha-test switch.
        const uint32_t word = mState.shaderWord;
        const bool blending = blend && (blend->getRecord()[0] & 1);
        setRuleSlot(SLOT_ALPHA, blending ? SLOT_ALPHA_BLEND : kAlphaFunctionSlots[(word >> kAlphaFuncShift) & 7]);
        const float alpha = float((word >> kAlphaRefShift) & 0xFF) / 255.0f;
        if (float* c = newConstantBlock(SLOT_ROP_TEST, kROPTestFloats)) {
            c[0] = alpha;
            c[3] = 1.1f / (1.0f - alpha);
            setParam(SLOT_ROP_TEST, reinterpret_cast<uintptr_t>(c), getParam(SLOT_ROP_TEST).mId);
        }
        mState.blend = blend;
        mState.shaderWord = (word & ~(kShaderBlend | kShaderDeviceAlpha)) | (blending ? kShaderBlend : 0);
        mState.bakedShader = lookUpShaderBlock();
    }
    const nDraw::StateSnapshot* snapshot = mState.bakedSnapshot;
    const nDraw::PipelineBlock* pipeline = mState.bakedPipeline;
    const nDraw::ShaderBlock* shader = mState.bakedShader;
    mState = saved;
    mState.bakedSnapshot = snapshot;
    mState.bakedPipeline = pipeline;
    mState.bakedShader = shader;
    (*mpParams)[SLOT_ALPHA] = savedSlots[0];
    (*mpParams)[SLOT_ROP_TEST] = savedSlots[1];
    if (shader)
        copyDraws(2, end, snapshot, pipeline, shader);
}

uint32_t cDraw::secondPassOf() const
{
    if (!mState.sourceDepth || !(mStatusWord & kStatusSecondPass) || !mState.depthStencil ||
        (mState.depthStencil->getDescWord(0) & 3) != 3)
        return 0;
    const uint32_t flags = (mState.snapshot.targetWord >> kTargetFlagShift) & 0xFFF;
    switch (mStateWord & 0x1F) {
        case 12:
        case 13:
            return (flags & TARGET_SOURCE) ? 3 : 0;
        case 16:
            return (flags & TARGET_READABLE_DEPTH) ? 16 : 0;
        case 17:
            return (flags & TARGET_READABLE_DEPTH) ? 18 : 0;
        case 21:
            return (flags & TARGET_READABLE_DEPTH) && mState.scene &&
                           (mState.scene->getAttributes() & kSceneCopy21Into18)
                       ? 18
                       : 0;
        default:
            return 0;
    }
}

void cDraw::copyIntoSecondPass(uint32_t second, uint32_t end)
{
    const nDraw::DrawState saved = mState;
    const Param savedSlots[] = {getParam(SLOT_ALPHA), getParam(SLOT_ROP_TEST), getParam(SLOT_CULL)};
    if (!mState.secondSnapshot) {
        nDraw::RenderTargetView* colour = mState.sourceColour;
        nDraw::DepthStencilView* depth = mState.sourceDepth;
        if (const nDraw::Scene* scene = mState.scene) {
            const nDraw::Scene::Pass& p = scene->getPass(second == 16 ? 18 : second);
            colour = p.targets[0] ? p.targets[0]->getRenderTargetView(0) : nullptr;
            depth = p.depth ? p.depth->getDepthStencilView(0) : nullptr;
        }
        if (!depth)
            return;
        nDraw::StateSnapshot* block = singleTargetSnapshot(colour, depth);
        if (!block)
            return;
        mState.secondSnapshot = block;
    }
    // The blend state follows the stencil use of the bound depth-stencil
    // state; the reference goes into CBROPTest [1].
    const uint32_t ds0 = mState.depthStencil->getDescWord(0);
    uint32_t blendSlot = 392, reference = mState.pipelineFlags & 0xFF;
    if ((ds0 & 0x40) && ((ds0 >> 15) & 0xFF)) {
        switch (mState.depthStencil->getDescWord(1) & 0xF) {
            case 1:
                blendSlot = 388;
                break;
            case 2:
                blendSlot = 373;
                break;
            case 3:
            case 6:
                blendSlot = 389, reference = 1;
                break;
            case 4:
            case 7:
                blendSlot = 390, reference = 1;
                break;
            case 5:
                blendSlot = 391, reference = 255;
                break;
            default:
                break;
        }
    }
    auto* blend = reinterpret_cast<nDraw::BlendState*>(getParam(blendSlot).mValue);
    auto* depthStencil = second == 18 && (mStateWord & 0x1F) == 21
                             ? reinterpret_cast<nDraw::DepthStencilState*>(getParam(kSecondPassDepthSlot).mValue)
                             : mState.depthStencil;
    if (!mState.secondPipeline) {
        auto* block = static_cast<nDraw::PipelineBlock*>(allocBlock(sizeof(nDraw::PipelineBlock)));
        if (!block)
            return;
        *block = {mState.blendFactor, (mState.pipelineFlags & ~(kPipelineDirty | 0xFFu)) | reference, blend,
                  depthStencil, mState.rasterizer};
        mState.secondPipeline = block;
    }
    if (!mState.secondShader && mState.pass) {
        // The alpha set-up again under the second pass's blend state.
        mState.blend = blend;
        const bool blending = blend && (blend->getRecord()[0] & 1);
        mState.shaderWord = (mState.shaderWord & ~kShaderBlend) | (blending ? kShaderBlend : 0) | kShaderDirty;
        setupAlphaTest();
        const float alpha = float((mState.shaderWord >> kAlphaRefShift) & 0xFF) / 255.0f;
        const float wanted[5] = {alpha, float(reference) / 255.0f, second == 3 ? 0.0079062497f : 0.0f,
                                 1.0f / (1.001f - alpha), mState.ropTestValue};
        const auto* rop = reinterpret_cast<const float*>(getParam(SLOT_ROP_TEST).mValue & ~uintptr_t(0xF));
        if (!rop || !std::equal(wanted, wanted + 5, rop)) {
            if (float* c = newConstantBlock(SLOT_ROP_TEST, kROPTestFloats)) {
                std::copy(wanted, wanted + 5, c);
                setParam(SLOT_ROP_TEST, reinterpret_cast<uintptr_t>(c), getParam(SLOT_ROP_TEST).mId);
            }
        }
        mState.secondShader = lookUpShaderBlock();
    }
    const nDraw::StateSnapshot* snapshot = mState.secondSnapshot;
    const nDraw::PipelineBlock* pipeline = mState.secondPipeline;
    const nDraw::ShaderBlock* shader = mState.secondShader;
    // Back to the technique's own state; the second pass's blocks stay.
    mState = saved;
    mState.secondSnapshot = snapshot;
    mState.secondPipeline = pipeline;
    mState.secondShader = shader;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t slots[] = {SLOT_ALPHA, SLOT_ROP_TEST, SLOT_CULL};
        (*mpParams)[slots[i]] = savedSlots[i];
    }
    if (shader)
        copyDraws(second, end, snapshot, pipeline, shader);
}

nDraw::StateSnapshot* cDraw::singleTargetSnapshot(nDraw::RenderTargetView* colour, nDraw::DepthStencilView* depth)
{
    auto* block = static_cast<nDraw::StateSnapshot*>(allocBlock(sizeof(nDraw::StateSnapshot)));
    if (!block)
        return nullptr;
    *block = mState.snapshot;
    block->colour[0] = colour;
    block->colour[1] = block->colour[2] = block->colour[3] = nullptr;
    block->depth = depth;
    block->targetWord = (block->targetWord & ~(kTargetCountMask | kTargetSnapshotDirty)) | 1;
    return block;
}
