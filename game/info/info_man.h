#pragma once
#include <cstdint>

#include "engine/framework/system.h"
#include "game/info/game_info.h"
#include "game/info/system_info.h"

// The owner of the game records: the campaign record and, once they exist,
// the system record and storage words. One global instance, created by the
// main system; its lock guards the writes to the records.
class sInfoMan : public cSystem {
    KX_DTI_DECLARE(sInfoMan)

public:
    sInfoMan();
    ~sInfoMan() override;

    cGameInfo& getGameInfo() { return mGameInfo; }
    cSystemInfo& getSystemInfo() { return mSystemInfo; }
    // The saved options of the first and second player into the game
    // manager's records of slots 0 and 1 (forced writes).
    void applyOptionsToGameMan();
    int32_t getCurrentStageNo() const { return mGameInfo.mTempData.mBase.mStageNo; }
    uint32_t getSceNo() const { return mGameInfo.mTempData.mBase.mSceNo; }
    // Raises the campaign's scenario number (never lowers it), locked.
    void raiseSceNo(uint32_t n);
    // The campaign's start position, locked.
    void setStartPosIdx(int32_t n);
    // The region code (0-3) of the main system's market region word; 0
    // without a main system.
    static int32_t getRegion();
    // A player that joined from elsewhere, kept for the records (-1 none).
    void noteJoin(int32_t player);
    int32_t getJoinNotice() const { return mJoinNotice; }
    // Where the last input came from.
    enum InputKind : int32_t { INPUT_PAD = 0, INPUT_KEYBOARD = 1 };
    int32_t getInputKind() const { return mInputKind; }
    void setInputKind(int32_t kind) { mInputKind = kind; }

    static sInfoMan* mpInstance;

private:
    cGameInfo mGameInfo;
    cSystemInfo mSystemInfo;
    int32_t mInputKind = INPUT_PAD;
    int32_t mJoinNotice = -1;
};
