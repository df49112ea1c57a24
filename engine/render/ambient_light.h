#pragma once
#include "engine/render/light.h"

// The scene's ambient light (scene category 3): its colour, two
// intensities and environment cube go into the ambient lighting of the
// draws that share one of its group bits. It takes no light pass and adds
// nothing to the spherical-harmonics sum. Each starts with the scene's
// default cube resource until another is set.
class uAmbientLight : public uLight {
    KX_DTI_DECLARE(uAmbientLight)

public:
    uAmbientLight();
    ~uAmbientLight() override;

    void registerProperties(KxPropertyList* list) override;
    // The ambient light writes no records.
    void lateUpdate() override;
    void getSceneOrder(uint32_t* outCategory, uint32_t* outOrder) override;
    // True, leaving the output as it was.
    bool addToSphericalHarmonics(cDraw* draw, const KxVector4& sample, float* out) override;

    rTexture* getEnvCubeTexture() const { return mpEnvCubeTexture; }
    // Holds a reference on the new cube, gives back the old one's.
    void setEnvCubeTexture(rTexture* texture);
    KxObject* getEnvCubeTextureObject() const;
    void setEnvCubeTextureObject(KxObject* object);

    float mLightMapAtten = 1.0f;
    float mEnvMapAtten = 0.75f;

private:
    rTexture* mpEnvCubeTexture = nullptr;
};
