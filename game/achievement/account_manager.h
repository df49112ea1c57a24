#pragma once
#include <cstdint>

#include "engine/framework/system.h"

// The platform accounts of the local users: who is signed in and active. So far a least form: the main system's
// resident holder creates and steps it.
class sAccountManager : public cSystem {
    KX_DTI_DECLARE(sAccountManager)

public:
    sAccountManager();
    ~sAccountManager() override;

    // Non-zero while an account operation runs; a pause does not end then.
    int32_t mBusy = 0;

    static sAccountManager* mpInstance;
};
