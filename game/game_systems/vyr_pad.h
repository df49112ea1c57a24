#pragma once
#include "engine/framework/pad.h"

// The game's pad system. So far the engine's four pad slots.
class sVyrPad : public sPad {
    KX_DTI_DECLARE(sVyrPad)
};
