#pragma once
#include <atomic>

#include "engine/framework/system.h"

// The keyboard system. So far it holds its input switch, which the
// second-display window turns off while an input-method composition runs
// there; the keys themselves come with the input devices. One instance,
// reached through mpInstance.
class sKeyboard : public cSystem {
    KX_DTI_DECLARE(sKeyboard)

public:
    sKeyboard();
    ~sKeyboard() override;

    // Any thread.
    bool isInputEnabled() const { return mbInput.load(std::memory_order_acquire); }
    void setInputEnabled(bool on) { mbInput.store(on, std::memory_order_release); }

    static sKeyboard* mpInstance;

private:
    std::atomic<bool> mbInput{true};
};
