#pragma once
#include "engine/render/light.h"

// Ambient light from behind the viewer: a directional light along the
// draw's view axis, only in the spherical-harmonics sum.
class uBackLight : public uLight {
    KX_DTI_DECLARE(uBackLight)

public:
    uBackLight();

    bool addToSphericalHarmonics(cDraw* draw, const KxVector4& sample, float* out) override;
};
