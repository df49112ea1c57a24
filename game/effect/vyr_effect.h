#pragma once
#include "engine/effect/effect_system.h"

// The game's effect system. So far the engine's.
class sVyrEffect : public sEffect {
    KX_DTI_DECLARE(sVyrEffect)

public:
    // Gives back what the frame's drawing held; the main system's release.
    virtual void releaseFrameResources() {}
};
