// Loads arbitrary bytes as a vertices resource ("vts"); a loaded file reads
// every vertex and must save and load again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/effect/vertices.h"
#include "fuzz/resource_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    rVertices vertices;
    if (!fuzz_round_trip::loaded(vertices, bytes))
        return 0;
    for (uint32_t i = 0; i <= vertices.getVertexNum(); ++i)
        vertices.getVertex(i);
    fuzz_round_trip::requireStableSave<rVertices>(vertices);
    return 0;
}
