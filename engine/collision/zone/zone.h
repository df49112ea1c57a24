#pragma once
#include <cstdint>

#include "engine/collision/zone/element_bounds.h"

// Zone resource: the authored zones of one layout. Here only what the bounds
// lookups read. The arrays are not owned by these records.
class rZone {
public:
    // Search structure of the layouts built from it: 1 per group, 2 one for
    // the whole layout, anything else none.
    static constexpr uint32_t KIND_GROUPED = 1;
    static constexpr uint32_t KIND_LAYOUT = 2;

    // A group of the resource's elements.
    class cGroupManager {
    public:
        uint32_t mElementNum = 0;
        // One per entry of the group's element list, or null.
        const nZone::ElementBounds* mpElementBounds = nullptr;
    };

    uint32_t mKind = 0;
    uint32_t mElementNum = 0;
    // One per element; read from the zone file only for KIND_LAYOUT.
    const nZone::ElementBounds* mpElementBounds = nullptr;
};
