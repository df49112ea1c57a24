#pragma once

#include "engine/framework/system.h"

// The players' voice chat. So far a least form: the main system's
// resident holder creates and steps it.
class sVoiceChatManager : public cSystem {
    KX_DTI_DECLARE(sVoiceChatManager)

public:
    // Readies it once it is created.
    virtual void start();
};
