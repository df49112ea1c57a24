// Loads arbitrary bytes as a group of "geo2" sets ("geog"). A load must not
// crash or leak; a group that loads is read the way geometry units read it,
// saved, loaded back and saved again, and the two saves must agree.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/collision/geometry/geometry2_group_resource.h"
#include "engine/collision/geometry/geometry2_unit.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    rGeometry2Group resource;
    if (!fuzz_round_trip::loaded(resource, bytes))
        return 0;
    for (uint32_t i = 0; i <= resource.getGeometryNum(); ++i) {
        uGeometry2 unit;
        unit.setResource(resource.getGeometry(i));
        unit.move();
        for (uint32_t k = 0; k <= unit.getGeometryNum(); ++k) {
            unit.getGeometryShape(k);
            unit.getGeometryParam(k);
        }
        unit.shiftOrigin({1, 0, 0}, 1);
        unit.shiftOrigin({-1, 0, 0}, 0);
    }
    fuzz_round_trip::requireStableSave<rGeometry2Group>(resource);
    return 0;
}
