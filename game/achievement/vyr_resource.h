#pragma once
#include "engine/framework/resource_system.h"

// The game's resource system. So far the engine's.
class sVyrResource : public sResource {
    KX_DTI_DECLARE(sVyrResource)
};
