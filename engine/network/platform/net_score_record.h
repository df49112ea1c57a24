#pragma once
#include <cstdint>

#include "engine/network/platform/net_unique_id.h"

// One typed option of a leaderboard score: the kind names how its 8-byte
// value is read (1 s8, 2 s16, 3 s32, 4 s64, 5 f32, 6 f64, 7 u32; 0 none).
struct KxNetScoreOption {
    uint8_t mKind = 0;
    uint8_t mValue[8] = {};
};

// A score for one leaderboard, as a caller hands it to the upload.
struct KxNetScoreUpdate {
    static constexpr int32_t kMaxOptions = 8;
    int32_t mBoard = 0;
    KxNetUniqueId mUniqueId;
    int64_t mValue = 0;
    int32_t mOptionNum = 0;
    KxNetScoreOption mOptions[kMaxOptions];
};
