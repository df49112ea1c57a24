#pragma once
// Shared by the fuzz targets of resources that save: what a resource loaded
// from fuzz bytes saves must load again and save the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/resource.h"

namespace fuzz_round_trip {

// Stops the run (a finding) when the condition does not hold.
inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

inline std::vector<uint8_t> saved(cResource& resource)
{
    KxMemoryStream stream(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    require(resource.save(&stream));
    const auto* p = static_cast<const uint8_t*>(stream.getBuffer());
    return {p, p + stream.tell()};
}

inline bool loaded(cResource& resource, std::vector<uint8_t>& bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    return resource.load(&stream);
}

// The resource's save loads into a fresh R, which saves the same bytes.
template <class R>
void requireStableSave(cResource& resource)
{
    std::vector<uint8_t> once = saved(resource);
    R second;
    require(loaded(second, once));
    require(saved(second) == once);
}

// Loads the bytes into a fresh R; when that succeeds, its save is stable.
template <class R>
int roundTrip(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    R first;
    if (loaded(first, bytes))
        requireStableSave<R>(first);
    return 0;
}

} // namespace fuzz_round_trip
