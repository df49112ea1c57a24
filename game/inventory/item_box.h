#pragma once
#include "engine/framework/system.h"

// The item-box system. So far a least form.
class sItemBox : public cSystem {
    KX_DTI_DECLARE(sItemBox)

public:
    sItemBox();
    ~sItemBox() override;

    static sItemBox* mpInstance;
};
