// Loads arbitrary bytes as an "spkg" shader package against a small shader
// system and looks up the keys the input starts with.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/render/shader_package.h"
#include "fuzz/shader_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::shaderSetup();
    uint32_t keys[2] = {};
    std::memcpy(keys, data, std::min(size, sizeof(keys)));
    std::vector<uint8_t> bytes(data, data + size);
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    rShaderPackage package;
    if (package.load(&stream)) {
        package.findShader(keys[0]);
        package.findShader(keys[0], keys[1]);
        package.findData(keys[1]);
    }
    return 0;
}
