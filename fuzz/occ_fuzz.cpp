// Loads arbitrary bytes as an "occ" file over a resource holding quads,
// saves what it holds and checks that the saved bytes load back the same.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/render/occluder_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    KxMemoryStream in(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    rOccluder resource;
    resource.resetQuads(2);
    const bool loaded = resource.load(&in);
    if (!loaded && resource.getQuadNum() != 2)
        std::abort();
    KxMemoryStream out;
    resource.save(&out);
    KxMemoryStream back(out.getBuffer(), out.getSize(), KxMemoryStream::FLAG_READ);
    rOccluder again;
    if (!again.load(&back) || again.getQuadNum() != resource.getQuadNum())
        std::abort();
    for (uint32_t i = 0; i < again.getQuadNum(); ++i) {
        if (again.getQuad(i)->mActive != resource.getQuad(i)->mActive ||
            std::memcmp(again.getQuad(i)->mQuad, resource.getQuad(i)->mQuad, sizeof(KxVector4) * 4) != 0)
            std::abort();
    }
    return 0;
}
