#pragma once
#include "engine/framework/system.h"

// Prepares the sounds of the next demo. So far a least form.
class sDemoSoundPrepare : public cSystem {
    KX_DTI_DECLARE(sDemoSoundPrepare)

public:
    sDemoSoundPrepare();
    ~sDemoSoundPrepare() override;

    static sDemoSoundPrepare* mpInstance;
};
