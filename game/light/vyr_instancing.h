#pragma once
#include "engine/framework/system.h"

// The instancing system: set models drawn as instances. So far a least
// form.
class sVyrInstancing : public cSystem {
    KX_DTI_DECLARE(sVyrInstancing)

public:
    sVyrInstancing();
    ~sVyrInstancing() override;

    static sVyrInstancing* mpInstance;
};
