#pragma once
#include <cstdint>

#include "game/chara/vyr_model.h"

// The set-model unit base: the stage's placed objects (doors, ladders,
// switches). So far a least form: the action-request hook.
class uSetModel : public uVyrModel {
    KX_DTI_DECLARE(uSetModel)

public:
    uSetModel() = default;
    ~uSetModel() override = default;

    // Called on every accepted action request after mActionRequested was
    // cleared; nothing in the base.
    virtual void onActionRequest(int32_t, uint32_t, KxObject*) {}

    uint8_t mActionRequested = 0;
};
