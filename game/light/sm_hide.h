#pragma once
#include "engine/framework/system.h"

// Set-model hiding data by stage and block. So far a least form.
class sSmHide : public cSystem {
    KX_DTI_DECLARE(sSmHide)

public:
    sSmHide();
    ~sSmHide() override;

    static sSmHide* mpInstance;
};
