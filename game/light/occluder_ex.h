#pragma once
#include "engine/render/occluder_system.h"

// The game's occluder system: the engine's with the area occluders, the
// occluder instance while it lives. So far the engine's.
class sOccluderEx : public sOccluder {
    KX_DTI_DECLARE(sOccluderEx)

public:
    // Gives back what the frame's drawing held; the main system's release.
    virtual void release() {}
};
