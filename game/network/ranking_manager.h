#pragma once

#include "engine/framework/system.h"

// The leaderboards of the game. So far a least form: the main system's
// resident holder creates and steps it.
class sRankingManager : public cSystem {
    KX_DTI_DECLARE(sRankingManager)

public:
    // Readies it once it is created.
    virtual void start();
    // Its shutdown before the holder deletes it.
    virtual void shutdown();
};
