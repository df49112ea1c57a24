#pragma once
#include "engine/framework/system.h"

// The scenario-script system of the stage. So far a least form.
class sFSMManager : public cSystem {
    KX_DTI_DECLARE(sFSMManager)

public:
    sFSMManager();
    ~sFSMManager() override;

    static sFSMManager* mpInstance;
};
