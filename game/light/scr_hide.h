#pragma once
#include "engine/framework/system.h"

// Screen hiding data by stage and block. So far a least form.
class sScrHide : public cSystem {
    KX_DTI_DECLARE(sScrHide)

public:
    sScrHide();
    ~sScrHide() override;

    static sScrHide* mpInstance;
};
