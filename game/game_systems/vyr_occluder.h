#pragma once
#include "engine/render/occluder_system.h"

// The game's occluder system: the engine's, under the game's own type.
class sVyrOccluder : public sOccluder {
    KX_DTI_DECLARE(sVyrOccluder)
};
