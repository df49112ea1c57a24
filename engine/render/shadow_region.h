#pragma once
#include <cstdint>

#include "engine/framework/unit.h"
#include "engine/math/primitives.h"

// The base of the shadow regions (scene category 2), registered with the
// scene while they live: volumes that darken the ambient lighting of the
// draws inside them.
class uShadowRegion : public cUnit {
    KX_DTI_DECLARE(uShadowRegion)

public:
    uShadowRegion();
    ~uShadowRegion() override;

    void getSceneOrder(uint32_t* outCategory, uint32_t* outOrder) override;
    // How much of the region's shadow a sample sphere takes, 0-1.
    virtual float getFactor(const KxSphere& sample);

    KxAABB mBounds{};
    // 0, or another kind: the two kinds fill separate factors.
    uint8_t mType = 0;
};
