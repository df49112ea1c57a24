// Loads arbitrary bytes as a set of joint geometry groups ("geo3"). A load
// must not crash or leak; a set that loads is read the way carrying units
// read it, saved, loaded back and saved again, and the two saves must agree.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/collision/geometry_joint_group.h"
#include "engine/collision/scroll/geometry3.h"
#include "engine/math/geometry/geometry.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    rGeometry3 resource;
    if (!fuzz_round_trip::loaded(resource, bytes))
        return 0;
    for (uint32_t id = 0; id <= resource.getUniqueIDNum(); ++id)
        resource.getGroupByUniqueID(id);
    for (uint32_t g = 0; g <= resource.getGroupNum(); ++g) {
        for (uint32_t i = 0; i <= resource.getGeometryNum(g); ++i) {
            if (const KxGeometry* shape = resource.getGeometry(g, i)) {
                KxVector3 min, max;
                shape->getAABB(&min, &max);
            }
        }
        if (nCollision::cGeometryJointGroup* group = resource.getGroup(g)) {
            nCollision::cGeometryJointGroup copy;
            copy.copyFrom(group, false, true);
        }
    }

    fuzz_round_trip::requireStableSave<rGeometry3>(resource);
    return 0;
}
