#pragma once

#include "engine/framework/system.h"

// Requests to the game's web service. So far a least form: the main system's
// resident holder creates and steps it.
class sRESTServerAccess : public cSystem {
    KX_DTI_DECLARE(sRESTServerAccess)
};
