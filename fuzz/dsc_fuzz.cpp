// Loads arbitrary bytes as a mesh skinned to a model ("dsc"). A refused file
// leaves the resource empty; an accepted one saves bytes that load and save
// the same again, and a body built over it skins, refits and bounds every
// part without reading outside its tables.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/collision/dynamic_sbc.h"
#include "engine/collision/scroll/dynamic_sbc_resource.h"
#include "engine/model/model.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    auto* resource = new rDynamicSbc;
    if (!fuzz_round_trip::loaded(*resource, bytes)) {
        fuzz_round_trip::require(resource->getVertexNum() == 0 && resource->getPartNum() == 0 &&
                                 resource->getBoneNum() == 0);
        resource->release();
        return 0;
    }
    fuzz_round_trip::requireStableSave<rDynamicSbc>(*resource);

    // Every joint number maps to a joint, so every bone of the map is used.
    uModel owner;
    owner.mJoints.resize(2);
    owner.mJoints[1].mWmat.setRow(3, {1.0f, 2.0f, 3.0f, 1.0f});
    for (uint32_t j = 0; j < uModel::kJointNumberNum; ++j)
        owner.mJointNumberTable[j] = uint8_t(j & 1);
    uDynamicSbc body;
    body.setOwner(&owner, resource);
    resource->release();
    body.mFlgMultiThread = false;
    body.update(true, true, true, true);
    for (uint32_t p = 0; p < body.getPartTreeNum(); ++p)
        body.getPartTriangle(p, 0, 0);
    return 0;
}
