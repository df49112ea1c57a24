#pragma once

#include "engine/framework/system.h"

// The player's presence text on the platform. So far a least form: the main system's
// resident holder creates and steps it.
class sGamePresence : public cSystem {
    KX_DTI_DECLARE(sGamePresence)
};
