#pragma once
#include <cstdint>

class cGameInfo;
class cSystem;

// The main system's flag words and the only operations that read and
// change the numbered flags kept in the campaign record: scenario flags,
// the enemy, item and set-model flag stores and the counters. Bit k of a
// word is the mask 0x80000000 >> k. Sets and clears take the main system
// lock; tests do not, so every word is touched atomically. A flag the
// stores have no room for tests false and is neither set nor cleared.
class cMainFlags {
public:
    // The levels of the stop words; MIX is the OR of the other three.
    enum StopLevel : uint32_t { STP_L_MIX = 0, STP_L_SYS = 1, STP_L_MES = 2, STP_L_EVENT = 3, STP_L_NUM = 4 };

    // The lock is the main system's own. The newest set of flag words is
    // the one game code reaches through mpInstance.
    explicit cMainFlags(cSystem& lock);
    ~cMainFlags();
    cMainFlags(const cMainFlags&) = delete;
    cMainFlags& operator=(const cMainFlags&) = delete;

    // The campaign record the numbered flags live in; none: every test
    // answers false and changes do nothing.
    void setGameInfo(cGameInfo* info) { mpGameInfo = info; }
    cGameInfo* getGameInfo() const { return mpGameInfo; }

    bool isScenarioFlag(uint32_t n) const;
    void setScenarioFlag(uint32_t n);
    void clearScenarioFlag(uint32_t n);
    // Set by every scenario-flag change, cleared by the frame step right
    // after the scenario system's step.
    bool isScenarioFlagChanged() const;
    void clearScenarioFlagChanged();

    // A word of 255 or more is word 0, a bit of 32 or more bit 0.
    bool isEnemyFlag(int32_t key, uint32_t word, uint32_t bit) const;
    void setEnemyFlag(int32_t key, uint32_t word, uint32_t bit);
    void clearEnemyFlag(int32_t key, uint32_t word, uint32_t bit);
    // A number past the record is word 0, bit n % 32.
    bool isItemFlag(int32_t key, uint32_t n) const;
    void setItemFlag(int32_t key, uint32_t n);
    void clearItemFlag(int32_t key, uint32_t n);
    bool isSetModelFlag(int32_t key, uint32_t n) const;
    void setSetModelFlag(int32_t key, uint32_t n);
    void clearSetModelFlag(int32_t key, uint32_t n);

    // Counter bytes (8-bit wrap); an index of 16 or more is counter 0.
    uint8_t getCounter(uint32_t index) const;
    void setCounter(uint32_t index, uint32_t value);
    void incCounter(uint32_t index);
    void decCounter(uint32_t index);

    // The main system's words; bit numbers are taken modulo 32. A stop
    // level of 4 or more changes nothing and reads 0.
    void setRequestBit(uint32_t bit);
    void clearRequestBit(uint32_t bit);
    void setSystemBit(uint32_t bit);
    void clearSystemBit(uint32_t bit);
    void setStopBit(uint32_t bit, uint32_t level);
    void clearStopBit(uint32_t bit, uint32_t level);
    void orStopMask(uint32_t mask, uint32_t level);
    void clearStopFlags();
    // MIX = SYS | MES | EVENT; once a frame.
    void updateStopMix();
    // Whole-word writes, as a scene text or a tool writes the members.
    void setSystemFlagWord(uint32_t value);
    void setStatusFlagWord(uint32_t value);

    uint32_t getSystemFlag() const;
    uint32_t getStatusFlag() const;
    uint32_t getStopFlag(uint32_t level) const;
    // Tests of bit values of the words.
    bool isSystemFlag(uint32_t mask) const { return (getSystemFlag() & mask) != 0; }
    bool isStatusFlag(uint32_t mask) const { return (getStatusFlag() & mask) != 0; }

    static constexpr uint32_t bitMask(uint32_t bit) { return 0x80000000u >> (bit % 32); }

    // The running main system's flag words; null without one.
    static cMainFlags* mpInstance;

protected:
    uint32_t mSystemFlag = 0;
    uint32_t mStatusFlag = 0;
    uint32_t mStopFlag[STP_L_NUM] = {};

private:
    void changeWord(uint32_t* word, uint32_t mask, bool on);

    cSystem& mLock;
    cGameInfo* mpGameInfo = nullptr;
    bool mbScenarioFlagChanged = false;
};
