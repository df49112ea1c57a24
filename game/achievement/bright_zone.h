#pragma once
#include "engine/framework/system.h"

// The bright zones of the stages. So far a least form.
class sBrightZone : public cSystem {
    KX_DTI_DECLARE(sBrightZone)

public:
    sBrightZone();
    ~sBrightZone() override;

    static sBrightZone* mpInstance;
};
