#pragma once
#include "engine/framework/system.h"

// The game's model system: the base of the systems that keep placed models
// by layout id (enemies, set models, items, shells and cartridges). So far
// a least form.
class sVyrModel : public cSystem {
    KX_DTI_DECLARE(sVyrModel)
};
