#include "engine/effect/simple_effect.h"

KX_DTI_DEFINE(uSimpleEffect, uCoord, 0, 0)

uSimpleEffect::uSimpleEffect() = default;

uSimpleEffect::~uSimpleEffect() = default;
