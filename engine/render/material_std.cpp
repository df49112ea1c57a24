#include "engine/render/material_std.h"

#include <iterator>

#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "engine/render/scene.h"
#include "engine/render/scene_system.h"

KX_DTI_DEFINE(nDraw::MaterialStd, nDraw::Material, 0, 0)
KX_DTI_DEFINE(nDraw::MaterialStdEst, nDraw::MaterialStd, 0, 0)
KX_DTI_DEFINE(nDraw::MaterialStdPN, nDraw::MaterialStd, 0, 0)
KX_DTI_DEFINE(nDraw::MaterialStdDM, nDraw::MaterialStd, 0, 0)
KX_DTI_DEFINE(nDraw::MaterialHud, nDraw::MaterialStd, 0, 0)

namespace nDraw {

namespace {

// Layer (pass-mask) bits: the normal layers, environment cubes, and the
// lists that draw a material set up by the scene alone.
constexpr uint32_t kLayerNormal = 0x01, kLayerEnvCube = 0x10, kLayerSceneOnly = 0x4000;
// The render system's scene attribute bit for the alternative shading.
constexpr uint32_t kAltShadingAttribute = 1u << 21;

// Package slots and options, by index.
constexpr uint32_t kShadingSwitch = 0x54F; // its default or option 0x550 allow the set-up part
constexpr uint32_t kShadingOption = 0x550;
constexpr uint32_t kTransparentSwitch = 0x553; // options 0x554-0x556 by the set-up's variant
constexpr uint32_t kTransparentOptions[3] = {0x554, 0x555, 0x556};
constexpr uint32_t kOffsetBlock = 0x20C;
constexpr uint32_t kTransparentTarget = 0x35B;
constexpr uint32_t kAccumulationTarget = 0x358;
constexpr uint32_t kSecondAccumulationTarget = 0x359;
constexpr uint32_t kLightingSwitch = 0x551; // options 0x557-0x559 by the set-up's mode, 0x577 in pass 11
constexpr uint32_t kLightingOptions[3] = {0x557, 0x558, 0x559};
constexpr uint32_t kPass11Lighting = 0x577;
constexpr uint32_t kPass11Switch = 0x5D7;
constexpr uint32_t kPass11Option = 0x89A;
constexpr uint32_t kPass11Defaults[8] = {0x581, 0x56F, 0x565, 0x5BC, 0x58E, 0x5B6, 0x5C0, 0x5CB};
constexpr uint32_t kShadingSlot = 0x6ED;
constexpr uint32_t kShadingTransparent = 0x6EF;
constexpr uint32_t kShadingAlternative = 0x6EE;

// The set-up's pass targets the set-up part reads.
Texture* targetOf(const Scene* scene, uint32_t pass, uint32_t index)
{
    return scene->getPass(pass).targets[index];
}

uint32_t scenePassOf(const cDraw* list)
{
    return list->getStateWord() & 0x1F;
}

} // namespace

MaterialStd::~MaterialStd() = default;
MaterialStdEst::~MaterialStdEst() = default;
MaterialStdPN::~MaterialStdPN() = default;
MaterialStdDM::~MaterialStdDM() = default;
MaterialHud::~MaterialHud() = default;

uint32_t MaterialStd::getOffsetRow() const
{
    const uint32_t row = (getSettings(1) >> kOffsetRowShift) & 3;
    return row < std::size(kOffsetTable) ? row : uint32_t(std::size(kOffsetTable) - 1);
}

bool MaterialStd::hasPass11Part(const cDraw* list) const
{
    const uint32_t pass = scenePassOf(list);
    const sRender* render = sRender::mpInstance;
    const Scene* scene = list->getScene();
    return (getSettings(3) & kPass11Part) && (pass == 12 || pass == 13) && render && render->isTangentRendering() &&
           scene && (scene->getAttributes() & Scene::ATTR_TANGENT);
}

uint32_t MaterialStd::setupDraw(cDraw* list, uint32_t pass)
{
    uint32_t n = Material::setupDraw(list, pass);
    const uint32_t scenePass = scenePassOf(list);
    if (n != 0) {
        n = addSetupPart(list, n);
        return hasPass11Part(list) ? n + 1 : n;
    }
    if ((list->getLayerMask() & kLayerSceneOnly) && (scenePass == 12 || scenePass == 13)) {
        if (sScene::mpInstance)
            sScene::mpInstance->applyScene(list, 0);
        setConstantState(list, 3);
        return 1;
    }
    return 0;
}

uint32_t MaterialStd::addSetupPart(cDraw* list, uint32_t n) const
{
    const sRender* render = sRender::mpInstance;
    const Scene* scene = list->getScene();
    if ((render && render->isMaterialSetupPartOff()) || !scene ||
        !(scene->getAttributes() & Scene::ATTR_LIGHT_PREPASS) ||
        !(list->getLayerMask() & (kLayerNormal | kLayerEnvCube)))
        return n;
    const uint32_t shading = list->getParam(kShadingSwitch).mId & sShader2::kIndexMask;
    if (shading != kShadingSwitch && shading != kShadingOption)
        return n;
    const uint32_t pass = scenePassOf(list);
    const bool transparent =
        pass == 17 && (scene->getAttributes() & Scene::ATTR_TRANSPARENT) && (getSettings(2) & kTransparentSetup);
    if (pass != 12 && pass != 13 && pass != 15 && !transparent)
        return n;
    if (transparent) {
        const int32_t variant = scene->getTransparentMode();
        list->setRuleSlot(kTransparentSwitch, kTransparentOptions[variant == 0 ? 0 : variant == 1 ? 1 : 2]);
        if (float* block = list->newConstantBlock(kOffsetBlock, 4)) {
            std::copy(std::begin(kOffsetTable[getOffsetRow()]), std::end(kOffsetTable[getOffsetRow()]), block);
            list->setParam(kOffsetBlock, reinterpret_cast<uintptr_t>(block), list->getParam(kOffsetBlock).mId);
        }
        bindTexture(list, kTransparentTarget, targetOf(scene, 8, 1));
        bindTexture(list, kAccumulationTarget, targetOf(scene, 9, 0));
    } else {
        list->setRuleSlot(kTransparentSwitch, kTransparentSwitch);
        bindTexture(list, kAccumulationTarget, targetOf(scene, 7, 0));
    }
    const int32_t mode = scene->getLightAccumulationLayout();
    if (mode >= 0 && mode <= 2)
        list->setRuleSlot(kLightingSwitch, kLightingOptions[mode]);
    if (mode == 2)
        bindTexture(list, kSecondAccumulationTarget, targetOf(scene, transparent ? 9 : 7, 1));
    return n + 1;
}

bool MaterialStd::setupPart(cDraw* list, uint32_t part)
{
    if (part == 1 && hasPass11Part(list)) {
        list->setScenePass(11);
        setConstantState(list, 0);
        for (uint32_t slot : kPass11Defaults)
            list->setRuleSlot(slot, slot);
        list->setRuleSlot(kLightingSwitch, kPass11Lighting);
        list->setRuleSlot(kPass11Switch, kPass11Option);
        list->bindStockStream(cDraw::STREAM_PASS11, 0);
        return true;
    }
    return setupScenePart(list);
}

bool MaterialStd::setupScenePart(cDraw* list) const
{
    list->setRuleSlot(kLightingSwitch, kLightingSwitch);
    if (list->getListFlags() & cDraw::LIST_NO_EXTRA_PART)
        return false;
    const uint32_t pass = scenePassOf(list);
    if (pass == 15) {
        list->setScenePass(5);
        setConstantState(list, 1);
        list->bindStockStream(cDraw::STREAM_MAIN, 0);
        list->setRuleSlot(kShadingSlot, kShadingTransparent);
        return true;
    }
    if (pass == 17) {
        list->setScenePass(8);
        list->setListFlag(cDraw::LIST_REVERSE_PART, true);
        setConstantState(list, 2);
        const Scene* scene = list->getScene();
        if (scene && scene->getTransparentMode() == 0)
            list->bindStockStream(cDraw::STREAM_SECOND, uint8_t(((getSettings(1) >> kOffsetRowShift) & 3) + 2));
        else
            list->bindStockStream(cDraw::STREAM_FIRST, 0);
        list->bindStockStream(cDraw::STREAM_FIXED, 0);
    } else {
        list->setScenePass(4);
        setConstantState(list, 1);
    }
    const sRender* render = sRender::mpInstance;
    const bool alternative =
        (getSettings(3) & kAltShading) && render && (render->getSceneAttribute() & kAltShadingAttribute);
    list->setRuleSlot(kShadingSlot, alternative ? kShadingAlternative : kShadingSlot);
    return true;
}

void MaterialStd::endPart(cDraw* list, uint32_t)
{
    if (scenePassOf(list) == 11)
        list->setRuleSlot(kPass11Switch, kPass11Switch);
}

} // namespace nDraw
