#pragma once
#include "engine/framework/system.h"

// The storage system that builds and reads the protected save image. So far a least form.
class sVyrStorage : public cSystem {
    KX_DTI_DECLARE(sVyrStorage)

public:
    sVyrStorage();
    ~sVyrStorage() override;

    static sVyrStorage* mpInstance;
};
