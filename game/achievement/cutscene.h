#pragma once
#include "engine/framework/system.h"

// The cut-scene system: whether a cut scene plays and its cut-scene
// tables. So far a least form.
class sCutscene : public cSystem {
    KX_DTI_DECLARE(sCutscene)

public:
    sCutscene();
    ~sCutscene() override;

    static sCutscene* mpInstance;
};
