#pragma once
#include <cstdint>

#include "engine/math/vector.h"
#include "engine/render/scene_system.h"

class rTextureChangerList;
class uLight;

// The game's scene system: the engine scene with the stage's detail
// textures, the choice of lights that reach a model, the fade and scan
// settings the model draw code reads and the spherical-harmonics packing
// of a model's lighting constants. collectLights runs on the job workers
// that record draws and only reads the scene.
class sVyrScene : public sScene {
    KX_DTI_DECLARE(sVyrScene)

public:
    static constexpr uint32_t kCapacity = 2048;
    // Lights a model takes at most.
    static constexpr uint32_t kMaxModelLights = 5;
    // A light on this move line lights nothing.
    static constexpr uint32_t kExcludedLine = 6;
    static constexpr uint32_t kLightGroupMask = 0x3FF;
    static constexpr uint32_t kFadeConstantCount = 8;
    // Four-value registers of the lighting block.
    static constexpr uint32_t kLightingRegisters = 9;
    static constexpr uint32_t kSHCoefficients = 9;

    // What collectLights needs of a model: its light group (0-9).
    struct ModelInfo {
        uint32_t mLightGroup = 0;
    };

    sVyrScene();
    ~sVyrScene() override;
    void registerProperties(KxPropertyList* list) override;

    // The detail texture of a texture name: with the texture-detail
    // setting 0 the stage's detail list's value (0 without one); otherwise
    // 0 for a name holding a fragment of the no-detail list, else the
    // setting.
    uint32_t getDetailTexture(const char* name);
    // Whether a name holds a fragment of the no-detail list.
    static bool hasNoDetail(const char* name);
    void setDetailList(const rTextureChangerList* list) { mpDetailList = list; }

    // Up to limit (at most 5, and mPrimModelLtNum for an effect unit)
    // lights for a model into out: the light linker's first, then the
    // global lights in list order, then the local lights touching sphere,
    // by priority (higher first, equal ones in list order; the lowest
    // falls off a full list). Answers the count.
    uint32_t collectLights(uLight** out, const ModelInfo& model, uint32_t viewMask, uint32_t limit,
                           const KxVector4& sphere, const cUnit* unit) const;
    // Whether a light may light a model of group in the views of viewMask.
    static bool lightReaches(const uLight* light, uint32_t viewMask, uint32_t group);

    // The eight fade values of a view (0 or 1): start, 1 / (end - start),
    // the mask in scan mode (else 0), the power, the colour.
    void getFadeConstants(uint32_t view, float (&out)[kFadeConstantCount]) const;

    // The lighting block from the projector's colour and parameters, the
    // two ambient intensities, the renderer's global value and the summed
    // coefficients (nine per colour channel, red then green then blue).
    struct LightingInput {
        KxVector3 mProjectorColor;
        float mProjectorParam[2] = {1.0f, 1.0f};
        float mAmbient[2] = {};
        float mGlobal = 0.0f;
        float mSH[3][kSHCoefficients] = {};
    };
    static void packLighting(const LightingInput& input, KxVector4 (&out)[kLightingRegisters]);

    uint32_t mPrimModelLtNum = 4;
    bool mbScanMode[2] = {false, false};
    float mFadeStart[2] = {0.0f, 0.0f};
    float mFadeEnd[2] = {10000.0f, 10000.0f};
    float mFadeMask = 1.0f;
    float mFadePow = 0.0f;
    float mFadeFrame = 6.0f;
    KxVector4 mFadeColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool mForceSHLighting = false;

private:
    const rTextureChangerList* mpDetailList = nullptr;
};
