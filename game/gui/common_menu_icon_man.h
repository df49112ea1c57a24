#pragma once
#include "engine/framework/system.h"

// The menu icon system. So far a least form.
class sCommonMenuIconMan : public cSystem {
    KX_DTI_DECLARE(sCommonMenuIconMan)

public:
    sCommonMenuIconMan();
    ~sCommonMenuIconMan() override;

    static sCommonMenuIconMan* mpInstance;
};
