#pragma once
#include <cstdint>
#include <vector>

#include "engine/collision/object_base.h"
#include "engine/core/io/memory_stream.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"

// The binary record of a node or geometry as bytes, and back.
inline std::vector<uint8_t> writeRecord(nCollision::cObjectBase& object, bool* ok = nullptr)
{
    std::vector<uint8_t> block(1u << 16);
    KxMemoryStream stream(block.data(), uint32_t(block.size()), KxMemoryStream::FLAG_WRITE);
    bool written = false;
    {
        KxStreamWriter writer(&stream, 4096, 0);
        written = object.write(writer, stream);
        writer.flush();
    }
    if (ok)
        *ok = written;
    block.resize(stream.tell());
    return block;
}

// Also tells how many bytes the read consumed.
inline bool readRecord(nCollision::cObjectBase& object, const std::vector<uint8_t>& bytes, uint32_t* consumed = nullptr)
{
    std::vector<uint8_t> copy = bytes;
    KxMemoryStream stream(copy.data(), uint32_t(copy.size()), KxMemoryStream::FLAG_READ);
    bool ok = false;
    {
        KxStreamReader reader(&stream, 4096);
        ok = object.read(reader, stream);
    }
    if (consumed)
        *consumed = stream.tell();
    return ok;
}

inline void appendU32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}
