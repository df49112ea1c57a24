#pragma once
#include "engine/render/scene_system.h"

// The game's scene system. So far the engine's.
class sVyrScene : public sScene {
    KX_DTI_DECLARE(sVyrScene)
};
