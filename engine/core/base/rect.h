#pragma once
#include <cstdint>
#include <span>

// Integer rectangle over the half-open ranges left to right and top to
// bottom: the "rect" property value.
struct KxRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const KxRect&) const = default;
    bool isEmpty() const { return left >= right || top >= bottom; }

    // The part of a outside b as up to four non-overlapping rectangles,
    // strips spanning a's full width or height first; returns their count.
    // An a that b does not overlap (or an empty b) comes back whole; an
    // empty a gives nothing. Pieces of zero area are never written.
    static uint32_t subtract(const KxRect& a, const KxRect& b, std::span<KxRect, 4> out);
};
