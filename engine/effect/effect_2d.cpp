#include "engine/effect/effect_2d.h"

KX_DTI_DEFINE(uEffect2D, uCoord, 0, 0)

uEffect2D::uEffect2D() = default;

uEffect2D::~uEffect2D() = default;
