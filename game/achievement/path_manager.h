#pragma once
#include "engine/framework/system.h"

// The navigation routes of the stages. So far a least form.
class sPathManager : public cSystem {
    KX_DTI_DECLARE(sPathManager)

public:
    sPathManager();
    ~sPathManager() override;

    // Registers its navigation path-finding services with the AI system; none
    // yet.
    void createPathFindingServices() {}

    static sPathManager* mpInstance;
};
