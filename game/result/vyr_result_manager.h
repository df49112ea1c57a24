#pragma once
#include "engine/framework/system.h"

// The result system: the stage results. So far a least form.
class sVyrResultManager : public cSystem {
    KX_DTI_DECLARE(sVyrResultManager)

public:
    sVyrResultManager();
    ~sVyrResultManager() override;

    static sVyrResultManager* mpInstance;
};
