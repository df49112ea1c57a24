// Offers arbitrary bytes as vertex and pixel shader byte code to the OpenGL
// device (MojoShader's translation, then the driver's compiler); without a
// context here, to the translation alone. Refused code fails that shader.
#include <memory>
#include <span>
#include <string>

#include "platform/gfx/device_gl.h"
#include "platform/gfx/shader_glsl.h"

namespace {

platform::gfx::Device* fuzzDevice()
{
    static std::unique_ptr<platform::gfx::Device> device = [] {
        platform::gfx::PresentParameters parameters;
        parameters.backBufferWidth = 4;
        parameters.backBufferHeight = 4;
        std::string error;
        return platform::gfx::createGlDevice(parameters, error);
    }();
    return device.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> code(data, size);
    platform::gfx::Device* device = fuzzDevice();
    if (!device) {
        platform::gfx::GlslShader glsl;
        std::string error;
        platform::gfx::translateShader(code, platform::gfx::ShaderKind::Vertex, glsl, error);
        platform::gfx::translateShader(code, platform::gfx::ShaderKind::Pixel, glsl, error);
        return 0;
    }
    platform::gfx::Shader* shader = nullptr;
    if (device->createVertexShader(code, &shader) == platform::gfx::Result::Ok)
        shader->release();
    if (device->createPixelShader(code, &shader) == platform::gfx::Result::Ok)
        shader->release();
    return 0;
}
