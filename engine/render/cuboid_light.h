#pragma once
#include "engine/render/light.h"

// A local light filling a box in front of "mPos" along "mDir": rising
// from "mIncreaseStart" to "mIncreaseEnd", falling from "mDecreaseStart"
// to "mDecreaseEnd", with a soft rim ("mSpread") and an orthographic
// projection texture.
class uCuboidLight : public uLight {
    KX_DTI_DECLARE(uCuboidLight)

public:
    uCuboidLight();

    void registerProperties(KxPropertyList* list) override;
    void lateUpdate() override;
    void shiftOrigin(const KxVector3& offset, uint32_t origin) override;

    KxVector3 mPos{};
    KxVector3 mDir{0.0f, 0.0f, 1.0f};
    KxVector3 mUpDir{0.0f, 1.0f, 0.0f};
    float mWidth = 1000.0f;
    float mHeight = 1000.0f;
    float mIncreaseStart = 50.0f;
    float mIncreaseEnd = 100.0f;
    float mDecreaseStart = 2000.0f;
    float mDecreaseEnd = 3000.0f;
    float mSpread = 0.2f;
    float mProjectionWrap = 1.0f;
};
