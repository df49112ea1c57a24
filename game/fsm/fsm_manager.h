#pragma once
#include "engine/framework/system.h"
#include "game/scenario/event_sdl.h"

// The scenario-script system of the stage. So far a least form: it holds
// the stage's numbered scheduler timelines, which the orders find by number.
class sFSMManager : public cSystem {
    KX_DTI_DECLARE(sFSMManager)

public:
    sFSMManager();
    ~sFSMManager() override;

    cEventSdl& getEventSdl() { return mEventSdl; }

    static sFSMManager* mpInstance;

private:
    cEventSdl mEventSdl;
};
