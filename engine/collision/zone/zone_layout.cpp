#include "engine/collision/zone/zone_layout.h"

const nZone::ElementBounds*
cZoneLayout::cInGameGroupManager::getElementBounds(const nZone::cLayoutElement& element) const
{
    const rZone::cGroupManager* group = mpResourceGroupManager;
    if (!group || !group->mpElementBounds || element.mIndexOfLayoutGroup >= group->mElementNum)
        return nullptr;
    return &group->mpElementBounds[element.mIndexOfLayoutGroup];
}

const nZone::ElementBounds* cZoneLayout::getElementBounds(const nZone::cLayoutElement& element) const
{
    // Every kind is checked: only kind-2 zones read records from the file,
    // and an index is only trusted once it is known to lie inside them.
    const rZone* zone = mpNativeResource;
    if (!zone || !zone->mpElementBounds || element.mIndex >= zone->mElementNum)
        return nullptr;
    return &zone->mpElementBounds[element.mIndex];
}
