// The draw list's scene recording: a view's branch with what its scene
// passes need beside the units' draws.
#include <cmath>
#include <cstring>

#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "engine/render/scene.h"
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
constexpr uint32_t kSlotLightingModelFlagged = 1025;
constexpr uint32_t kSceneFlagLightingModel = 0x400;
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
    setRuleSlot(kSlotLightingModel,
                (attributes & kSceneFlagLightingModel) ? kSlotLightingModelFlagged : kSlotLightingModel);
    const bool srgb = render && render->isSRGB();
    for (const auto& pair : kSlotsGamma)
        setRuleSlot(pair[0], srgb ? pair[1] : pair[0]);
    const bool mode3 = scene.getLightingMode() == kSceneMode3;
    for (const auto& pair : kSlotsMode3)
        setRuleSlot(pair[0], mode3 ? pair[1] : pair[0]);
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
    clear(CLEAR_COLOR_MASK, clearColor, 1.0f, 0);
    if (deferred) {
        pass(18);
        if (scene.mpBlendTarget || scene.mpHDRTarget)
            copyTextureRect(getViewport(), getViewport().left, getViewport().top, scene.getPass(18).result, 0, 0);
        pass(19);
        clear(kAll, kBlack, 1.0f, 0);
    } else {
        pass(19);
        setPriority(kPriorityHighest);
        copyTextureRect(getViewport(), getViewport().left, getViewport().top, scene.getPass(19).result, 0, 0);
    }
    pass(20);
    setViewport(viewport);
    const nDraw::Texture* main = scene.mpRTMainTarget;
    const Rect whole{0, 0, main ? int32_t(main->getWidth()) : 0, main ? int32_t(main->getHeight()) : 0};
    if (!(scene.getAttributes() & kSceneFlagWholeFinal) || viewport == whole) {
        pass(23);
        setPriority(kPriorityHighest);
        copyTextureRect(viewport, viewport.left, viewport.top, scene.getPass(23).result, 0, 0);
    }
}

void cDraw::sceneClearColor(const nDraw::Scene& scene, float (&colour)[4]) const
{
    const KxColor& c = scene.getClearColor();
    colour[0] = c.r / 255.0f;
    colour[1] = c.g / 255.0f;
    colour[2] = c.b / 255.0f;
    colour[3] = c.a / 255.0f;
    const nDraw::RenderTargetView* target = mState.snapshot.colour[0];
    const bool linearTarget = target && !(target->getFormatWord() & 0x80000000u);
    if (linearTarget && sRender::mpInstance && sRender::mpInstance->isSRGB()) {
        for (uint32_t i = 0; i < 3; ++i)
            colour[i] = std::pow(colour[i], 2.2f);
    }
}

void cDraw::endScene()
{
    endBranch();
}
