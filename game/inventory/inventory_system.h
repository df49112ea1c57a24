#pragma once
#include "engine/framework/system.h"

// The inventory system. So far a least form.
class sInventory : public cSystem {
    KX_DTI_DECLARE(sInventory)

public:
    sInventory();
    ~sInventory() override;

    static sInventory* mpInstance;
};
