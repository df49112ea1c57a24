#pragma once
#include <cstdint>

#include "engine/framework/vibration.h"

class cUnit;

// The game's vibration system: the engine's patterns started on the pads of
// named players, refused while the last input came from the keyboard, and
// two channels (main and sub) that start and stop a requested pattern when
// the request changes, while the game plays.
class sVyrVibration : public sVibration {
    KX_DTI_DECLARE(sVyrVibration)

public:
    // Bits 0-9 of a target mask: player slots 0-7, then the players
    // numbered 0 and 1.
    static constexpr uint32_t kAllTargets = 0x3FF;
    static constexpr uint32_t kSlotCount = 8;
    // The game mode in which nothing vibrates.
    static constexpr int32_t kQuietGameMode = 4;

    // One channel: whom it reaches, what is asked and what plays.
    struct Channel {
        uint32_t mTarget = 0;
        int32_t mReqNo = -1;
        int32_t mPlayNo = -1;
        int32_t mHandle = -1;
    };

    sVyrVibration();
    ~sVyrVibration() override;
    void registerProperties(KxPropertyList* list) override;
    // The channels while the game plays (else they forget their patterns),
    // then the engine's update.
    void move() override;
    // Playing: each channel starts a changed request or stops for a
    // negative one. Not playing: both forget their patterns.
    void stepChannels(bool playing);

    // Starts pattern on the pads of the targets; -1 for keyboard input,
    // while paused, in the quiet game mode or when no pad is reached.
    int32_t request(int32_t pattern, uint32_t targetMask);
    // A unit's own vibration: a player asks itself; an enemy part through
    // its owner; a held weapon through its holder.
    void vibrateUnit(cUnit* unit, cUnit* other, int32_t pattern);
    // The pads (bit per pad user 0-3) of a target mask; countPlayers is
    // handed to the per-player vibration option.
    static uint32_t targetsToPads(uint32_t targetMask, bool countPlayers);
    // 1 << index for 0-9, else 1.
    static uint32_t slotBit(int32_t index);
    void stopAll() { sVibration::stopAll(); }

    uint8_t mEnabled = 1;
    uint8_t mPause = 0;
    Channel mMain;
    Channel mSub;

    static sVyrVibration* mpVyrInstance;

private:
    void stepChannel(Channel& channel);
};
