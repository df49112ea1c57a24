// The draw list's scene recording: a view's branch with what its scene
// passes need beside the units' draws.
#include <cmath>
#include <cstring>

#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "engine/render/scene.h"
#include "engine/render/scene_system.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"
#include "engine/render/texture_view.h"

namespace {

// Alpha test off, function 7 (always), reference 0, device alpha test wanted.
constexpr uint32_t kSceneAlphaFunc = 7;
// Groups of the render system's own branches: no scene passes there.
constexpr uint32_t kOverlayGroup = 8;
constexpr uint32_t kCommonGroup = 9;
constexpr uint32_t kPriorityHighest = 0x7FFFFFF;

// Scene-wide parameter slots and the slots whose defaults they take.
constexpr uint32_t kSlotLightingModel = 1023;
constexpr uint32_t kSlotLightingModelKind6 = 1024;
constexpr uint32_t kSlotLightingModelFlagged = 1025;
constexpr uint32_t kSceneFlagLightingModel = 0x400;
constexpr int32_t kSubKindLightingModel = 6;
// The scene system's compare texture and three lookup cubes (axis, face,
// face coordinate) every draw of the scene may sample.
constexpr uint32_t kSlotsSystemTextures[4][2] = {{858, sScene::TEX_COMPARE},
                                                 {900, sScene::TEX_AXIS_CUBE},
                                                 {901, sScene::TEX_FACE_CUBE},
                                                 {902, sScene::TEX_FACE_COORD_CUBE}};
constexpr uint32_t kSlotsGamma[2][2] = {{1017, 1018}, {1298, 1299}};
constexpr uint32_t kSlotsMode3[3][2] = {{1305, 1814}, {1306, 1308}, {1303, 1304}};
constexpr uint32_t kSlotsOwn[2] = {1799, 1309};
constexpr uint32_t kSlotNormalType = 1310;
constexpr uint32_t kSlotNormalTypeCompressed = 1311;
constexpr uint32_t kSlotFadeOut = 1780;
constexpr uint32_t kSlotFadeOutOn = 1781;
// The scene's mode value that asks for white light buffers.
constexpr int32_t kSceneMode3 = 3;
// Only a view covering the whole main target resolves the final image
// when the scene has this flag.
constexpr uint32_t kSceneFlagWholeFinal = 0x40;
constexpr uint32_t kSceneFlagDistortion = 0x200;
// The transparent mode that draws passes 8 and 9 at full size.
constexpr int32_t kTransparentFullSize = 2;

// Full-screen passes: the clear technique's variants, the texture slot
// they read, and the states and blocks they use.
constexpr uint32_t kClearTechnique = 0xA583BB41;
constexpr uint32_t kEdgeFilterTechnique = 0x47BF2B43;
constexpr uint8_t kVariantDepthDown = 5;
constexpr uint8_t kVariantStencilMark = 24;
constexpr uint8_t kVariantCompose = 0;
constexpr uint8_t kVariantHDRHalf = 2;
constexpr uint8_t kVariantHDRHalfEmphasis = 22;
constexpr uint8_t kVariantHDRQuarter = 23;
constexpr uint8_t kVariantEdgeLuma = 4;
// The edge filter's variant by "AltAntiAlias" value.
constexpr uint8_t kEdgeFilterVariants[4] = {0, 1, 2, 3};
constexpr uint32_t kSlotSource = 807;
constexpr uint32_t kSlotTransparent = 812;
constexpr uint32_t kSlotSource2 = 813;
constexpr uint32_t kSlotEmphasis = 457;
constexpr uint32_t kSlotStencilOffset = 458;
constexpr uint32_t kSlotStencilMarkState = 432;
constexpr uint32_t kSlotComposeBlend = 378;
constexpr uint32_t kSlotsEdgeSource[2] = {1029, 1030};
// Stencil references of the three sub-pixel marks and their offsets.
constexpr uint32_t kStencilMarks[3] = {2, 3, 4};
constexpr float kStencilOffsets[3][2] = {{1, 0}, {0, 1}, {1, 1}};
// Encode-mode bits of a target's format word that scale the clear colour
// by the tone-map block's first or third value.
constexpr uint32_t kEncodeMask = 0x700000;
constexpr uint32_t kEncodeScaleFirst[2] = {0x100000, 0x600000};
constexpr uint32_t kEncodeScaleThird[2] = {0x200000, 0x700000};

constexpr uint32_t kAll = cDraw::CLEAR_COLOR_MASK | cDraw::CLEAR_DEPTH | cDraw::CLEAR_STENCIL;
constexpr float kWhiteTransparent[4] = {1, 1, 1, 0};
constexpr float kZero[4] = {0, 0, 0, 0};
constexpr float kWhite[4] = {1, 1, 1, 1};
constexpr float kGrey[4] = {0.5f, 0.5f, 0.5f, 1};
constexpr float kBlack[4] = {0, 0, 0, 1};

bool hasTarget(const nDraw::Scene& scene, uint32_t pass)
{
    return scene.getPass(pass).targets[0] != nullptr;
}

nDraw::DrawRect scaled(const nDraw::DrawRect& r, int32_t divisor)
{
    return {r.left / divisor, r.top / divisor, r.right / divisor, r.bottom / divisor};
}

} // namespace

void cDraw::setPreviousMatrices(const KxMatrix44 (&previous)[3])
{
    constexpr uint32_t kFloats = 48;
    float* block = newConstantBlock(SLOT_PREVIOUS_CAMERA, kFloats);
    if (!block)
        return;
    for (uint32_t i = 0; i < 3; ++i)
        std::memcpy(block + 16 * i, &previous[i].m[0][0], 16 * sizeof(float));
    setParam(SLOT_PREVIOUS_CAMERA, reinterpret_cast<uintptr_t>(block), getParam(SLOT_PREVIOUS_CAMERA).mId);
}

bool cDraw::drawScene(nDraw::Scene* scene, uint32_t layers, const char* name)
{
    if (!beginBranch(layers, name))
        return false;
    if (scene && sRender::mpInstance)
        scene->setRefFrame(int32_t(sRender::mpInstance->getFrame() + sRender::mpInstance->getFramesInFlight()));
    setScene(scene);
    setScenePass(1);
    const Rect viewport = getViewport();
    const uint32_t word = mState.shaderWord;
    const uint32_t wanted =
        (word & ~(kShaderAlphaTest | (0xFFu << kAlphaFuncShift) | (0xFFu << kAlphaRefShift) | kShaderDirty)) |
        (kSceneAlphaFunc << kAlphaFuncShift) | kShaderDeviceAlpha;
    if ((word & ~kShaderDirty) != wanted)
        setShaderWord(wanted);
    if (mView == kOverlayGroup || mView == kCommonGroup || !scene)
        return true;
    setSceneParameters(*scene);
    recordScenePasses(*scene, viewport);
    return true;
}

void cDraw::setSceneParameters(const nDraw::Scene& scene)
{
    const sRender* render = sRender::mpInstance;
    const uint32_t attributes = scene.getAttributes();
    uint32_t lightingModel = kSlotLightingModel;
    if (attributes & kSceneFlagLightingModel)
        lightingModel =
            scene.getSubKind() == kSubKindLightingModel ? kSlotLightingModelKind6 : kSlotLightingModelFlagged;
    setRuleSlot(kSlotLightingModel, lightingModel);
    const bool srgb = render && render->isSRGB();
    for (const auto& pair : kSlotsGamma)
        setRuleSlot(pair[0], srgb ? pair[1] : pair[0]);
    const bool mode3 = scene.getLightingMode() == kSceneMode3;
    for (const auto& pair : kSlotsMode3)
        setRuleSlot(pair[0], mode3 ? pair[1] : pair[0]);
    const sScene* system = sScene::mpInstance;
    for (const auto& pair : kSlotsSystemTextures)
        bindSceneTexture(pair[0], system ? system->getSystemTexture(pair[1]) : nullptr);
    for (const uint32_t slot : kSlotsOwn)
        setRuleSlot(slot, slot);
    const bool compressedNormals = render && render->getDeferredLightingNormalType() == 1;
    setRuleSlot(kSlotNormalType, compressedNormals ? kSlotNormalTypeCompressed : kSlotNormalType);
    setRuleSlot(kSlotFadeOut, render && render->isFadeOutLighting() ? kSlotFadeOutOn : kSlotFadeOut);
}

void cDraw::recordScenePasses(const nDraw::Scene& scene, const Rect& viewport)
{
    const sRender* render = sRender::mpInstance;
    const bool deferred = !(render && render->getDeferredLightingForcedForwardRendering());
    const bool mode3 = scene.getLightingMode() == kSceneMode3;
    auto pass = [&](uint32_t p) {
        setScenePass(p);
        setPriority(0);
    };
    if (scene.mpBackFaceDepthStencil) {
        pass(2);
        clear(kAll, kWhiteTransparent, 1.0f, 0);
    }
    pass(3);
    clear(kAll, kWhiteTransparent, 1.0f, 0);
    if (scene.getAttributes() & nDraw::Scene::ATTR_LIGHT_MASK) {
        pass(6);
        clear(CLEAR_COLOR_MASK, kZero, 1.0f, 0);
    }
    if (deferred && hasTarget(scene, 4)) {
        pass(4);
        clear(CLEAR_COLOR_MASK, kZero, 1.0f, 0);
    }
    if (deferred && hasTarget(scene, 7)) {
        pass(7);
        clear(CLEAR_COLOR_MASK, mode3 ? kWhite : kZero, 1.0f, 0);
        setPriority(kPriorityHighest);
        clear(CLEAR_STENCIL, kZero, 1.0f, 0);
    }
    if (deferred && hasTarget(scene, 11)) {
        pass(11);
        clear(CLEAR_COLOR_MASK, kGrey, 1.0f, 0);
    }
    if (deferred && hasTarget(scene, 8)) {
        pass(8);
        clear(kAll, kZero, 1.0f, 1);
        // The transparent depth from the scene's readable depth; at half
        // size each of the other three sub-pixels is marked in the stencil.
        drawScenePass(scene, kClearTechnique, kVariantDepthDown, getViewport(), viewport, scene.mpReadableDepth);
        if (scene.getTransparentMode() != kTransparentFullSize) {
            auto* state = stateAt<nDraw::DepthStencilState>(kSlotStencilMarkState, rShader2::KIND_DEPTHSTENCIL);
            for (uint32_t i = 0; i < 3; ++i) {
                if (float* offset = newConstantBlock(kSlotStencilOffset, 2)) {
                    offset[0] = kStencilOffsets[i][0];
                    offset[1] = kStencilOffsets[i][1];
                    setParam(kSlotStencilOffset, reinterpret_cast<uintptr_t>(offset), getParam(kSlotStencilOffset).mId);
                }
                saveState(false);
                setDepthStencilState(state, kStencilMarks[i]);
                drawScenePass(scene, kClearTechnique, kVariantStencilMark, getViewport(), viewport, nullptr);
                restoreState(false);
            }
        }
    }
    if (deferred && hasTarget(scene, 9)) {
        pass(9);
        clear(CLEAR_COLOR_MASK, mode3 ? kWhite : kZero, 1.0f, 0);
    }
    if (hasTarget(scene, 10)) {
        pass(10);
        setRenderTarget(scene.getPass(10).targets[0]->getRenderTargetView(0), nullptr, 0);
        clear(CLEAR_COLOR_MASK, kZero, 1.0f, 0);
    }
    pass(12);
    float clearColor[4];
    sceneClearColor(scene, clearColor);
    // Pass 12 clears its depth when pass 3 did not (a multisampled main
    // depth of its own).
    const nDraw::Texture* depth12 = scene.getPass(12).depth;
    clear(depth12 && depth12 != scene.getPass(3).depth ? kAll : CLEAR_COLOR_MASK, clearColor, 1.0f, 0);
    nDraw::Texture* transparent = nullptr;
    if (deferred) {
        pass(18);
        if (scene.mpBlendTarget || scene.mpHDRTarget)
            copyTextureRect(getViewport(), getViewport().left, getViewport().top, scene.getPass(18).result, 0, 0);
        // Pass 19 has targets of its own only at reduced size; on the main
        // target a clear would wipe the scene's colour.
        if (scene.getPass(19).targets[0] != scene.getPass(12).targets[0]) {
            pass(19);
            clear(kAll, kBlack, 1.0f, 0);
            drawScenePass(scene, kClearTechnique, kVariantDepthDown, getViewport(), viewport, scene.mpReadableDepth);
            transparent = scene.getPass(19).result;
        }
    } else {
        pass(19);
        setPriority(kPriorityHighest);
        copyTextureRect(getViewport(), getViewport().left, getViewport().top, scene.getPass(19).result, 0, 0);
    }
    recordHDRPasses(scene, viewport, transparent, deferred);
    recordEdgeFilter(scene, viewport);
    setViewport(viewport);
    const nDraw::Texture* main = scene.mpRTMainTarget;
    const Rect whole{0, 0, main ? int32_t(main->getWidth()) : 0, main ? int32_t(main->getHeight()) : 0};
    if (!(scene.getAttributes() & kSceneFlagWholeFinal) || viewport == whole) {
        pass(23);
        setPriority(kPriorityHighest);
        copyTextureRect(viewport, viewport.left, viewport.top, scene.getPass(23).result, 0, 0);
    }
}

void cDraw::recordHDRPasses(const nDraw::Scene& scene, const Rect& viewport, nDraw::Texture* transparent, bool deferred)
{
    setScenePass(20);
    setPriority(0);
    nDraw::Texture* image = scene.getPass(18).result;
    if (deferred && scene.getTransparentMode() != kTransparentFullSize && transparent && image) {
        // The reduced transparent draws blended onto the scene's image.
        saveState(false);
        setRenderTarget(image->getRenderTargetView(0), nullptr, 0);
        setBlendState(stateAt<nDraw::BlendState>(kSlotComposeBlend, rShader2::KIND_BLEND), 0xFFFFFFFF);
        drawScenePass(scene, kClearTechnique, kVariantCompose, viewport, viewport, transparent);
        restoreState(false);
    }
    const float emphasis = scene.getHDREmphasis();
    if (float* block = newConstantBlock(kSlotEmphasis, 4)) {
        block[0] = emphasis;
        setParam(kSlotEmphasis, reinterpret_cast<uintptr_t>(block), getParam(kSlotEmphasis).mId);
    }
    bindSceneTexture(kSlotTransparent, transparent);
    bindSceneTexture(kSlotSource, image);
    bindSceneTexture(kSlotSource2, nullptr);
    if (!scene.mpHDRTarget)
        return;
    saveState(false);
    setRenderTarget(scene.mpHDRTarget->getRenderTargetView(0), nullptr, 0);
    drawScenePass(scene, kClearTechnique, emphasis == 0.0f ? kVariantHDRHalf : kVariantHDRHalfEmphasis,
                  scaled(viewport, 2), viewport, nullptr);
    if (scene.mpHDRQuarterTarget) {
        setRenderTarget(scene.mpHDRQuarterTarget->getRenderTargetView(0), nullptr, 0);
        drawScenePass(scene, kClearTechnique, kVariantHDRQuarter, scaled(viewport, 4), viewport, scene.mpHDRTarget);
        // The draws after it read the scene's image there.
        bindSceneTexture(kSlotSource, image);
    }
    restoreState(false);
}

void cDraw::recordEdgeFilter(const nDraw::Scene& scene, const Rect& viewport)
{
    const int32_t quality = sRender::mpInstance ? sRender::mpInstance->getAltAntiAlias() : 0;
    if (quality < 1 || quality > 3)
        return;
    setScenePass(21);
    setPriority(0);
    nDraw::Texture* texture = scene.getPass(21).result;
    const uint32_t slot = kSlotsEdgeSource[quality == 1 ? 0 : 1];
    bindSceneTexture(slot, texture);
    drawScenePass(scene, kClearTechnique, kVariantEdgeLuma, getViewport(), viewport, nullptr);
    if (scene.getAttributes() & kSceneFlagDistortion) {
        copyTextureRect(getViewport(), getViewport().left, getViewport().top, texture, 0, 0);
        bindSceneTexture(slot, texture);
    }
    setScenePass(21, true);
    setPriority(0);
    drawScenePass(scene, kEdgeFilterTechnique, kEdgeFilterVariants[quality], getViewport(), viewport, nullptr);
}

void cDraw::bindSceneTexture(uint32_t slot, nDraw::Texture* texture)
{
    const sShader2* shaders = sShader2::mpInstance;
    sScene::bindTexture(this, slot, texture, shaders ? shaders->makeObjectCode(slot) & ~sShader2::kIndexMask : 0);
}

void cDraw::drawScenePass(const nDraw::Scene& scene, uint32_t technique, uint8_t variant, const Rect& destination,
                          const Rect& source, nDraw::Texture* read)
{
    sRender* render = sRender::mpInstance;
    const nDraw::Texture* main = scene.mpRTMainTarget;
    if (!render || !main)
        return;
    if (read)
        bindSceneTexture(kSlotSource, read);
    saveState(false);
    render->setupScreenPass(this, technique, variant);
    render->drawScreenQuad(this, destination, source, {main->getWidth(), main->getHeight()}, 0, false);
    restoreState(false);
}

void cDraw::sceneClearColor(const nDraw::Scene& scene, float (&colour)[4]) const
{
    const KxColor& c = scene.getClearColor();
    colour[0] = c.r / 255.0f;
    colour[1] = c.g / 255.0f;
    colour[2] = c.b / 255.0f;
    colour[3] = c.a / 255.0f;
    const nDraw::RenderTargetView* target = mState.snapshot.colour[0];
    const uint32_t format = target ? target->getFormatWord() : 0;
    const bool linearTarget = target && !(format & 0x80000000u);
    if (linearTarget && sRender::mpInstance && sRender::mpInstance->isSRGB()) {
        for (uint32_t i = 0; i < 3; ++i)
            colour[i] = std::pow(colour[i], 2.2f);
    }
    const uint32_t encode = format & kEncodeMask;
    const bool first = encode == kEncodeScaleFirst[0] || encode == kEncodeScaleFirst[1];
    const bool third = encode == kEncodeScaleThird[0] || encode == kEncodeScaleThird[1];
    // Only a package with the tone-map block has values to scale by.
    const sShader2* shaders = sShader2::mpInstance;
    const rShader2::Object* block = shaders ? shaders->getObject(SLOT_HDR_FACTOR) : nullptr;
    const auto* hdr = block && block->getKind() == rShader2::KIND_CBUFFER
                          ? reinterpret_cast<const float*>(getParam(SLOT_HDR_FACTOR).mValue & ~uintptr_t(0xF))
                          : nullptr;
    if (hdr && (first || third)) {
        const float scale = hdr[first ? 0 : 2];
        for (uint32_t i = 0; i < 3; ++i)
            colour[i] *= scale;
    }
}

void cDraw::endScene()
{
    endBranch();
}
