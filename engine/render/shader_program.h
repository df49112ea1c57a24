#pragma once
#include <cstdint>
#include <span>

namespace platform::gfx {
class Shader;
class VertexDeclaration;
} // namespace platform::gfx

namespace nDraw {

// One compiled variant of a technique pass: the device shaders and
// declaration (shared through the shader system's device-object table)
// and the binding words that map shader registers to package objects. One
// block: this header, the binding words, the referenced object indices.
// Submission applies it as the shader pair of a material block.
struct ShaderProgram {
    // Stage header word: bindings in this group order.
    static constexpr uint32_t kTotalMask = 0xFF;
    static constexpr uint32_t kSamplerShift = 8, kSamplerMask = 0xF;
    static constexpr uint32_t kFloatShift = 12, kFloatMask = 0x7F;
    static constexpr uint32_t kIntShift = 19, kIntMask = 0xF;
    static constexpr uint32_t kBoolShift = 23, kBoolMask = 0x1F;
    static constexpr uint32_t kSizeShift = 28, kSizeMask = 0xF;
    // Sampler binding: register, texture position, sampler-state position.
    static constexpr uint32_t kSamplerRegisterMask = 0xFFF;
    static constexpr uint32_t kSamplerTextureShift = 12, kSamplerTextureMask = 0x3FF;
    static constexpr uint32_t kSamplerStateShift = 22, kSamplerStateMask = 0x3FF;
    // Sampler texture or state position when the shader names none (or an
    // object of another kind): no texture, the default sampler state.
    static constexpr uint32_t kNoObject = 0x3FF;
    // Constant binding: convert flag, buffer position, offset field, first
    // register, register count.
    static constexpr uint32_t kConvertBit = 0x1;
    static constexpr uint32_t kBufferShift = 1, kBufferMask = 0x1F;
    static constexpr uint32_t kOffsetShift = 6, kOffsetMask = 0x3FF;
    static constexpr uint32_t kRegisterShift = 16, kRegisterMask = 0xFF;
    static constexpr uint32_t kCountShift = 24, kCountMask = 0xFF;
    // Texture-size binding: texture position and value kind.
    static constexpr uint32_t kSizeTextureShift = 1, kSizeTextureMask = 0x7F;
    static constexpr uint32_t kSizeKindShift = 8, kSizeKindMask = 0xFF;
    static constexpr uint32_t kSizeKindSize = 7;
    static constexpr uint32_t kSizeKindInverse = 3;
    // Outputs: bit n colour output n, bit 8 depth.
    static constexpr uint32_t kDepthOutput = 0x100;

    uint32_t mOutputs = 0;
    uint32_t* mpBindings = nullptr;
    uint32_t mVertexHeader = 0;
    uint32_t mPixelHeader = 0;
    platform::gfx::Shader* mpVertexShader = nullptr;
    platform::gfx::Shader* mpPixelShader = nullptr;
    platform::gfx::VertexDeclaration* mpDeclaration = nullptr;
    uint32_t* mpObjects = nullptr;
    uint32_t mObjectNum = 0;

    // One block with room for the arrays, copied in; null when memory is
    // exhausted. The device objects are not referenced.
    static ShaderProgram* create(std::span<const uint32_t> bindings, std::span<const uint32_t> objects);
    static void destroy(ShaderProgram* program);

    uint32_t getBindingNum() const { return (mVertexHeader & kTotalMask) + (mPixelHeader & kTotalMask); }
    std::span<const uint32_t> getVertexBindings() const { return {mpBindings, mVertexHeader & kTotalMask}; }
    std::span<const uint32_t> getPixelBindings() const
    {
        return {mpBindings + (mVertexHeader & kTotalMask), mPixelHeader & kTotalMask};
    }
};

} // namespace nDraw
