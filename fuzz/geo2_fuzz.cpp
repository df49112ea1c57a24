// Loads arbitrary bytes as a ride-on geometry set ("geo2"). A load must not
// crash or leak; a set that loads is copied the way carrying units copy it,
// saved, loaded back and saved again, and the two saves must agree.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/collision/scroll/geometry2.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    rGeometry2 resource;
    if (!fuzz_round_trip::loaded(resource, bytes))
        return 0;
    rGeometry2::cGeometryArray copy;
    copy.copyFrom(resource.getGeometryArray(), false, true);

    fuzz_round_trip::requireStableSave<rGeometry2>(resource);
    return 0;
}
