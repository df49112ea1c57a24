#pragma once
#include <cstdint>

#include "engine/framework/pad.h"

// The game's pad system: assigns the engine's four pad slots to up to four
// players, gates reads by a per-slot input level, hides every pad while the
// guide is open and for a moment after, and reads and vibrates pads per
// player. Created by the main system in place of the engine's.
class sVyrPad : public sPad {
    KX_DTI_DECLARE(sVyrPad)

public:
    static constexpr uint32_t kPlayerNum = 4;
    // Main-system flag value set while the guide is open.
    static constexpr uint32_t kGuideFlag = 0x800;
    static constexpr float kGuideCloseDelay = 0.1f;
    // Buttons that pick the main pad at the title.
    static constexpr uint32_t kSelectButtons = 0xF008;
    static constexpr uint16_t kRepeatStart = 180;

    sVyrPad();
    ~sVyrPad() override;
    void registerProperties(KxPropertyList* list) override;
    // The guide gate and trigger-cancel request, the engine's update, then
    // the repeat start of present pads and detection of missing ones.
    void move() override;
    void step(float deltaSec);

    // Per-player reads: 0 when pads are ignored, the player has no slot or
    // level is below the slot's input level.
    uint32_t getOn(int32_t player, int32_t level) const;
    uint32_t getTrg(int32_t player, int32_t level) const;
    uint32_t getRep(int32_t player, int32_t level) const;
    int32_t getLx(int32_t player, int32_t level) const;
    int32_t getLy(int32_t player, int32_t level) const;
    int32_t getRx(int32_t player, int32_t level) const;
    int32_t getRy(int32_t player, int32_t level) const;
    uint8_t getRT(int32_t player, int32_t level) const;
    uint8_t getLT(int32_t player, int32_t level) const;
    // The same gates on a slot named directly.
    uint32_t getTrgOfPad(int32_t slot, int32_t level) const;

    // 1 when the second player has a pad, else -1.
    int32_t hasSubPad() const { return mSubPadNo != -1 ? 1 : -1; }
    // The pad of the first pad slot whose trigger names a select button,
    // or of slot reached when keyboard or mouse input shows up, becomes the
    // main pad (the guide's pending choice first). False: no input.
    bool selectMainPad();
    void resetPadAssignment();
    // The pad slot of player 0-3; -1 for none or another player.
    int32_t getPadNoOfPlayer(int32_t player) const;
    void setPadNoOfPlayer(int32_t player, int32_t slot);

    void vibrateLow(int32_t player, uint16_t start, uint16_t end, uint16_t time);
    void vibrateHigh(int32_t player, uint16_t start, uint16_t end, uint16_t time);

    void setInputLevel(uint32_t slot, int32_t level);
    int32_t getInputLevel(uint32_t slot) const { return slot < kPadNum ? mInputLevel[slot] : 0; }
    bool isIgnorePad() const { return mbIgnorePad; }
    // Asks for a one-frame trigger cancel.
    void requestNextTrgCancel() { mbNextTrgCancel = true; }
    bool isNextTrgEnable() const { return mbNextTrgEnable; }
    // While set, pad wrappers see no new presses.
    bool isInputHold() const { return mbInputHold; }
    void setInputHold(bool on) { mbInputHold = on; }

    static sVyrPad* mpInstance;

private:
    // The readable pad of player at level, or null.
    const Pad* gatedPadOfPlayer(int32_t player, int32_t level) const;
    const Pad* gatedPad(int32_t slot, int32_t level) const;

    int32_t mMainPadNo = 0;
    int32_t mSubPadNo = -1;
    int32_t mPadNo[2] = {};
    int32_t mWork[4] = {};
    bool mbIgnorePad = false;
    bool mbGuideOpen = false;
    float mGuideCloseTimer = 0.0f;
    bool mbNextTrgCancel = false;
    bool mbNextTrgEnable = false;
    int32_t mInputLevel[kPadNum] = {};
    bool mbInputHold = false;
};
