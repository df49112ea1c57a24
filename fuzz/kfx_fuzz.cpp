// Loads arbitrary bytes as a "kfx" shader description file.
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/render/shader2_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    rShader2 package;
    package.load(&stream);
    return 0;
}
