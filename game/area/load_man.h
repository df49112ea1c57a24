#pragma once
#include "engine/framework/system.h"

// The load manager: the save file's reads and writes in the local save
// folder. So far a least form.
class sLoadMan : public cSystem {
    KX_DTI_DECLARE(sLoadMan)

public:
    sLoadMan();
    ~sLoadMan() override;

    static sLoadMan* mpInstance;
};
