#include "engine/render/material.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/render/animation.h"
#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "engine/render/shader2_resource.h"
#include "engine/render/shader_system.h"
#include "engine/render/texture.h"

KX_DTI_DEFINE(nDraw::Material, KxObject, 0, 0)

namespace nDraw {

Material::~Material()
{
    if (mpAnimation)
        mpAnimation->release();
}

void Material::setSettings(uint32_t word1, uint32_t word2, uint32_t word3)
{
    mSettings[0] = word1;
    mSettings[1] = word2;
    mSettings[2] = word3;
}

void Material::setBlendState(uint32_t code, const float (&factor)[4])
{
    mBlend = code;
    std::copy(std::begin(factor), std::end(factor), mBlendFactor);
}

void Material::setDepthStencilState(uint32_t code, uint32_t stencilRef)
{
    mDepthStencil = code;
    mSettings[0] = (mSettings[0] & ~kStencilMask) | (stencilRef & kStencilMask);
}

void Material::setParameterTable(std::vector<Parameter> parameters, std::span<const uint8_t> data, bool firstTime)
{
    // A block may be shorter in the file than the shader reads it: the
    // copy reaches at least every bound block's described size (zeros).
    const sShader2* shaders = sShader2::mpInstance;
    size_t size = data.size();
    for (const Parameter& p : parameters) {
        const rShader2::Object* o = shaders ? shaders->getObject(p.getSlot()) : nullptr;
        if (p.getKind() == kConstantBlock && p.mValue != 0 && p.mValue < data.size() && o &&
            o->getKind() == rShader2::KIND_CBUFFER)
            size = std::max<size_t>(size, p.mValue + std::max<size_t>(o->mSizeWords, o->mData.size()) * sizeof(float));
    }
    mData.assign((size + sizeof(DataRow) - 1) / sizeof(DataRow), DataRow{});
    if (!data.empty())
        std::memcpy(mData.data(), data.data(), data.size());
    for (Parameter& p : parameters) {
        if (p.getKind() == kConstantBlock)
            p.mValue = p.mValue != 0 && p.mValue < data.size()
                           ? reinterpret_cast<uintptr_t>(reinterpret_cast<uint8_t*>(mData.data()) + p.mValue)
                           : 0;
    }
    mParameters = std::move(parameters);
    mbFirstTime = firstTime;
}

float* Material::findParameter(uint32_t code) const
{
    const uint32_t slot = code & sShader2::kIndexMask;
    for (const Parameter& p : mParameters) {
        if (p.getKind() == kConstantBlock && p.getSlot() == slot)
            return p.mValue ? reinterpret_cast<float*>(p.mValue) : nullptr;
    }
    return nullptr;
}

Material* Material::copy() const
{
    auto* m = static_cast<Material*>(getDTI()->createInstance());
    if (!m)
        return nullptr;
    std::copy(std::begin(mSettings), std::end(mSettings), m->mSettings);
    m->mBlend = mBlend;
    m->mDepthStencil = mDepthStencil;
    m->mRasterizer = mRasterizer;
    // Blocks go back to offsets into this material's data for the copy.
    const auto* base = reinterpret_cast<const uint8_t*>(mData.data());
    std::vector<Parameter> parameters = mParameters;
    for (Parameter& p : parameters) {
        if (p.getKind() == kConstantBlock && p.mValue)
            p.mValue = reinterpret_cast<const uint8_t*>(p.mValue) - base;
    }
    m->setParameterTable(std::move(parameters), {base, mData.size() * sizeof(DataRow)}, false);
    m->setAnimation(mpAnimation);
    return m;
}

void Material::setAnimation(Animation* animation)
{
    if (animation == mpAnimation)
        return;
    if (animation && !animation->tryAddRef())
        animation = nullptr;
    if (mpAnimation)
        mpAnimation->release();
    mpAnimation = animation;
}

void Material::update(float) {}

uint32_t Material::setupDraw(cDraw*, uint32_t)
{
    return 1;
}

bool Material::setupPart(cDraw*, uint32_t)
{
    return true;
}

void Material::endPart(cDraw*, uint32_t) {}

void Material::setConstantState(cDraw* list, uint32_t mode) const
{
    list->setTechniqueId(mKind);
    list->setVariant(uint8_t(mode));
    for (const Parameter& p : mParameters)
        list->setParam(p.getSlot(), p.mValue, p.mId);
}

void Material::bindTexture(cDraw* list, uint32_t slot, Texture* texture)
{
    const sShader2* shaders = sShader2::mpInstance;
    if (!texture || !shaders) {
        list->setParam(slot, 0, 0);
        return;
    }
    if (sRender* render = sRender::mpInstance)
        texture->setRefFrame(int32_t(render->getFrame() + render->getFramesInFlight()));
    const uint32_t id =
        (shaders->makeObjectCode(slot) & ~sShader2::kIndexMask) | (texture->getIdentifier() & sShader2::kIndexMask);
    list->setParam(slot, reinterpret_cast<uintptr_t>(texture), id);
}

} // namespace nDraw
