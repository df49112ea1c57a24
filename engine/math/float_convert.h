#pragma once
#include <cstdint>

// A float truncated toward zero, or 0 when no int32 holds it (NaN,
// infinities and values out of range), so packing outside data never hits
// an undefined conversion.
inline int32_t truncToInt32(float v)
{
    return v > -2147483648.0f && v < 2147483648.0f ? int32_t(v) : 0;
}
