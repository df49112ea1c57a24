#pragma once
#include <cstdint>

#include "engine/framework/unit.h"

class cDraw;

// The base of the fog units (scene category 5), registered with the scene
// while they live. The scene lets the last fog that matches a draw set the
// draw up; the kinds write their fog constants, the base writes nothing.
class uFog : public cUnit {
    KX_DTI_DECLARE(uFog)

public:
    // Fog-material mask bit: applies to materials that take fog.
    static constexpr uint32_t kMaterialFog = 0x1;

    uFog();
    ~uFog() override;

    void getSceneOrder(uint32_t* outCategory, uint32_t* outOrder) override;
    virtual void setupDraw(cDraw* draw);

    uint32_t mFogMaterialMask = kMaterialFog;
};
