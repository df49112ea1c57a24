#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/base/string.h"
#include "engine/framework/pad.h"
#include "engine/framework/system.h"

// The game-state facade every part of the game consults: the stage class
// running, the eight player slots (joined, control kind, pad, name), each
// player's control options, the game mode and per-game words, a small
// event queue, two count-down timers and session-aware forwards. One
// global instance, created and stepped by the main system. Player numbers
// of 8 or more read the options' out-of-range defaults and change nothing.
class sGameMan : public cSystem {
    KX_DTI_DECLARE(sGameMan)

public:
    static constexpr uint32_t kPlayerMax = 8;
    static constexpr uint32_t kEventMax = 8;
    static constexpr uint32_t kEventTextSize = 32;
    static constexpr uint32_t kGameWordCount = 7;
    static constexpr uint32_t kCamOffsetKindCount = 4;
    // How a player slot is controlled.
    enum ControlKind : int32_t { CONTROL_LOCAL = 0, CONTROL_PARTNER_AI = 1, CONTROL_NETWORK = 2 };
    // The camera offset kinds.
    enum CamOffsetKind : uint32_t { CAM_OUTDOORS = 0, CAM_OUTDOORS_AIM = 1, CAM_INDOOR = 2, CAM_INDOOR_AIM = 3 };

    struct CamOffset {
        int16_t x = 0, y = 0, z = 0, fov = 0;
    };
    // One player's control options, with their defaults.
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
        CamOffset mCamOffset[kCamOffsetKindCount];
    };
    struct Event {
        int32_t a = 0;
        int32_t b = 0;
        int32_t c = 0;
        char text[kEventTextSize] = {};
    };
    struct Timer {
        bool active = false;
        float seconds = 0.0f;
    };

    sGameMan();
    ~sGameMan() override;

    // Every member to its default (also done by the constructor).
    void reset() override;
    // Runs the two timers down by the frame's seconds.
    void move() override;
    // The timers' step by a given time (the frame's step passes the main
    // system's seconds).
    void stepTimers(float seconds);

    // ---- Options: getters take (player, check presence), setters
    // (player, value, force) ----
    int32_t getAtkButton(uint32_t player, bool check) const;
    void setAtkButton(uint32_t player, int32_t value, bool force);
    int32_t getReadyButtonReverse(uint32_t player, bool check) const;
    void setReadyButtonReverse(uint32_t player, int32_t value, bool force);
    // The third argument is not used.
    int32_t getVibration(uint32_t player, bool check, int32_t unused = 0) const;
    void setVibration(uint32_t player, int32_t value, bool force);
    int32_t getCamSpeed(uint32_t player, bool check) const;
    void setCamSpeed(uint32_t player, int32_t value, bool force);
    int32_t getAimSpeed(uint32_t player, bool check) const;
    void setAimSpeed(uint32_t player, int32_t value, bool force);
    int32_t getCamReverse(uint32_t player, bool check) const;
    void setCamReverse(uint32_t player, int32_t value, bool force);
    int32_t getAimReverse(uint32_t player, bool check) const;
    void setAimReverse(uint32_t player, int32_t value, bool force);
    int32_t getCamSpeedUp(uint32_t player, bool check) const;
    void setCamSpeedUp(uint32_t player, int32_t value, bool force);
    int32_t getAimSpeedUp(uint32_t player, bool check) const;
    void setAimSpeedUp(uint32_t player, int32_t value, bool force);
    int32_t getCamVibration(uint32_t player, bool check) const;
    void setCamVibration(uint32_t player, int32_t value, bool force);
    int32_t getAutoReload(uint32_t player, bool check) const;
    void setAutoReload(uint32_t player, int32_t value, bool force);
    int32_t getAimAssist(uint32_t player, bool check) const;
    void setAimAssist(uint32_t player, int32_t value, bool force);
    // The player's own record whatever the two-player word; the attack
    // button's presence check applies whenever check is true.
    int32_t getAtkButtonOwn(uint32_t player, bool check) const;
    int32_t getReadyButtonReverseOwn(uint32_t player, bool check) const;
    // Camera offsets of the player's own record; a kind of 4 or more
    // reads 0 and changes nothing.
    int16_t getCamOffsetX(uint32_t player, uint32_t kind) const;
    int16_t getCamOffsetY(uint32_t player, uint32_t kind) const;
    int16_t getCamOffsetZ(uint32_t player, uint32_t kind) const;
    int16_t getCamOffsetFov(uint32_t player, uint32_t kind) const;
    void setCamOffsetX(uint32_t player, uint32_t kind, int16_t value, bool force);
    void setCamOffsetY(uint32_t player, uint32_t kind, int16_t value, bool force);
    void setCamOffsetZ(uint32_t player, uint32_t kind, int16_t value, bool force);
    void setCamOffsetFov(uint32_t player, uint32_t kind, int16_t value, bool force);

    // ---- Stage classes: a negative stage is the current one ----
    static bool isGameStage(int32_t stage = -1);
    static bool isStage9000(int32_t stage = -1);
    static bool isStage600s(int32_t stage = -1);
    static bool isStage700s(int32_t stage = -1);
    bool isStage500s(int32_t stage = -1) const;

    // ---- Players and slots ----
    void joinPlayer(uint32_t player, int32_t pad, const char* name, bool local);
    int32_t findPlayerByPad(int32_t pad) const;
    // The first joined slot with pad 0, else 0.
    int32_t findFirstPadZeroPlayer() const;
    static int32_t getPartnerIndex(int32_t player);
    int32_t getPlayerPadNo(uint32_t player) const;
    // The pad system's record of the slot's pad; null without one.
    sPad::Pad* getPlayerPad(uint32_t player) const;
    void setPlayerPadNo(uint32_t player, int32_t pad);
    int32_t getPlayerControlKind(uint32_t player) const;
    void setPlayerControlKind(uint32_t player, int32_t kind);
    bool isJoined(uint32_t player) const;
    bool isPartnerAI(uint32_t player) const;
    bool isNetworkPeer(uint32_t player) const;
    // 2 when a second pad plays on this machine (the local player's
    // partner slot has one), else 1.
    int32_t getLocalControllerCount() const;
    // Slots set in both join masks.
    uint32_t getJoinedCount() const;
    uint32_t getJoinMask() const { return mJoinMask; }
    int32_t getLocalPlayerIndex() const { return mLocalPlayer; }
    const KxString& getPlayerName(uint32_t player) const;
    // Locked. An empty name of slot 0 becomes the local user's platform
    // name, cut to 17 characters.
    void setPlayerName(uint32_t player, const char* name);

    // ---- Game state ----
    int32_t getGameMode() const { return mGameMode; }
    void setGameMode(int32_t mode) { mGameMode = mode; }
    int32_t getTwoPlayer() const { return mTwoPlayer; }
    void setTwoPlayer(int32_t value) { mTwoPlayer = value; }
    int32_t getGameValue() const { return mGameValue; }
    void setGameValue(int32_t value, bool notify);
    int32_t getPlayerValue2(uint32_t index) const;
    void setPlayerValue2(uint32_t index, int32_t value);
    // The 16-bit word of small masks (bit k is 1 << k).
    bool isAnyPlayerFlag() const { return mPlayerFlag != 0; }
    bool isPlayerFlagBit(uint32_t bit) const;
    void setPlayerFlagBit(bool on, uint32_t bit);
    // The 32-bit word of small masks.
    bool isGameFlag(uint32_t mask) const { return (mGameFlag & mask) != 0; }
    void setGameFlag(uint32_t mask, bool on);
    void clearGameFlags() { mGameFlag = 0; }
    // The seven per-game words; out of range reads 0 and writes nothing.
    int32_t getGameWord(uint32_t index) const;
    void setGameWord(uint32_t index, int32_t value);
    // Pause-menu state from the main system's status word.
    static bool isPauseMenuMode();
    // Suspended by the main system's status word, or, off the game stages
    // (and on stage 9000), by a player unit that holds the game.
    static bool isSuspended();

    // ---- Session-aware forwards (offline until the network manager
    // exists: not online, host) ----
    static bool isOnline();
    static bool isHost();
    static bool isGuest() { return !isHost(); }
    // Nothing when the flag already has that state; offline set or
    // cleared at once.
    static void setScenarioFlagShared(uint32_t n, bool on);
    // Only forward: a number above the campaign's own.
    static void advanceScenario(uint32_t n);
    // A game area runs and is ready.
    static bool isGameAreaReady();

    // ---- Events (locked): the oldest is dropped for a ninth ----
    void addEvent(int32_t a, int32_t b, const char* text);
    void popEvent();
    void clearEvents();
    uint32_t getEventCount() const { return mEventCount; }
    const Event& getEvent(uint32_t index) const { return mEvent[index < kEventMax ? index : 0]; }

    // ---- Timers: 0 is A, 1 is B; -1 seconds never runs down ----
    void startTimer(uint32_t index, float seconds);
    const Timer& getTimer(uint32_t index) const { return mTimer[index < 2 ? index : 0]; }

    // ---- Voice states (locked) ----
    void setVoiceState(int32_t id, int32_t value);
    bool isAnyVoiceAbove(int32_t value);
    void releaseVoiceStates();

    // The small fixed table: 0 with the row's outputs, -1 when no row.
    static int32_t lookupSpecialRow(uint16_t key, uint8_t sub, uint8_t* outA, uint8_t* outB);

    // Generation stamps that instance records compare their state numbers
    // with, one for online and one for offline play.
    uint8_t mOnlineStateNo = 0;
    uint8_t mOfflineStateNo = 0;

    static sGameMan* mpInstance;

private:
    struct VoiceState {
        int32_t id = -1;
        int32_t value = 0;
    };

    // Whether the options of a player are read at all, or its defaults.
    bool isPresent(uint32_t player, bool check, bool always) const;
    int32_t getOption(int32_t Options::*field, int32_t fallback, uint32_t player, bool check) const;
    void setOption(int32_t Options::*field, uint32_t player, int32_t value, bool force);
    int16_t getOffset(int16_t CamOffset::*field, uint32_t player, uint32_t kind) const;
    void setOffset(int16_t CamOffset::*field, uint32_t player, uint32_t kind, int16_t value, bool force);

    Options mOptions[kPlayerMax];
    uint32_t mJoinMask = 0;
    uint32_t mJoinMask2 = 0;
    int32_t mControlKind[kPlayerMax] = {};
    int32_t mPadNo[kPlayerMax] = {};
    KxString mPlayerName[kPlayerMax];
    int32_t mLocalPlayer = 0;
    int32_t mTwoPlayer = 0;
    int32_t mGameMode = 0;
    int32_t mGameWord[kGameWordCount] = {};
    int32_t mGameValue = 0;
    int32_t mPlayerValue2[2] = {};
    uint16_t mPlayerFlag = 0;
    uint32_t mGameFlag = 0;
    Event mEvent[kEventMax];
    uint32_t mEventCount = 0;
    Timer mTimer[2];
    std::vector<VoiceState> mVoiceStates;
};
