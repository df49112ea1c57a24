#pragma once
#include <cstdint>

#include "engine/core/io/stream.h"
#include "engine/core/serial/stream_reader.h"

// Bounds shared by the navigation-data readers: a count is believed only
// when the bytes still unread could hold that many records of their
// smallest size, so a hostile count never sizes an allocation.
namespace nNavRead {

// The deepest quad tree a file may ask for.
inline constexpr uint32_t kMaxTreeDepth = 8;

inline uint64_t bytesLeft(const KxStreamReader& reader)
{
    KxStream* stream = reader.getStream();
    if (!stream)
        return 0;
    const uint32_t size = stream->getSize();
    const uint32_t at = reader.tell();
    return size > at ? size - at : 0;
}

inline bool fits(const KxStreamReader& reader, uint64_t count, uint64_t minRecordSize)
{
    return count * minRecordSize <= bytesLeft(reader);
}

} // namespace nNavRead
