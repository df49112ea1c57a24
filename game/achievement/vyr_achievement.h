#pragma once
#include "engine/framework/system.h"

// The achievement system. So far a least form.
class sVyrAchievement : public cSystem {
    KX_DTI_DECLARE(sVyrAchievement)

public:
    sVyrAchievement();
    ~sVyrAchievement() override;

    static sVyrAchievement* mpInstance;
};
