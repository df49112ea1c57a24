#pragma once
#include <cstdint>

namespace nNetwork {

// Bytes and datagrams over the last 2 s in 8 slots of 250 ms: a route's
// send and receive meters and the session's broadcast meters.
class RateMeter {
public:
    static constexpr int32_t kSlots = 8;
    static constexpr int32_t kSlotMs = 250;

    void reset() { *this = RateMeter{}; }
    void add(uint32_t bytes);
    // Moves on by elapsed ms; every slot passed updates the outputs.
    void step(uint32_t elapsed);

    // Bits per second and ms between datagrams (0 when none).
    uint32_t getRate() const { return mRate; }
    uint32_t getInterval() const { return mInterval; }

private:
    struct Slot {
        uint32_t mBytes = 0;
        uint32_t mDatagrams = 0;
    };
    Slot mSlots[kSlots];
    uint32_t mBytes = 0;
    uint32_t mDatagrams = 0;
    int32_t mIndex = 0;
    int32_t mCountDown = kSlotMs;
    uint32_t mRate = 0;
    uint32_t mInterval = 0;
};

} // namespace nNetwork
