#pragma once
#include <cstdint>

#include "engine/framework/system.h"

// The game's GUI system. So far a least form: the screen states the main
// system's pause reads and the result code a closed pause screen leaves.
class sVyrGUI : public cSystem {
    KX_DTI_DECLARE(sVyrGUI)

public:
    // Result codes a pause screen leaves.
    enum Result : int32_t { RESULT_NONE = 0, RESULT_RESUME = 2, RESULT_SESSION_LOST = 3, RESULT_NET_STAGE = 4 };

    sVyrGUI();
    ~sVyrGUI() override;

    bool isModalScreenOpen() const { return mModalOpen; }
    virtual void closeModalScreen() { mModalOpen = false; }
    int32_t getPendingResult() const { return mPendingResult; }
    void acknowledgeResult() { mPendingResult = RESULT_NONE; }

    bool mModalOpen = false;
    int32_t mPendingResult = RESULT_NONE;
    // The player whose pad drives the screens; -1 none.
    int32_t mPadOwner = -1;
    bool mPauseScreen = false;
    bool mPendingScreen = false;
    bool mBusy = false;
    bool mBusy2 = false;

    static sVyrGUI* mpInstance;
};
