#pragma once
#include "engine/framework/system.h"

// The bullet-mark system. So far a least form.
class sAdh : public cSystem {
    KX_DTI_DECLARE(sAdh)

public:
    sAdh();
    ~sAdh() override;

    // Gives back what the frame's drawing held; the main system's release.
    virtual void releaseFrameResources() {}

    static sAdh* mpInstance;
};
