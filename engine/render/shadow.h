#pragma once
#include <cstdint>

#include "engine/framework/unit.h"
#include "engine/math/primitives.h"

class cDraw;

// The base of the shadow units (scene category 4), registered with the
// scene while they live. The scene picks up to two shadows per group for a
// draw and binds them to its four shadow slots; the shadow kinds say how
// they cover a draw and what a bound slot holds.
class uShadow : public cUnit {
    KX_DTI_DECLARE(uShadow)

public:
    static constexpr uint32_t kSlotCount = 4;

    uShadow();
    ~uShadow() override;

    void getSceneOrder(uint32_t* outCategory, uint32_t* outOrder) override;
    // Whether the shadow reaches a draw's bounding sphere.
    virtual bool isCovering(const KxSphere& bounds);
    // Binds the shadow to shadow slot 0-3 of the draw.
    virtual void bindSlot(cDraw* draw, uint32_t slot);
    // Binds the shadow as the one of its group.
    virtual void bindGroup(cDraw* draw);
    // Resets shadow slot 0-3 of the draw to its defaults.
    static void clearSlot(cDraw* draw, uint32_t slot);
    // Prepares the shadow's view for viewport view (0-7) before that
    // viewport's scene is recorded; the kinds fetch their maps here.
    virtual void setupView(uint32_t view);

    // Shadow group 0 or 1.
    uint32_t mGroupNo = 0;
    // A dedicated shadow serves only its object, never the scene's draws.
    bool mDedicated = false;
    cUnit* mpDedicatedObject = nullptr;
    // Smaller first.
    uint32_t mOrder = 0;
};
