#pragma once
#include "engine/framework/system.h"

// The save-data system: the save file in the platform's remote storage,
// written and read on a storage thread of its own. So far a least form.
class sSavedata : public cSystem {
    KX_DTI_DECLARE(sSavedata)

public:
    sSavedata();
    ~sSavedata() override;

    static sSavedata* mpInstance;
};
