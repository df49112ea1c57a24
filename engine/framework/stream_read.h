#pragma once
#include <cstdint>

#include "engine/core/io/stream.h"

// Reads up to n bytes into destination, as many reads as the stream needs;
// answers the bytes read, fewer when the stream ends first.
inline uint32_t readUpTo(KxStream* stream, uint8_t* destination, uint32_t n)
{
    uint32_t at = 0;
    while (at < n) {
        const uint32_t got = stream->read(destination + at, n - at);
        if (got == 0)
            break;
        at += got;
    }
    return at;
}
