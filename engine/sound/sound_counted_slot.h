#pragma once

// Points a counted slot at `resource` (null clears it): the new reference is
// taken before the old one is dropped, so the same resource may be set again.
template <typename Resource>
void holdCounted(Resource*& slot, Resource* resource)
{
    if (resource) {
        resource->addRef();
    }
    if (slot) {
        slot->release();
    }
    slot = resource;
}
