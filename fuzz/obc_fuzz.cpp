// Reads arbitrary bytes as an "obc" collision object. A refused file holds
// no parts or blocks; an accepted one saves, and the saved bytes reload and
// save to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/collision/scroll/collision_obj.h"
#include "engine/core/io/memory_stream.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

std::vector<uint8_t> saved(rCollisionObj& obc)
{
    KxMemoryStream stream(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    check(obc.save(&stream));
    const auto* p = static_cast<const uint8_t*>(stream.getBuffer());
    return {p, p + stream.tell()};
}

bool load(rCollisionObj& obc, const uint8_t* data, size_t size)
{
    KxMemoryStream stream(const_cast<uint8_t*>(data), uint32_t(size), KxMemoryStream::FLAG_READ);
    return obc.load(&stream);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    rCollisionObj obc;
    if (!load(obc, data, size)) {
        check(obc.mpParts == nullptr && obc.mpBlocks == nullptr);
        return 0;
    }
    // Shapes clear their fourth lanes on reading, so the first save may
    // differ from the input; from then on the bytes are fixed.
    const std::vector<uint8_t> first = saved(obc);
    rCollisionObj again;
    check(load(again, first.data(), first.size()));
    check(saved(again) == first);
    return 0;
}
