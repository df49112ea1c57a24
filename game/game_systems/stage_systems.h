#pragma once
#include "engine/core/object/dti.h"
#include "engine/core/object/object.h"
#include "engine/framework/system.h"
#include "lib/tsl/unique_ptr.h"

// The data of one stage; no members yet. Its holder calls its per-frame hook.
class cStageData : public KxObject {
    KX_DTI_DECLARE(cStageData)

public:
    virtual void step() {}
    virtual void move() {}
};

// The holder of what lives for one stage: created and deleted by the
// stage areas. One instance at a time.
class sStageSystems : public cSystem {
    KX_DTI_DECLARE(sStageSystems)

public:
    // A second instance is a program error (assertion).
    sStageSystems();
    ~sStageSystems() override;

    // The data's hook.
    void move() override;

    static sStageSystems* mpInstance;

private:
    tsl::unique_ptr<cStageData> mpData;
};
