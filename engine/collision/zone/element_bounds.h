#pragma once

namespace nZone {

// Bounds record of one zone element: its box, minimum then maximum corner.
// The fourth component of each corner is not part of the box. A zone
// resource keeps one per element, a resource group one per entry; a zone
// query rejects an element whose box misses the query box before it runs
// the element's shape test.
struct ElementBounds {
    float mMin[4];
    float mMax[4];
};

} // namespace nZone
