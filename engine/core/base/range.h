#pragma once
#include <cstdint>

// The "range" property value: a start and a length.
struct KxRange {
    int32_t start = 0;
    int32_t length = 0;

    KxRange() = default;
    // start = the smaller of a and b, length = the larger minus the smaller
    // (taken modulo 2^32 when the difference exceeds the s32 range).
    KxRange(int32_t a, int32_t b)
        : start(a < b ? a : b),
          length(static_cast<int32_t>(static_cast<uint32_t>(a < b ? b : a) - static_cast<uint32_t>(a < b ? a : b)))
    {}

    bool operator==(const KxRange&) const = default;
};

static_assert(sizeof(KxRange) == 8, "KxRange is the 8-byte range property value");
