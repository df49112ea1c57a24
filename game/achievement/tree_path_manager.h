#pragma once
#include "engine/framework/system.h"

// The way-point trees of the stages. So far a least form.
class sTreePathManager : public cSystem {
    KX_DTI_DECLARE(sTreePathManager)

public:
    sTreePathManager();
    ~sTreePathManager() override;

    // Registers its way path-finding services with the AI system; none
    // yet.
    void createPathFindingServices() {}

    static sTreePathManager* mpInstance;
};
