// The render system's layer draw: the frame recorded as named layers of the
// main list and composed into each display, with the screen quad, mip
// generation, the frame cache and the primary scene.
#include <algorithm>

#include "engine/framework/camera_system.h"
#include "engine/framework/tool_base.h"
#include "engine/framework/unit_system.h"
#include "engine/render/primitive_system.h"
#include "engine/render/render_system.h"
#include "engine/render/scene.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "engine/render/texture_view.h"

namespace {

// Objects of the shader package the copies use.
constexpr uint32_t kCopyTechnique = 0x2AA49B4A;    // "TCopy"
constexpr uint32_t kScreenQuadLayout = 0x6388DB4B; // "VertexScreenQuad": x, y, u, v
constexpr uint32_t kCopySampler = 0xCAD6CB4C;      // "SamplerCopy": the sampler the copy reads with
constexpr uint32_t kCopySamplerSRGB = 0xCD2D1B4D;  // "SamplerCopySRGB"
constexpr uint32_t kCopySource = 0xB616CB4E;       // "TexCopySource"
constexpr uint32_t kCopyConstants = 0xEE617B4F;    // "CBCopy": gamma, source level
constexpr uint32_t kCopyConstantFloats = 4;
constexpr uint32_t kSceneFlagsAdded = 0x40;
constexpr uint32_t kSceneBackground = 0xFF404040;
constexpr uint32_t kFrameCacheFormat = 39;
constexpr uint32_t kCompositionPass = 24;
// Group numbers of the render system's own branches.
constexpr uint32_t kOverlayGroup = 8;
constexpr uint32_t kCommonGroup = 9;
constexpr float kBlack[4] = {0, 0, 0, 1};
constexpr float kWhite[4] = {1, 1, 1, 1};

// The final image of a scene: what pass 23 resolves into.
nDraw::Texture* finalImage(const nDraw::Scene* scene)
{
    return scene ? scene->getPass(23).result : nullptr;
}

// One vertex of the screen quad.
struct QuadVertex {
    float x, y, u, v;
};

// Writes the quad's four vertices, top left, bottom left, top right,
// bottom right.
void writeQuad(cDraw* list, const QuadVertex (&corners)[4])
{
    list->drawStrip(corners, 4, sizeof(QuadVertex));
}

} // namespace

void sRender::move()
{
    if (!mpTagBuffer || getDisplayChange() != 0)
        return;
    if (sShader2::mpInstance)
        sShader2::mpInstance->move();
    if (sUnit::mpInstance)
        sUnit::mpInstance->updateDrawCommandCache();
    const uint32_t side = mFrameSide;
    // The world is recorded under limits lowered by a reserve, so that the
    // late layers always find memory; a memory smaller than twice the
    // reserve keeps half of itself.
    nDraw::FrameMemory* memories[3] = {&mDrawBufferPt, &mTempVertexBufPt, &mTempIndexBufPt};
    uint32_t reserves[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        reserves[i] = std::min(kFrameReserve, memories[i]->getLimit() / 2);
        memories[i]->setLimit(memories[i]->getLimit() - reserves[i]);
        memories[i]->rewind();
    }
    mDraw.beginList(mpTagBuffer.get() + size_t(side) * kTagSlots, kTagSlots);
    if (sScene* scene = sScene::mpInstance)
        scene->setupSceneConstants(&mDraw);
    if (mpRecordHook)
        mpRecordHook(mDraw, mpRecordContext);
    else
        recordWorld();
    // End of the reserve: what ran past the lowered limit is cut back, and
    // the reserve is free again.
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t lowered = memories[i]->getLimit();
        if (memories[i]->getUsed() > lowered)
            memories[i]->rewind(lowered);
        memories[i]->setLimit(lowered + reserves[i]);
    }
    if (!mpRecordHook)
        recordComposition();
    mDraw.sortTags();
    mpSubmitTags[side] = mDraw.getTags().data();
    mSubmitTagNum[side] = mDraw.getTagNum();
}

void sRender::recordWorld()
{
    mDraw.setScenePass(0);
    mDraw.setPriority(0);
    mDraw.setView(kCommonGroup);
    if (mDraw.beginBranch(1, "Common")) {
        if (sUnit::mpInstance)
            sUnit::mpInstance->draw(&mDraw);
        mDraw.endBranch();
    }
    if (sCamera::mpInstance)
        sCamera::mpInstance->drawViewports(&mDraw, mpPrimaryScene, 0);
}

void sRender::bindComposition(cDraw* list)
{
    list->setScenePass(kCompositionPass);
    list->setPriority(0);
    const nDraw::Scene::Pass* pass = mpPrimaryScene ? &mpPrimaryScene->getPass(kCompositionPass) : nullptr;
    nDraw::RenderTargetView* colour = pass && pass->targets[0] ? pass->targets[0]->getRenderTargetView(0) : nullptr;
    nDraw::DepthStencilView* depth = pass && pass->depth ? pass->depth->getDepthStencilView(0) : nullptr;
    list->setRenderTarget(colour, depth, 0);
}

void sRender::recordComposition()
{
    cDraw* list = &mDraw;
    const nDraw::DrawRect screen{0, 0, int32_t(mScreenSize.width), int32_t(mScreenSize.height)};
    bindComposition(list);
    if (sCamera::mpInstance)
        sCamera::mpInstance->drawBlank(list, {screen.left, screen.top, screen.right, screen.bottom});
    list->setViewport(screen);
    captureFrameCache(list);
    list->setView(kOverlayGroup);
    if (list->beginBranch(1, "Overlay")) {
        if (sUnit::mpInstance)
            sUnit::mpInstance->draw(list);
        list->endBranch();
    }
    if (list->beginBranch(1, "SysMenu")) {
        sPrimitive::begin(list, nullptr, 0, 1);
        if (sToolBase::mpInstance)
            sToolBase::mpInstance->draw(list);
        sPrimitive::draw(list, nullptr, 0);
        list->endBranch();
    }
    nDraw::Texture* image = finalImage(mpPrimaryScene);
    list->copyTexture(image, 0, 0);
    drawDisplay(list, 0);
    for (uint32_t display = 1; display < mDisplayNum; ++display) {
        if (list->beginBranch(1, "SubDisplay")) {
            if (sCamera::mpInstance)
                sCamera::mpInstance->drawViewports(list, mpPrimaryScene, display);
            list->endBranch();
        }
        bindComposition(list);
        list->copyTexture(image, 0, 0);
        drawDisplay(list, display);
    }
}

void sRender::setupCopy(cDraw* list, uint32_t samplerSlot, nDraw::Texture* source)
{
    list->setRuleSlot(kCopySampler & sShader2::kIndexMask, samplerSlot & sShader2::kIndexMask);
    if (source) {
        source->setRefFrame(int32_t(getFrame() + getFramesInFlight()));
        list->setParam(kCopySource, reinterpret_cast<uintptr_t>(source),
                       (kCopySource & ~sShader2::kIndexMask) | (source->getIdentifier() & sShader2::kIndexMask));
    } else {
        list->setParam(kCopySource, 0, 0);
    }
    setupScreenPass(list, kCopyTechnique, 0);
}

void sRender::setupScreenPass(cDraw* list, uint32_t technique, uint8_t variant)
{
    list->setSamplerWord(0, kScreenQuadLayout);
    list->setTechniqueId(technique);
    list->setVariant(variant);
}

nDraw::Texture* sRender::getFinalImage() const
{
    return finalImage(mpPrimaryScene);
}

void sRender::drawDisplay(cDraw* list, uint32_t display)
{
    nDraw::RenderTargetView* view = getBackBufferView(display);
    if (!view)
        return;
    list->setRenderTarget(view, nullptr, 0);
    list->setPriority(kPriorityAll);
    uint32_t sampler = kCopySampler;
    if (!mbFullScreen) {
        // In a window the shader applies the gamma the device ramp applies
        // in full screen.
        auto* constants = static_cast<float*>(list->allocBlock(kCopyConstantFloats * sizeof(float)));
        if (constants) {
            std::fill(constants, constants + kCopyConstantFloats, 0.0f);
            constants[0] = 1.0f / mGamma;
            list->setParam(kCopyConstants, reinterpret_cast<uintptr_t>(constants), kCopyConstants);
        }
        if (mbSRGB)
            sampler = kCopySamplerSRGB;
    }
    setupCopy(list, sampler, finalImage(mpPrimaryScene));
    const int32_t w = int32_t(mScreenSize.width), h = int32_t(mScreenSize.height);
    drawScreenQuad(list, {mPresentRect.left, mPresentRect.top, mPresentRect.right, mPresentRect.bottom}, {0, 0, w, h},
                   mScreenSize, 0, true);
}

void sRender::drawScreenQuad(cDraw* list, const nDraw::DrawRect& viewport, const nDraw::DrawRect& source,
                             Size textureSize, uint32_t, bool whole)
{
    float left = -1, right = 1, top = 1, bottom = -1;
    cDraw::Param screen;
    if (whole) {
        const float W = float(mBackBufferSize.width), H = float(mBackBufferSize.height);
        screen = list->getParam(cDraw::SLOT_SCREEN);
        list->setViewport({0, 0, int32_t(mBackBufferSize.width), int32_t(mBackBufferSize.height)});
        list->clear(cDraw::CLEAR_COLOR_MASK, kBlack, 1.0f, 0);
        left = -1 + 2 * float(mPresentRect.left) / W;
        right = -1 + 2 * float(mPresentRect.right) / W;
        top = 1 - 2 * float(mPresentRect.top) / H;
        bottom = 1 - 2 * float(mPresentRect.bottom) / H;
    } else {
        list->setViewport(viewport);
    }
    const float tw = float(std::max(textureSize.width, 1u)), th = float(std::max(textureSize.height, 1u));
    const float u0 = float(source.left) / tw, u1 = float(source.right) / tw;
    const float v0 = float(source.top) / th, v1 = float(source.bottom) / th;
    writeQuad(list, {{left, top, u0, v0}, {left, bottom, u0, v1}, {right, top, u1, v0}, {right, bottom, u1, v1}});
    if (whole)
        list->setParam(cDraw::SLOT_SCREEN, screen.mValue, screen.mId);
}

void sRender::generateMipmaps(cDraw* list, nDraw::Texture* texture, nDraw::Texture* scratch, uint32_t sampler,
                              bool clearTail)
{
    if (!texture)
        return;
    const uint32_t levels = texture->getLevelCount();
    for (uint32_t level = 1; level < levels; ++level) {
        const uint32_t w = std::max(1u, texture->getWidth() >> level);
        const uint32_t h = std::max(1u, texture->getHeight() >> level);
        nDraw::RenderTargetView* levelView = texture->getRenderTargetView(level);
        list->setRenderTarget(scratch ? scratch->getRenderTargetView(0) : levelView, nullptr, 0);
        list->setViewport({0, 0, int32_t(w), int32_t(h)});
        if (clearTail && w == 1 && h == 1) {
            list->clear(cDraw::CLEAR_COLOR_MASK, kWhite, 1.0f, 0);
            continue;
        }
        auto* constants = static_cast<float*>(list->allocBlock(kCopyConstantFloats * sizeof(float)));
        if (constants) {
            std::fill(constants, constants + kCopyConstantFloats, 0.0f);
            constants[1] = float(level - 1);
            list->setParam(kCopyConstants, reinterpret_cast<uintptr_t>(constants), kCopyConstants);
        }
        setupCopy(list, sampler, texture);
        writeQuad(list, {{-1, 1, 0, 0}, {-1, -1, 0, 1}, {1, 1, 1, 0}, {1, -1, 1, 1}});
        if (scratch) {
            list->setRenderTarget(levelView, nullptr, 0);
            setupCopy(list, kCopySampler, scratch);
            const float su = float(w) / float(std::max(scratch->getWidth(), 1u));
            const float sv = float(h) / float(std::max(scratch->getHeight(), 1u));
            writeQuad(list, {{-1, 1, 0, 0}, {-1, -1, 0, sv}, {1, 1, su, 0}, {1, -1, su, sv}});
        }
    }
}

void sRender::captureFrameCache(cDraw* list)
{
    if (mFrameCache != FRAME_CACHE_REQUESTED || !mpFrameCacheBuffer)
        return;
    mFrameCache = FRAME_CACHE_HELD;
    list->copyTexture(mpFrameCacheBuffer, 0, 0);
    if (!list->saveState(true))
        return;
    list->setRenderTarget(mpFrameCacheBuffer->getRenderTargetView(0), nullptr, 0);
    const nDraw::Scene::Pass* pass = mpPrimaryScene ? &mpPrimaryScene->getPass(kCompositionPass) : nullptr;
    setupCopy(list, kCopySampler, pass ? pass->targets[0] : nullptr);
    const nDraw::DrawRect screen{0, 0, int32_t(mScreenSize.width), int32_t(mScreenSize.height)};
    drawScreenQuad(list, screen, screen, mScreenSize, 0, false);
    list->restoreState(true);
}

void sRender::drawFrameCache(cDraw* list, const nDraw::DrawRect* destination, const nDraw::DrawRect* source)
{
    if (mFrameCache != FRAME_CACHE_HELD || !mpFrameCacheBuffer)
        return;
    const nDraw::DrawRect screen{0, 0, int32_t(mScreenSize.width), int32_t(mScreenSize.height)};
    setupCopy(list, kCopySampler, mpFrameCacheBuffer);
    drawScreenQuad(list, destination ? *destination : screen, source ? *source : screen, mScreenSize, 0, false);
}

nDraw::SceneDesc sRender::getSceneParam() const
{
    nDraw::SceneDesc desc;
    desc.width = mScreenSize.width;
    desc.height = mScreenSize.height;
    desc.hdr = int32_t(mHDR);
    desc.antiAlias = int32_t(mAntiAlias);
    desc.attributes = mSceneAttribute | kSceneFlagsAdded;
    desc.hdrEmphasis = 0.0f;
    desc.clearColor = kSceneBackground;
    desc.lightAccumulationLayout = mDeferredLightingLight;
    desc.lightingMode = mDeferredLightingHDR;
    desc.transparentMode = int32_t(mDeferredLightingTransparentType);
    return desc;
}

void sRender::createPrimaryScene()
{
    releasePrimaryScene();
    mpPrimaryScene = new nDraw::Scene(getSceneParam());
    mpFrameCacheBuffer = new nDraw::Texture(mScreenSize.width, mScreenSize.height, 1, 1, kFrameCacheFormat,
                                            nDraw::USAGE_RENDER_TARGET, 0, nullptr, 0, nullptr, 0);
}

void sRender::releasePrimaryScene()
{
    if (mpPrimaryScene)
        mpPrimaryScene->release();
    if (mpFrameCacheBuffer)
        mpFrameCacheBuffer->release();
    mpPrimaryScene = nullptr;
    mpFrameCacheBuffer = nullptr;
}
