#include "engine/render/material_null.h"

KX_DTI_DEFINE(nDraw::MaterialNull, nDraw::Material, 0, 0)

namespace nDraw {

MaterialNull::~MaterialNull() = default;

} // namespace nDraw
