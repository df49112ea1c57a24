#pragma once
#include "engine/framework/system.h"

// The system that stands for the platform's own services. This program has
// none to offer through it: it holds nothing, overrides nothing, and the
// game's main system keeps it for its whole run.
class sPlatformUtil : public cSystem {
    KX_DTI_DECLARE(sPlatformUtil)

public:
    sPlatformUtil();
    ~sPlatformUtil() override;

    static sPlatformUtil* mpInstance;
};
