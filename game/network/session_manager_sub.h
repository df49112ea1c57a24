#pragma once
#include <cstdint>

#include "engine/framework/system.h"

// The session keeping beside the session manager: keep-alive and busy state. So far a least form: the main system's
// resident holder creates and steps it.
class sSessionManagerSub : public cSystem {
    KX_DTI_DECLARE(sSessionManagerSub)

public:
    sSessionManagerSub();
    ~sSessionManagerSub() override;

    // Readies it once it is created.
    virtual void start();
    // Its shutdown before the holder deletes it.
    virtual void shutdown();
    // Non-zero while a session step runs: no pause can be asked for.
    int32_t mBusy = 0;
    // Keep the link alive through a system pause.
    bool mKeepAlive = false;
    bool mKeep = false;

    static sSessionManagerSub* mpInstance;
};
