#pragma once
#include "engine/render/light.h"

// A directional light: parallel light along "mDir", optionally turned
// with the current camera's view.
class uInfiniteLight : public uLight {
    KX_DTI_DECLARE(uInfiniteLight)

public:
    uInfiniteLight();

    void registerProperties(KxPropertyList* list) override;
    void lateUpdate() override;
    bool addToSphericalHarmonics(cDraw* draw, const KxVector4& sample, float* out) override;

    // The direction the light used this frame.
    const KxVector3& getWorldDir() const { return mWorldDir; }

    KxVector3 mDir{0.0f, 0.0f, 1.0f};

private:
    KxVector3 mWorldDir{0.0f, 0.0f, 1.0f};
};
