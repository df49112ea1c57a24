#pragma once
#include "engine/framework/system.h"

// The sky system. So far a least form.
class sSkyManager : public cSystem {
    KX_DTI_DECLARE(sSkyManager)

public:
    sSkyManager();
    ~sSkyManager() override;

    static sSkyManager* mpInstance;
};
