#pragma once
#include <cstdint>

#include "engine/core/object/dti.h"
#include "engine/core/object/object.h"

// The system record: settings kept across games. So far a least form:
// the control options of the first and second player.
class cSystemInfo : public KxObject {
    KX_DTI_DECLARE(cSystemInfo)

public:
    // One player's saved options (the second player's are the "2P" twins).
    struct Options {
        int32_t mAtkButton = 0;
        int32_t mReadyButtonReverse = 1;
        int32_t mVibration = 0;
        int32_t mCamSpeed = 5;
        int32_t mAimSpeed = 5;
        int32_t mCamReverse = 0;
        int32_t mAimReverse = 0;
        int32_t mCamSpeedUp = 0;
        int32_t mAimSpeedUp = 1;
        int32_t mCamVibration = 0;
        int32_t mAutoReload = 0;
        int32_t mAimAssist = 0;
    };
    Options mOptions[2];
};
