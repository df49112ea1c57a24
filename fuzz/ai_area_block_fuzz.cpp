// Reads arbitrary bytes as a binary area block; a block that reads writes
// and reads again to the same bytes.
#include <cstdlib>
#include <vector>

#include "engine/ai/navdata/ai_path_base.h"
#include "engine/core/io/memory_stream.h"
#include "engine/core/serial/stream_reader.h"
#include "engine/core/serial/stream_writer.h"

namespace {

bool readFrom(rAIPathBase& base, std::vector<uint8_t>& bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    KxStreamReader reader(&stream, 4096);
    return base.readArea(&reader);
}

std::vector<uint8_t> written(rAIPathBase& base)
{
    KxMemoryStream stream(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    {
        KxStreamWriter writer(&stream, 4096, 4096);
        base.writeArea(&writer);
    }
    const auto* p = static_cast<const uint8_t*>(stream.getBuffer());
    return {p, p + stream.tell()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    rAIPathBase first;
    if (!readFrom(first, bytes))
        return 0;
    std::vector<uint8_t> once = written(first);
    rAIPathBase second;
    if (!readFrom(second, once) || written(second) != once)
        std::abort();
    return 0;
}
