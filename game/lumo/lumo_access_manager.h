#pragma once

#include "engine/framework/system.h"

// The web-service client of the game. So far a least form: the main system's
// resident holder creates and steps it.
class sLumoAccessManager : public cSystem {
    KX_DTI_DECLARE(sLumoAccessManager)
};
