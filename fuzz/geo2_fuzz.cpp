// Loads arbitrary bytes as a ride-on geometry set ("geo2"). A load must not
// crash or leak; a set that loads is copied the way carrying units copy it,
// saved, loaded back and saved again, and the two saves must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/collision/scroll/geometry2.h"
#include "engine/core/io/memory_stream.h"

namespace {

bool loadFrom(rGeometry2& resource, const uint8_t* data, size_t size)
{
    KxMemoryStream stream(const_cast<uint8_t*>(data), uint32_t(size), KxMemoryStream::FLAG_READ);
    return resource.load(&stream);
}

std::vector<uint8_t> saveOut(rGeometry2& resource)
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
    rGeometry2 resource;
    if (!loadFrom(resource, data, size))
        return 0;
    rGeometry2::cGeometryArray copy;
    copy.copyFrom(resource.getGeometryArray(), false, true);

    const std::vector<uint8_t> first = saveOut(resource);
    rGeometry2 again;
    if (!loadFrom(again, first.data(), first.size()))
        std::abort();
    if (saveOut(again) != first)
        std::abort();
    return 0;
}
