#pragma once
#include "engine/framework/system.h"

// The archive manager: the stage archives in use. So far a least form.
class sArchiveMan : public cSystem {
    KX_DTI_DECLARE(sArchiveMan)

public:
    sArchiveMan();
    ~sArchiveMan() override;

    static sArchiveMan* mpInstance;
};
