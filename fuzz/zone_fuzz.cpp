// "zon" zone resources: every load either fails cleanly or gives a
// resource that saves, reloads and saves again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/collision/zone/zone.h"
#include "engine/collision/zone/zone_layout.h"
#include "engine/core/io/memory_stream.h"

namespace {

std::vector<uint8_t> saveBytes(rZone& zone)
{
    KxMemoryStream stream(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    if (!zone.save(&stream))
        std::abort();
    const auto* data = static_cast<const uint8_t*>(stream.getBuffer());
    return std::vector<uint8_t>(data, data + stream.tell());
}

bool loadBytes(rZone& zone, const uint8_t* data, size_t size)
{
    KxMemoryStream stream(const_cast<uint8_t*>(data), uint32_t(size), KxMemoryStream::FLAG_READ);
    return zone.load(&stream);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* zone = new rZone;
    if (loadBytes(*zone, data, size)) {
        // A layout over the loaded data touches every lookup once.
        {
            cZoneLayout layout;
            layout.setResource(zone);
            layout.update();
        }
        const std::vector<uint8_t> saved = saveBytes(*zone);
        auto* again = new rZone;
        if (!loadBytes(*again, saved.data(), saved.size()) || saveBytes(*again) != saved)
            std::abort();
        again->release();
    }
    zone->release();
    return 0;
}
