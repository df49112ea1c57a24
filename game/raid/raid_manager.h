#pragma once
#include <cstdint>

#include "engine/framework/system.h"

// The raid hub. So far a least form: the local player's flag the pause of
// a two-member session sets, the pending and current blocks, the member
// count and whether raid mode runs.
class sRaidManager : public cSystem {
    KX_DTI_DECLARE(sRaidManager)

public:
    static constexpr uint32_t kBlockWords = 35;

    sRaidManager();
    ~sRaidManager() override;

    virtual void setLocalFlag(bool on, int32_t walk);
    bool getLocalFlag() const { return mLocalFlag; }
    virtual bool isRaidMode() const { return false; }
    // The pending block becomes the current one.
    void takePendingBlock();

    int32_t mPendingBlock[kBlockWords] = {};
    int32_t mCurrentBlock[kBlockWords] = {};
    int32_t mMemberCount = 0;

    static sRaidManager* mpInstance;

private:
    bool mLocalFlag = false;
};
