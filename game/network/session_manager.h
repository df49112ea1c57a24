#pragma once

#include "engine/framework/system.h"

// The game's sessions: creating, finding and leaving them. So far a least form: the main system's
// resident holder creates and steps it.
class sSessionManager : public cSystem {
    KX_DTI_DECLARE(sSessionManager)

public:
    sSessionManager();
    ~sSessionManager() override;

    // Readies it once it is created.
    virtual void start();
    // Its shutdown before the holder deletes it.
    virtual void shutdown();
    // Set while a session operation runs; a pause does not end then.
    bool mBusy = false;

    static sSessionManager* mpInstance;
};
