#include "engine/render/material.h"

KX_DTI_DEFINE(nDraw::Material, KxObject, 0, 0)

namespace nDraw {

Material::~Material() = default;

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
