#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/device.h"

namespace platform::gfx {

// A vertex input the translated program reads, by declaration usage.
struct GlslAttribute {
    DeclUsage usage = DeclUsage::Position;
    uint8_t usageIndex = 0;
    std::string name;
};

// Float constant registers packed, in order, into the program's one vec4
// array ("vs_uniforms_vec4" / "ps_uniforms_vec4").
struct GlslRegisterRange {
    uint32_t firstRegister = 0;
    uint32_t count = 0;
};

struct GlslSampler {
    uint32_t index = 0;
    std::string name;
};

// Shader byte code turned into GLSL by MojoShader, with what the device
// binds: attributes, constant registers and samplers.
struct GlslShader {
    ShaderKind kind = ShaderKind::Vertex;
    std::string source;
    std::string uniformArray;
    std::vector<GlslRegisterRange> registers;
    std::vector<GlslAttribute> attributes;
    std::vector<GlslSampler> samplers;
};

// The uniform a translated vertex program reads its position fix-up from:
// x, y are one pixel of the viewport in clip units.
inline constexpr const char* kPositionFixupUniform = "kx_posFixup";

// Translates byte code that passed checkShaderByteCode for its kind. The
// vertex program keeps the graphics library's conventions on OpenGL: it
// moves positions by half a pixel, turns the picture upside down (targets
// hold their top row first) and maps depth 0..1 onto OpenGL's -1..1. False
// with MojoShader's first complaint in error when the code is refused.
bool translateShader(std::span<const uint8_t> code, ShaderKind kind, GlslShader& out, std::string& error);

} // namespace platform::gfx
