#pragma once

#include "engine/framework/system.h"

// Pictures fetched from the game's web service. So far a least form: the main system's
// resident holder creates and steps it.
class sLumoTextureManager : public cSystem {
    KX_DTI_DECLARE(sLumoTextureManager)

public:
    // Its start-up after creation.
    virtual void startup();
};
