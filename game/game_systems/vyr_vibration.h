#pragma once
#include "engine/framework/vibration.h"

// The game's vibration system. So far the engine's patterns and handles.
class sVyrVibration : public sVibration {
    KX_DTI_DECLARE(sVyrVibration)
};
