#pragma once
#include <cstdint>

namespace nZone {

// Bounds record of one static zone element: its box (minimum corner, a
// word the file carries, maximum corner) and per-slot stamp words that the
// loader zeroes. A zone resource of kind 2 keeps one per element, a group
// of kind 1 one per entry of its element list; a zone query rejects an
// element whose box misses the query box before it runs the shape test.
struct ElementBounds {
    static constexpr uint32_t kStampNum = 82;
    // Bytes of one record in a "zon" file: the two corners and the word.
    static constexpr uint32_t kFileSize = 28;

    float mMin[3] = {};
    int32_t mValue = -1;
    float mMax[3] = {};
    uint32_t mStamps[kStampNum] = {};
};

} // namespace nZone
