#pragma once
// Streams over test bytes and the bytes a resource's save writes.
#include <cstdint>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"
#include "engine/framework/resource.h"

namespace kx::test::nav {

using Bytes = std::vector<uint8_t>;

inline bool loadFrom(cResource& resource, Bytes bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    return resource.load(&stream);
}

inline Bytes saveOf(cResource& resource)
{
    KxMemoryStream stream(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    if (!resource.save(&stream))
        return {};
    const auto* p = static_cast<const uint8_t*>(stream.getBuffer());
    return {p, p + stream.tell()};
}

} // namespace kx::test::nav
