#pragma once
#include "engine/framework/system.h"

// The game's tables. So far a least form.
class sTableManager : public cSystem {
    KX_DTI_DECLARE(sTableManager)

public:
    sTableManager();
    ~sTableManager() override;

    static sTableManager* mpInstance;
};
