#pragma once
#include "engine/render/light.h"

// Ambient light from two hemispheres: "mColor" from along "mDir",
// "mRevColor" from against it. Only in the spherical-harmonics sum.
class uHemiSphereLight : public uLight {
    KX_DTI_DECLARE(uHemiSphereLight)

public:
    uHemiSphereLight();

    void registerProperties(KxPropertyList* list) override;
    bool addToSphericalHarmonics(cDraw* draw, const KxVector4& sample, float* out) override;

    KxVector3 mRevColor{};
    KxVector3 mDir{0.0f, 1.0f, 0.0f};
};
