#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "engine/framework/system.h"

// The keyboard system: reads the keyboard once a frame into bit sets by
// virtual-key code with edges and auto-repeat. Scan codes of the device
// become virtual keys through a table that follows the Japanese layout; a
// program without a keyboard device reads the asynchronous key state
// instead. The second-display window turns its input switch off while an
// input-method composition runs there. One instance, reached through
// mpInstance; built and stepped on the main thread.
class sKeyboard : public cSystem {
    KX_DTI_DECLARE(sKeyboard)

public:
    static constexpr uint32_t kKeyNum = 256;
    static constexpr uint32_t kWords = kKeyNum / 32;

    sKeyboard();
    ~sKeyboard() override;
    void registerProperties(KxPropertyList* list) override;
    void move() override;

    // The user-interface thread: false while the window is active, which
    // keeps the accessibility shortcut keys from interfering; there is
    // nothing to switch here, so only the state is kept.
    void setShortcutKeysAllowed(bool allow);
    bool getShortcutKeysAllowed() const { return mbShortcutKeysAllowed.load(std::memory_order_acquire); }
    // Any thread: setShortcutKeysAllowed on the instance, when one exists;
    // safe while the main thread builds or deletes it.
    static void setShortcutKeysAllowedOfInstance(bool allow);
    // Whether the system keeps the Print Screen key; only stored here.
    void setPrintScreen(bool on) { mbPrintScreen = on; }
    bool getPrintScreen() const { return mbPrintScreen; }
    // Fills set with the keys held now.
    void readKeys(uint32_t (&set)[kWords]);

    // Any thread.
    bool isInputEnabled() const { return mActive.load(std::memory_order_acquire); }
    void setInputEnabled(bool on) { mActive.store(on, std::memory_order_release); }

    bool isOn(uint32_t key) const { return test(mOn, key); }
    bool isOld(uint32_t key) const { return test(mOld, key); }
    bool isTrg(uint32_t key) const { return test(mTrg, key); }
    bool isRel(uint32_t key) const { return test(mRel, key); }
    bool isChg(uint32_t key) const { return test(mChg, key); }
    bool isRep(uint32_t key) const { return test(mRep, key); }
    // The virtual key of a scan code; 0 for none.
    uint8_t translate(uint32_t scanCode) const { return scanCode < kKeyNum ? mTable[scanCode] : 0; }

    // Milliseconds: the main system's timer.
    virtual uint64_t getTime();

    static sKeyboard* mpInstance;
    // Guards mpInstance against the user-interface thread's calls.
    static std::mutex msInstanceLock;

    uint32_t mRepeatStartTime = 500;
    uint32_t mRepeatTime = 100;

    uint32_t mOn[kWords] = {};
    uint32_t mOld[kWords] = {};
    uint32_t mTrg[kWords] = {};
    uint32_t mRel[kWords] = {};
    uint32_t mChg[kWords] = {};
    uint32_t mRep[kWords] = {};

private:
    static bool test(const uint32_t (&set)[kWords], uint32_t key)
    {
        return key < kKeyNum && (set[key >> 5] >> (key & 31)) & 1;
    }
    bool getActiveValue() const { return isInputEnabled(); }
    void setActiveValue(bool on) { setInputEnabled(on); }

    uint8_t mTable[kKeyNum] = {};
    uint64_t mStamps[kKeyNum] = {};
    std::atomic<bool> mActive{true};
    bool mbPrintScreen = true;
    // Written by the user-interface thread.
    std::atomic<bool> mbShortcutKeysAllowed{true};
};
