#pragma once
#include "engine/framework/system.h"

// The guide system. So far a least form.
class sGuideManager : public cSystem {
    KX_DTI_DECLARE(sGuideManager)

public:
    sGuideManager();
    ~sGuideManager() override;

    static sGuideManager* mpInstance;
};
