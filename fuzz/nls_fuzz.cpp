// Loads arbitrary bytes as a nulls resource ("nls"); a loaded file decodes
// every null (and one past them) and must save and load again to the same
// bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/effect/nulls.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    rNulls nulls;
    if (!fuzz_round_trip::loaded(nulls, bytes))
        return 0;
    for (uint32_t i = 0; i <= nulls.getNullsCount(); ++i)
        nulls.getMatrix(i);
    fuzz_round_trip::requireStableSave<rNulls>(nulls);
    return 0;
}
