#pragma once
#include <cstdint>

#include "engine/core/io/thread.h"

class sSound;

// The sound update thread: sleeps the system's update period on its clock,
// then ticks the driver, until asked to end.
class cSoundUpdateThread : public KxThread {
public:
    static constexpr uint32_t kStackSize = 0x4000;

    explicit cSoundUpdateThread(sSound& sound);
    void run(uint32_t argument) override;

private:
    sSound& mSound;
};
