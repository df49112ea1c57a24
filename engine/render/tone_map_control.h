#pragma once
#include "engine/framework/unit.h"

class cDraw;

// The tone-map control unit (scene category 6), registered with the scene
// while it lives; the control that matches a draw writes its tone-map
// constants into it (the post-process filters give it its values).
class uToneMapControl : public cUnit {
    KX_DTI_DECLARE(uToneMapControl)

public:
    uToneMapControl();
    ~uToneMapControl() override;

    void getSceneOrder(uint32_t* outCategory, uint32_t* outOrder) override;
    virtual void setupDraw(cDraw* draw);
};
