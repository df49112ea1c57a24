#pragma once
// Loading and saving an effect resource through memory streams.
#include <cstdint>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/framework/resource.h"

namespace kx::test {

inline bool loadFrom(cResource& resource, std::vector<uint8_t> bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    return resource.load(&stream);
}

// The saved bytes; empty when save reports failure.
inline std::vector<uint8_t> savedBytes(cResource& resource)
{
    KxMemoryStream stream(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    if (!resource.save(&stream))
        return {};
    const auto* p = static_cast<const uint8_t*>(stream.getBuffer());
    return {p, p + stream.tell()};
}

} // namespace kx::test
