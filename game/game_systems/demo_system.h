#pragma once
#include "engine/framework/system.h"

// The in-game demo system: cut scenes during play. So far a least form.
class sDemo : public cSystem {
    KX_DTI_DECLARE(sDemo)

public:
    sDemo();
    ~sDemo() override;

    // What runs before the frame's GUI and unit steps. Nothing yet.
    virtual void preMove() {}

    static sDemo* mpInstance;
};
