#pragma once
#include <cstdint>
#include <vector>

#include "platform/online/online.h"

// The voice "codec" the voice tests define for the fake platform: a packet
// {value low, value high, count low, count high} decompresses to count
// samples of value.
namespace kxtest {

inline std::vector<uint8_t> voicePacket(int16_t value, uint16_t count)
{
    const auto v = uint16_t(value);
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(count), uint8_t(count >> 8)};
}

inline int32_t decodeVoicePacket(const uint8_t* data, uint32_t size, uint8_t* out, uint32_t capacity,
                                 uint32_t* outWritten, uint32_t /*sampleRate*/)
{
    if (size < 4)
        return platform::online::kVoiceDataCorrupted;
    const uint32_t count = uint32_t(data[2] | data[3] << 8);
    uint32_t n = 0;
    for (; n < count && n * 2 + 1 < capacity; ++n) {
        out[n * 2] = data[0];
        out[n * 2 + 1] = data[1];
    }
    *outWritten = n * 2;
    return platform::online::kVoiceOk;
}

} // namespace kxtest
