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

// The sound load thread: every 50 ms on the system's clock it feeds the
// stream handles with decoded blocks, until asked to end.
class cSoundLoadThread : public KxThread {
public:
    static constexpr uint32_t kStackSize = 0x8000;
    static constexpr uint32_t kPeriodMs = 50;

    explicit cSoundLoadThread(sSound& sound);
    void run(uint32_t argument) override;

private:
    sSound& mSound;
};
