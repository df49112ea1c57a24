// The slice draw of the primitive system: a slice's sorted tags grouped
// into batches of equal state, each emitted into its scene pass with a
// depth-ordered priority.
#include <algorithm>

#include "engine/render/draw.h"
#include "engine/render/primitive_system.h"
#include "engine/render/scene.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"

namespace {

// Word 1 flags of the slice draw.
constexpr uint32_t kFlagReducedDepth = 0x1 | 0x200000;
constexpr uint32_t kFlagKeep = 0x2;
constexpr uint32_t kMaxDepthKey = 32767;

// The package's names of the slice's two constant blocks and of the two
// scene inputs.
constexpr const char* kScreenBlockName = "CBPrimitiveScreen";
constexpr const char* kParamBlockName = "CBPrimitive";
constexpr const char* kSceneInputNames[2] = {"TexPrimScene1", "TexPrimScene2"};

uint32_t depthOf(uint32_t key)
{
    return key >> PrimTag::kDepthShift & PrimTag::kDepthMask;
}

} // namespace

void sPrimitive::bindSceneInput(cDraw* list, uint32_t index)
{
    const sShader2* shaders = sShader2::mpInstance;
    const uint32_t code = shaders && index < 2 ? shaders->findObjectByName(kSceneInputNames[index]) : 0;
    if (code == 0)
        return;
    // The scene set-up's two primitive textures: its readable depth and
    // its copy of the colour drawn so far.
    const nDraw::Scene* scene = list->getScene();
    nDraw::Texture* texture = nullptr;
    if (index == 1)
        texture = mpSceneTexture ? mpSceneTexture : scene ? scene->mpTempDistortionTex : nullptr;
    else if (scene)
        texture = scene->mpReadableDepth;
    // Without a scene set-up an absent override leaves input 2 alone.
    if (!texture && !scene)
        return;
    if (list->getParam(code).mValue != reinterpret_cast<uintptr_t>(texture))
        sScene::bindTexture(list, code & sShader2::kIndexMask, texture, code & ~sShader2::kIndexMask);
}

void sPrimitive::writeNamedBlock(cDraw* list, const char* name, const float* values, uint32_t count)
{
    const sShader2* shaders = sShader2::mpInstance;
    const uint32_t slot = shaders ? shaders->findObjectByName(name) & sShader2::kIndexMask : 0;
    if (slot == 0)
        return;
    if (float* block = list->newConstantBlock(slot, count)) {
        std::copy(values, values + count, block);
        list->setParam(slot, reinterpret_cast<uintptr_t>(block), list->getParam(slot).mId);
    }
}

void sPrimitive::fillSliceConstants(const cDraw& list, const nDraw::Texture* scene, float (&a)[16],
                                    float (&b)[15]) const
{
    std::fill(std::begin(a), std::end(a), 0.0f);
    const nDraw::DrawRect& v = list.getViewport();
    const float w = float(v.right - v.left), h = float(v.bottom - v.top);
    if (w != 0.0f && h != 0.0f) {
        a[0] = 1.0f / w;
        a[1] = -1.0f / h;
        a[2] = -1.0f / w;
        a[3] = 1.0f / h;
    }
    if (scene && scene->getWidth() && scene->getHeight()) {
        const float tw = float(scene->getWidth()), th = float(scene->getHeight());
        a[4] = float(v.left) / tw;
        a[5] = float(v.top) / th;
        a[6] = float(v.right) / tw;
        a[7] = float(v.bottom) / th;
    }
    a[8] = mSceneClampRange;
    if (mVirtualScrW && mVirtualScrH) {
        a[12] = 1.0f / float(mVirtualScrW);
        a[13] = -1.0f / float(mVirtualScrH);
        a[14] = -1.0f / float(mVirtualScrW);
        a[15] = 1.0f / float(mVirtualScrH);
    }

    b[0] = mNearStart;
    b[1] = mNearEnd - mNearStart > 0.0f ? 1.0f / (mNearEnd - mNearStart) : 0.0f;
    b[2] = mFarStart;
    b[3] = mFarEnd - mFarStart > 0.0f ? 1.0f / (mFarEnd - mFarStart) : 0.0f;
    b[4] = mVolumeScale;
    b[5] = mParallaxScale;
    b[6] = float(mParallaxMinLoop);
    b[7] = float(mParallaxMaxLoop);
    b[8] = mParallaxFadeEnd > mParallaxFadeStart ? 1.0f / (mParallaxFadeEnd - mParallaxFadeStart) : 0.0f;
    b[9] = mParallaxFadeEnd > mParallaxFadeStart ? -(mParallaxFadeStart * b[8]) : 0.0f;
    b[10] = mIntensityScale;
    b[11] = mRefractZThreshold;
    b[12] = mRefractZBlur;
    b[13] = mPrimAlphaClip;
    b[14] = mDepthCmpLimit;
}

uint32_t sPrimitive::batchPassAndPriority(const Batch& batch, uint32_t slice, bool reduction, uint32_t threshold) const
{
    const uint32_t depth = depthOf(batch.mpFirst->mKey);
    uint32_t pass = batch.mPass;
    uint32_t priority =
        ((depth <= uint32_t(PrimTag::kMaxDepth) ? PrimTag::kMaxDepth - depth : 0) << 12 & 0x7FFF000) | (slice & 0xFFF);
    const uint32_t flags = batch.mHeader[1];
    const uint32_t blend = batch.mHeader[0] >> PrimTag::kBlendShift & PrimTag::kBlendMask;
    if (flags & kFlagReducedDepth) {
        pass = kReducedDepthPass;
        priority = (slice & 0xFFF) | ((priority >> 4) & 0x7FF000);
    } else if (reduction && mAutoReduction && pass != kReductionPass && pass != kScreenPass && !(flags & kFlagKeep) &&
               blend <= 1 && priority > threshold) {
        pass = kReductionPass;
    }
    if (pass == kScreenPass)
        priority = (mScreenPassLayer << 20) + ((priority >> 7) & 0xFFFE0) + (slice & 0x1F);
    return pass | priority << 5;
}

void sPrimitive::emitBatch(cDraw* list, const Batch& batch, uint32_t slice, bool reduction, uint32_t threshold,
                           const void** inputs)
{
    const uint32_t word = batchPassAndPriority(batch, slice, reduction, threshold);
    list->setScenePass(word & 31);
    list->setStateWord((list->getStateWord() & 31) | (word & ~31u));
    setupBatchShader(list, batch.mHeader, inputs, batch.mpParam);
    setupBlend(list, batch.mHeader);
    setupDepthStencil(list, batch.mHeader);
    drawBatch(list, batch.mpFirst, batch.mTagNum, batch.mVertexNum, batch.mIndexNum);
}

void sPrimitive::drawSlice(cDraw* list, const Slice& slice)
{
    if (!list || !slice.mpKey || slice.mCount == 0 || !mpTagManager)
        return;
    list->setScenePass(kPrimitivePass);
    if (sScene::mpInstance)
        sScene::mpInstance->applyScene(list, 1);
    const uint32_t threshold = (kMaxDepthKey - std::min(mReductionDist, kMaxDepthKey)) << 12;
    const nDraw::Scene* scene = list->getScene();
    const bool reduction = scene && scene->isReduction();

    bindSceneInput(list, 0);
    bindSceneInput(list, 1);
    selectProgramInput(list, ROLE_SCENE_CLAMP, mSceneClampType == 1 ? 1 : mSceneClampType == 2 ? 2 : 3);
    const bool layout = slice.mLayer != 0 && mScreenLayout >= 1 && mScreenLayout <= 3;
    selectProgramInput(list, ROLE_SCREEN_LAYOUT, layout ? mScreenLayout : 0);
    for (const uint32_t role : {ROLE_INPUT_PAIR, ROLE_INPUT_THIRD, ROLE_INPUT_19})
        selectProgramInput(list, role, 0);
    const uint32_t depthShift = mDepthDiv & 31;
    // The scene colour the shaders sample sizes constant block A.
    const nDraw::Texture* sceneColour = mpSceneTexture ? mpSceneTexture : scene ? scene->mpTempDistortionTex : nullptr;
    float a[16], b[15];
    fillSliceConstants(*list, sceneColour, a, b);
    writeNamedBlock(list, kScreenBlockName, a, 16);
    writeNamedBlock(list, kParamBlockName, b, 15);

    // The parameter blocks written in this slice.
    const void* inputs[cPrim::kParamSlots] = {};
    Batch batch;
    for (uint32_t i = 0; i < slice.mCount; ++i) {
        const PrimTagKey& key = slice.mpKey[i];
        const PrimTag* tag = mpTagManager->getTag(key.mTag);
        if (!tag)
            continue;
        const bool line = PrimTag::isLineKind(tag->getKind());
        const uint32_t vertices = tag->mVertexNum + (line ? 2 : 0);
        const uint32_t pass = key.mKey >> PrimTag::kPassShift;
        if (batch.mTagNum && pass == batch.mPass && batch.mVertexNum + vertices <= kBatchLimit &&
            batch.mIndexNum + tag->mIndexNum <= kBatchLimit && tag->mpParam == batch.mpParam &&
            (tag->mHeader & PrimTag::kBatchHeaderMask) == (batch.mHeader[0] & PrimTag::kBatchHeaderMask) &&
            tag->mFlags == batch.mHeader[1] &&
            depthOf(key.mKey) >> depthShift == depthOf(batch.mpFirst->mKey) >> depthShift) {
            ++batch.mTagNum;
            batch.mVertexNum += vertices;
            batch.mIndexNum += tag->mIndexNum;
            continue;
        }
        if (batch.mTagNum && batch.mVertexNum && batch.mIndexNum)
            emitBatch(list, batch, slice.mIndex, reduction, threshold, inputs);
        // A batch's first strip does not repeat its leading index.
        batch = {pass,
                 {tag->mHeader & PrimTag::kAppendClearMask, tag->mFlags},
                 tag->mpParam,
                 &key,
                 1,
                 vertices,
                 tag->mIndexNum - (line ? 0 : 1)};
    }
    if (batch.mTagNum)
        emitBatch(list, batch, slice.mIndex, reduction, threshold, inputs);
}
