#include "engine/network/session/net_rate_meter.h"

namespace nNetwork {

void RateMeter::add(uint32_t bytes)
{
    mSlots[mIndex].mBytes += bytes;
    ++mSlots[mIndex].mDatagrams;
    mBytes += bytes;
    ++mDatagrams;
}

void RateMeter::step(uint32_t elapsed)
{
    // Past nine slots every sum is empty: a longer pause counts as that.
    constexpr uint32_t kLongest = (kSlots + 1) * kSlotMs;
    mCountDown -= int32_t(elapsed > kLongest ? kLongest : elapsed);
    while (mCountDown <= 0) {
        mRate = mBytes * 4;
        mInterval = mDatagrams ? 2000 / mDatagrams : 0;
        mIndex = (mIndex + 1) % kSlots;
        mBytes -= mSlots[mIndex].mBytes;
        mDatagrams -= mSlots[mIndex].mDatagrams;
        mSlots[mIndex] = Slot{};
        mCountDown += kSlotMs;
    }
}

} // namespace nNetwork
