#pragma once
#include <atomic>
#include <cstdint>

namespace platform {

// Interlocked operations on plain 32-bit fields, which stay plain so that
// record layouts keep their size.
inline uint32_t interlockedIncrement(uint32_t& value)
{
    return std::atomic_ref<uint32_t>(value).fetch_add(1, std::memory_order_acq_rel) + 1;
}

// Adds and returns the value before the addition.
inline uint32_t interlockedExchangeAdd(uint32_t& value, uint32_t add)
{
    return std::atomic_ref<uint32_t>(value).fetch_add(add, std::memory_order_acq_rel);
}

// Stores desired when value equals expected; returns the value seen.
inline uint32_t interlockedCompareExchange(uint32_t& value, uint32_t desired, uint32_t expected)
{
    std::atomic_ref<uint32_t>(value).compare_exchange_strong(expected, desired, std::memory_order_acq_rel);
    return expected;
}

inline uint32_t interlockedLoad(const uint32_t& value)
{
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(value)).load(std::memory_order_acquire);
}

} // namespace platform
