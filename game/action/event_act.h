#pragma once
#include <cstdint>

#include "game/action/action.h"

// An action whose progress is a state word its sender can watch. The state
// is 5 after construction, 0 once set up, 1 running, 2 ended, 4 aborted.
class cEventAct : public cAction {
    KX_DTI_DECLARE(cEventAct)

public:
    enum State : int32_t {
        STATE_SET = 0,
        STATE_RUN = 1,
        STATE_END = 2,
        STATE_ABORT = 4,
        STATE_NEW = 5,
    };

    cEventAct() = default;
    explicit cEventAct(int32_t type) : cAction(type) {}
    ~cEventAct() override = default;

    void setOwner(KxObject* sender, uint32_t param) override;
    void begin() override;
    void move() override;
    void end() override;
    // The subclass's step: 1 to go on, 2 when done, 4 on abort. It runs
    // even after the sender was lost, and its answer stands.
    virtual int32_t eventStep() { return STATE_END; }

    int32_t mState = STATE_NEW;
    int32_t mEventWork = 0;
};
