// Shader byte code as the shader system receives it from cache files.
#include <cstddef>
#include <cstdint>

#include "platform/gfx/shader_code.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::gfx::ShaderReflection reflection;
    platform::gfx::reflectShader({data, size}, reflection);
    return 0;
}
