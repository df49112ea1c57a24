// Loads arbitrary bytes as a set of joint geometry groups ("geo3"). A load
// must not crash or leak; a set that loads is read the way carrying units
// read it, saved, loaded back and saved again, and the two saves must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/collision/geometry_joint_group.h"
#include "engine/collision/scroll/geometry3.h"
#include "engine/core/io/memory_stream.h"
#include "engine/math/geometry/geometry.h"

namespace {

bool loadFrom(rGeometry3& resource, const uint8_t* data, size_t size)
{
    KxMemoryStream stream(const_cast<uint8_t*>(data), uint32_t(size), KxMemoryStream::FLAG_READ);
    return resource.load(&stream);
}

std::vector<uint8_t> saveOut(rGeometry3& resource)
{
    KxMemoryStream stream(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    if (!resource.save(&stream))
        std::abort();
    const auto* p = static_cast<const uint8_t*>(stream.getBuffer());
    return {p, p + stream.tell()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    rGeometry3 resource;
    if (!loadFrom(resource, data, size))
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

    const std::vector<uint8_t> first = saveOut(resource);
    rGeometry3 again;
    if (!loadFrom(again, first.data(), first.size()))
        std::abort();
    if (saveOut(again) != first)
        std::abort();
    return 0;
}
