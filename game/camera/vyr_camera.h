#pragma once
#include "engine/framework/camera_system.h"

// The game's camera system. So far the engine's cameras and viewports.
class sVyrCamera : public sCamera {
    KX_DTI_DECLARE(sVyrCamera)
};
