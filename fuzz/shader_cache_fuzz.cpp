// Loads arbitrary bytes as a one-variant "sch" file against a small shader
// system.
#include <vector>

#include "engine/render/shader_cache.h"
#include "fuzz/shader_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::shaderSetup();
    std::vector<uint8_t> bytes(data, data + size);
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    rShaderCache cache;
    cache.load(&stream);
    return 0;
}
