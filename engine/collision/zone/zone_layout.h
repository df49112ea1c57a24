#pragma once
#include "engine/collision/zone/element_bounds.h"
#include "engine/collision/zone/layout_element.h"
#include "engine/collision/zone/zone.h"

// One live instance of a zone resource; here only the bounds lookups that
// zone queries run before an element's shape test.
class cZoneLayout {
public:
    // The live side of one resource group.
    class cInGameGroupManager {
    public:
        // The group's record at the element's position in the group; null
        // without a group or for a position not below the group's count.
        const nZone::ElementBounds* getElementBounds(const nZone::cLayoutElement& element) const;

        const rZone::cGroupManager* mpResourceGroupManager = nullptr;
    };

    // The resource's record at the element's layout index; null without a
    // resource, without records, or for an index not below the element
    // count, whatever the zone's kind.
    const nZone::ElementBounds* getElementBounds(const nZone::cLayoutElement& element) const;

    const rZone* mpNativeResource = nullptr;
};
