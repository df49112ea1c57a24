#include "engine/sound/sound_bytes.h"

#include <algorithm>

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

std::vector<uint16_t> buildNumberIndex(std::span<const uint16_t> numbers)
{
    uint32_t length = 1;
    for (uint16_t number : numbers)
        if (number != 0xFFFF)
            length = std::max<uint32_t>(length, number + 1u);
    std::vector<uint16_t> index(length, 0xFFFF);
    for (size_t i = 0; i < numbers.size(); ++i)
        if (numbers[i] != 0xFFFF)
            index[numbers[i]] = static_cast<uint16_t>(i);
    return index;
}

int32_t lookupNumberIndex(std::span<const uint16_t> index, uint32_t number)
{
    return number < index.size() && index[number] != 0xFFFF ? index[number] : -1;
}

} // namespace nSoundBytes
