#include "engine/effect/effect_unit.h"

KX_DTI_DEFINE(uEffect, uCoord, 0, 0)

uEffect::uEffect() = default;

uEffect::~uEffect() = default;
