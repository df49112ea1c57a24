#include "engine/render/material.h"

#include <algorithm>
#include <iterator>

KX_DTI_DEFINE(nDraw::Material, KxObject, 0, 0)

namespace nDraw {

Material::~Material() = default;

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

void Material::setParameterTable(std::vector<Parameter> parameters, uint32_t blockSize, bool firstTime)
{
    mParameters = std::move(parameters);
    mParameterBlockSize = blockSize;
    mbFirstTime = firstTime;
}

uint32_t Material::beginDraw(cDraw*, uint32_t)
{
    return 1;
}

bool Material::setupPart(cDraw*, uint32_t)
{
    return true;
}

void Material::endPart(cDraw*, uint32_t) {}

} // namespace nDraw
