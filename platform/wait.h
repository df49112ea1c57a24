#pragma once
#include <chrono>
#include <cstdint>

namespace platform {

// The timeout of a wait that never gives up.
inline constexpr uint32_t kWaitInfinite = 0xFFFFFFFF;

// The moment a wait of the given milliseconds (not kWaitInfinite) ends.
inline std::chrono::steady_clock::time_point waitDeadline(uint32_t timeoutMs)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

} // namespace platform
