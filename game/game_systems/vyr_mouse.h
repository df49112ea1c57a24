#pragma once
#include "engine/framework/mouse.h"

// The game's mouse system. So far the engine's.
class sVyrMouse : public sMouse {
    KX_DTI_DECLARE(sVyrMouse)
};
