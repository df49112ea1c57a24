#pragma once
#include <memory>

#include "engine/framework/system.h"
#include "game/fsm/fsm_order.h"
#include "game/game_systems/main_flags.h"
#include "game/info/info_man.h"

// The records owner and a set of main flag words over its campaign record,
// without the main system: what the flag and scenario code reaches through
// their global instances.
struct GameRecordsFixture {
    GameRecordsFixture()
    {
        mFlags.setGameInfo(&mpInfo->getGameInfo());
        cFSMOrder::clearFlags();
    }
    ~GameRecordsFixture() { cFSMOrder::clearFlags(); }

    cGameInfo::Base& base() { return mpInfo->getGameInfo().mTempData.mBase; }

    std::unique_ptr<sInfoMan> mpInfo = std::make_unique<sInfoMan>();
    cSystem mLock;
    cMainFlags mFlags{mLock};
};
