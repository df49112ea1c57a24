#pragma once
#include "engine/framework/system.h"

// The screen transition system: whole-screen fades from and to black. So far a least form.
class sTransition : public cSystem {
    KX_DTI_DECLARE(sTransition)

public:
    sTransition();
    ~sTransition() override;

    static sTransition* mpInstance;
};
