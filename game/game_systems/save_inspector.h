#pragma once
#include "engine/framework/system.h"

// The save inspector, which checks the save before the game uses it. So far a least form.
class sSaveInspector : public cSystem {
    KX_DTI_DECLARE(sSaveInspector)

public:
    sSaveInspector();
    ~sSaveInspector() override;

    static sSaveInspector* mpInstance;
};
