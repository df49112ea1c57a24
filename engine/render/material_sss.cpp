#include "engine/render/material_sss.h"

#include <algorithm>
#include <cstring>

#include "engine/core/property/property_list.h"
#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "platform/gfx/device.h"

KX_DTI_DEFINE(nDraw::MaterialSSS, nDraw::Material, 0, 0)

namespace nDraw {

namespace {

// Layer (pass-mask) bits: the normal layers, and the layers that add the
// light-mask part.
constexpr uint32_t kLayerNormal = 0x001, kLayerLightMask = 0x104;
// Settings word 1 bit 25, cleared at construction.
constexpr uint32_t kDepthMapSkip = 1u << 25;
// Package slots and options, by index.
constexpr uint32_t kChainSlots[MaterialSSS::kMaxBlur] = {0x38F, 0x390, 0x391, 0x392, 0x393, 0x394};
constexpr uint32_t kLightMaskSlot = 0x367;
constexpr uint32_t kBlurSwitch = 0x407;
constexpr uint32_t kBlurSource = 0x327;
constexpr uint32_t kBlurDistance = 0x33D;
// Blur options: the irradiance in place (two passes), then each further
// chain entry (two passes).
constexpr uint32_t kFirstBlur[2] = {0x739, 0x73A};
constexpr uint32_t kChainBlur[2] = {0x73B, 0x73C};
// The blur quad's vertex shader, in switch word 0.
constexpr uint32_t kQuadShader = 0xABEE5001;
// Sort priorities of the parts' branches in scene pass 0.
constexpr uint32_t kLightMaskPriority = 20, kDistancePriority = 30, kIrradiancePriority = 40;

int32_t truncated(float v)
{
    if (!(v > -2147483648.0f))
        return v == v ? INT32_MIN : 0;
    return v < 2147483648.0f ? int32_t(v) : INT32_MAX;
}

} // namespace

MaterialSSS::MaterialSSS() : Material(kKind)
{
    setSettings(getSettings(1) & ~kDepthMapSkip, getSettings(2), getSettings(3));
}

MaterialSSS::~MaterialSSS()
{
    releaseTextures();
}

void MaterialSSS::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    Material::registerProperties(list);
    list->addProperty(
        P::member<P::TYPE_CLASSREF>(this, "mpDiffuseTexture", mpDiffuseTexture, KX_PROP_READONLY | KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpDistortionTexture", mpDistortionTexture,
                                                  KX_PROP_READONLY | KX_PROP_TRANSIENT));
    list->addProperty(P::member<P::TYPE_CLASSREF>(this, "mpLightMaskTexture", mpLightMaskTexture,
                                                  KX_PROP_READONLY | KX_PROP_TRANSIENT));
}

void MaterialSSS::update(float dt)
{
    Material::update(dt);
    const float* settings = findParameter(kSettingsParameter);
    if (!settings)
        return;
    const int32_t size = truncated(settings[kSizeElement]);
    // The chain and the weight rows hold six entries.
    const int32_t blur = std::clamp(truncated(settings[kBlurElement]), 0, int32_t(kMaxBlur));
    if (size != mTextureSize) {
        mTextureSize = size;
        releaseTextures();
        createTextures();
    }
    if (blur != mBlurNum) {
        mBlurNum = blur;
        releaseTextures();
        createTextures();
    }
}

void MaterialSSS::createTextures()
{
    // A size the device cannot make leaves the material without textures
    // (it then draws nothing) rather than end the program.
    const sRender* render = sRender::mpInstance;
    if (mTextureSize <= 0 || !render || !render->getDevice() ||
        uint32_t(mTextureSize) > render->getDevice()->getCaps().maxTextureWidth)
        return;
    const uint32_t size = uint32_t(mTextureSize);
    const char* owner = getDTI()->getName();
    mpLightMaskTexture = new Texture(size, size, 1, 1, kTargetFormat, USAGE_RENDER_TARGET, 0, nullptr, 0, nullptr, 0);
    mpDistortionTexture =
        Texture::createShared(owner, "Distortion texture", size, size, 1, 1, kTargetFormat, USAGE_RENDER_TARGET, 0, 0);
    mpTempTexture = Texture::createShared(owner, "Temp texture", size, size, 1, 1, kTargetFormat, USAGE_RENDER_TARGET,
                                          kChainFlags, 0);
    for (int32_t i = 0; i < mBlurNum; ++i)
        mpDiffuseTexture[i] =
            new Texture(size, size, 1, 1, kTargetFormat, USAGE_RENDER_TARGET, kChainFlags, nullptr, 0, nullptr, 0);
}

void MaterialSSS::releaseTextures()
{
    for (Texture** t : {&mpLightMaskTexture, &mpDistortionTexture, &mpTempTexture}) {
        if (*t)
            (*t)->release();
        *t = nullptr;
    }
    for (Texture*& t : mpDiffuseTexture) {
        if (t)
            t->release();
        t = nullptr;
    }
}

uint32_t MaterialSSS::setupDraw(cDraw* list, uint32_t pass)
{
    const uint32_t n = Material::setupDraw(list, pass);
    if (mBlurNum == 0 || !mpLightMaskTexture)
        return 0;
    for (uint32_t i = 0; i < kMaxBlur; ++i)
        bindTexture(list, kChainSlots[i], mpDiffuseTexture[i]);
    const uint32_t layers = list->getLayerMask();
    if (layers & kLayerNormal)
        writeKernel(list);
    if (n == 0)
        return 0;
    return n + ((layers & kLayerLightMask) ? 1 : 0) + ((layers & kLayerNormal) ? 2 : 0);
}

void MaterialSSS::writeKernel(cDraw* list) const
{
    constexpr uint32_t kFloats = kMaxBlur * kKernelRowFloats;
    float* block = list->newConstantBlock(kKernelBlock, kFloats);
    if (!block)
        return;
    float rows[kMaxBlur][3];
    for (uint32_t r = 0; r < kMaxBlur; ++r)
        std::copy_n(block + kKernelRowFloats * r, 3, rows[r]);
    const uint32_t last = uint32_t(mBlurNum) - 1;
    for (uint32_t c = 0; c < 3; ++c) {
        float sum = 0.0f, tail = 0.0f;
        for (uint32_t r = 0; r < kMaxBlur; ++r) {
            sum += rows[r][c];
            if (r >= last)
                tail += rows[r][c];
        }
        for (uint32_t r = 0; r < kMaxBlur; ++r) {
            const float w = r < last ? rows[r][c] : r == last ? tail : 0.0f;
            block[kKernelRowFloats * r + c] = sum != 0.0f ? w / sum : 0.0f;
        }
    }
    list->setParam(kKernelBlock, reinterpret_cast<uintptr_t>(block), list->getParam(kKernelBlock).mId);
}

void MaterialSSS::bindTarget(cDraw* list, Texture* target)
{
    list->setRenderTarget(target ? target->getRenderTargetView(0) : nullptr, nullptr, 0);
    if (target)
        list->setViewport({0, 0, int32_t(target->getWidth()), int32_t(target->getHeight())});
}

void MaterialSSS::clearTarget(cDraw* list, float alpha)
{
    const float colour[4] = {0.0f, 0.0f, 0.0f, alpha};
    list->clear(cDraw::CLEAR_COLOR_MASK, colour, 1.0f, 0);
}

bool MaterialSSS::setupPart(cDraw* list, uint32_t part)
{
    const uint32_t layers = list->getLayerMask();
    if (!(layers & kLayerNormal)) {
        list->setScenePass(0);
        list->setPriority(kLightMaskPriority);
        if (!list->beginBranch(layers, "SSSLightMask"))
            return false;
        list->setScenePass(12);
        bindTarget(list, mpLightMaskTexture);
        return true;
    }
    // A branch that cannot open (the stack is full) skips the part, so
    // endPart never closes another one.
    if (part == 1) {
        list->setScenePass(0);
        list->setPriority(0);
        if (!list->beginBranch(layers, "SSSLightMaskClear"))
            return false;
        list->setScenePass(1);
        bindTarget(list, mpLightMaskTexture);
        clearTarget(list, 0.0f);
        list->endBranch();
        list->setScenePass(0);
        list->setPriority(kDistancePriority);
        if (!list->beginBranch(layers, "SSSDist"))
            return false;
        list->setScenePass(1);
        setConstantState(list, 2);
        bindTarget(list, mpDistortionTexture);
        clearTarget(list, 0.0f);
    } else if (part == 2) {
        list->setScenePass(0);
        list->setPriority(kIrradiancePriority);
        if (!list->beginBranch(layers, "SSSIrradiance"))
            return false;
        list->setScenePass(1);
        if (list->getParam(kLightMaskSlot).mValue)
            bindTexture(list, kLightMaskSlot, mpLightMaskTexture);
        setConstantState(list, 1);
        bindTarget(list, mpDiffuseTexture[0]);
        clearTarget(list, 1.0f);
    }
    return true;
}

void MaterialSSS::endPart(cDraw* list, uint32_t part)
{
    const bool normal = list->getLayerMask() & kLayerNormal;
    if (normal && part > 2)
        return;
    list->setScenePass(normal ? 22 : 24);
    if (normal && part == 2) {
        blur(list, mpDiffuseTexture[0], mpDiffuseTexture[0], kFirstBlur[0], kFirstBlur[1]);
        bindTexture(list, kBlurDistance, mpDistortionTexture);
        for (int32_t i = 1; i < mBlurNum; ++i)
            blur(list, mpDiffuseTexture[i - 1], mpDiffuseTexture[i], kChainBlur[0], kChainBlur[1]);
    }
    list->endBranch();
}

void MaterialSSS::blur(cDraw* list, Texture* source, Texture* destination, uint32_t firstPass,
                       uint32_t secondPass) const
{
    if (!source || !destination || !mpTempTexture)
        return;
    list->setViewport({0, 0, int32_t(destination->getWidth()), int32_t(destination->getHeight())});
    list->setSamplerWord(0, kQuadShader);
    list->setRuleSlot(kBlurSwitch, firstPass);
    bindTexture(list, kBlurSource, source);
    list->setRenderTarget(mpTempTexture->getRenderTargetView(0), nullptr, 0);
    drawQuad(list);
    // The second pass reads the intermediate.
    list->setRuleSlot(kBlurSwitch, secondPass);
    bindTexture(list, kBlurSource, mpTempTexture);
    list->setRenderTarget(destination->getRenderTargetView(0), nullptr, 0);
    drawQuad(list);
}

void MaterialSSS::drawQuad(cDraw* list)
{
    // Four 16-byte positions covering the target, as a strip.
    static constexpr float kQuad[4][4] = {{-1, 1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1}, {1, -1, 0, 1}};
    list->setTechnique();
    if (void* vertices = list->allocVertexData(4, sizeof(kQuad[0])))
        std::memcpy(vertices, kQuad, sizeof(kQuad));
}

} // namespace nDraw
