#pragma once
#include "engine/framework/unit.h"

// The game's effect unit: the base of the effect models. So far its type,
// which lights limit the effect models by.
class uVyrEffect : public cUnit {
    KX_DTI_DECLARE(uVyrEffect)
};
