#include "engine/render/material_constant.h"

KX_DTI_DEFINE(nDraw::MaterialConstant, nDraw::Material, 0, 0)

namespace nDraw {

MaterialConstant::~MaterialConstant() = default;

} // namespace nDraw
