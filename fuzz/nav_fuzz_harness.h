#pragma once
// Shared by the navigation-data fuzz targets: loads the bytes into a fresh
// resource and, when that succeeds, requires that what it saves loads again
// and saves the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/resource.h"

namespace nav_fuzz {

inline std::vector<uint8_t> saved(cResource& resource)
{
    KxMemoryStream stream(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    if (!resource.save(&stream))
        std::abort();
    const auto* p = static_cast<const uint8_t*>(stream.getBuffer());
    return {p, p + stream.tell()};
}

inline bool loaded(cResource& resource, std::vector<uint8_t>& bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    return resource.load(&stream);
}

template <class R>
int roundTrip(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    R first;
    if (!loaded(first, bytes))
        return 0;
    std::vector<uint8_t> once = saved(first);
    R second;
    if (!loaded(second, once))
        std::abort();
    if (saved(second) != once)
        std::abort();
    return 0;
}

} // namespace nav_fuzz
