// Hands arbitrary bytes to the byte-code check and to both shader
// creations of the reference device; an accepted blob must keep its bytes.
#include <cstring>

#include "fuzz/render_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::gfx::Device& device = *fuzz::renderSetup().render->getDevice();
    const std::span<const uint8_t> code(data, size);
    for (platform::gfx::ShaderKind kind : {platform::gfx::ShaderKind::Vertex, platform::gfx::ShaderKind::Pixel}) {
        platform::gfx::checkShaderByteCode(code, kind, 0x300);
        platform::gfx::Shader* shader = nullptr;
        const platform::gfx::Result result = kind == platform::gfx::ShaderKind::Vertex
                                                 ? device.createVertexShader(code, &shader)
                                                 : device.createPixelShader(code, &shader);
        if ((result == platform::gfx::Result::Ok) != (shader != nullptr))
            __builtin_trap();
        if (shader) {
            if (shader->getByteCode().size() != size || std::memcmp(shader->getByteCode().data(), data, size) != 0)
                __builtin_trap();
            shader->release();
        }
    }
    return 0;
}
