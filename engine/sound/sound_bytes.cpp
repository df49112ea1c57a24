#include "engine/sound/sound_bytes.h"

#include "engine/core/io/stream.h"
#include "engine/core/serial/stream_reader.h"

namespace nSoundBytes {

bool textFits(std::span<const uint8_t> block, uint64_t offset, uint32_t* length)
{
    if (offset >= block.size())
        return false;
    const auto* begin = block.data() + offset;
    const void* end = std::memchr(begin, 0, block.size() - offset);
    if (!end)
        return false;
    *length = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - begin);
    return true;
}

bool readWhole(KxStream* stream, std::vector<uint8_t>& out)
{
    out.clear();
    if (!stream)
        return false;
    const uint32_t size = stream->getSize();
    if (size == 0)
        return false;
    out.resize(size);
    KxStreamReader reader(stream, 4096);
    return reader.read(out.data(), size) == size;
}

bool readTable(KxStream* stream, uint32_t magic, uint32_t version, uint32_t headerSize, std::vector<uint8_t>& out)
{
    return readWhole(stream, out) && out.size() >= headerSize && le32(out.data()) == magic &&
           le32(out.data() + 4) == version;
}

} // namespace nSoundBytes
