#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Reader of compiled shader-model-2 and -3 byte code (the public token
// format): the constant table carried in its "CTAB" comment block and the
// colour and depth outputs a pixel program writes. Stands in for the
// constant-table and output-semantics calls of the original graphics
// library. The byte code comes from files: every length, offset and count
// is checked, and a malformed blob is refused as a whole.
namespace platform::gfx {

// Register file a constant lives in.
enum class RegisterSet : uint16_t { Bool = 0, Int4 = 1, Float4 = 2, Sampler = 3 };

// Declared type of a constant (the table's type record).
enum class ParameterType : uint16_t {
    Void = 0,
    Bool = 1,
    Int = 2,
    Float = 3,
    String = 4,
    Texture = 5,
    Sampler = 10,
    Sampler1D = 11,
    Sampler2D = 12,
    Sampler3D = 13,
    SamplerCube = 14,
};

struct ShaderConstant {
    std::string name;
    RegisterSet registerSet = RegisterSet::Float4;
    uint16_t registerIndex = 0;
    uint16_t registerCount = 0;
    ParameterType type = ParameterType::Void;
};

struct ShaderReflection {
    bool pixel = false;
    // Major << 8 | minor.
    uint32_t version = 0;
    // In table order; empty when the code has no constant table.
    std::vector<ShaderConstant> constants;
    // Pixel programs: bit n for each colour output n written.
    uint32_t colorOutputs = 0;
    bool depthOutput = false;
};

// Token values of the format, named once.
namespace shader_token {
constexpr uint32_t kVertexVersion = 0xFFFE0000;
constexpr uint32_t kPixelVersion = 0xFFFF0000;
constexpr uint32_t kEnd = 0x0000FFFF;
constexpr uint32_t kCommentOpcode = 0xFFFE;
constexpr uint32_t kCommentLengthShift = 16;
constexpr uint32_t kCommentLengthMask = 0x7FFF;
constexpr uint32_t kInstructionLengthShift = 24;
constexpr uint32_t kInstructionLengthMask = 0xF;
constexpr uint32_t kOpcodeMask = 0xFFFF;
constexpr uint32_t kOpDcl = 0x1F;
constexpr uint32_t kOpDefB = 0x2F;
constexpr uint32_t kOpDefI = 0x30;
constexpr uint32_t kOpDef = 0x51;
constexpr uint32_t kParameterBit = 0x80000000;
constexpr uint32_t kRegisterNumberMask = 0x7FF;
constexpr uint32_t kRegisterColorOut = 8;
constexpr uint32_t kRegisterDepthOut = 9;
constexpr uint32_t kTableTag = 0x42415443; // "CTAB"
constexpr uint32_t kTableHeaderSize = 28;
constexpr uint32_t kConstantInfoSize = 20;
constexpr uint32_t kTypeInfoSize = 16;
// A parameter token's register type (bits 28-30 and 11-12).
constexpr uint32_t registerType(uint32_t parameter)
{
    return (parameter >> 28 & 7) | (parameter >> 8 & 0x18);
}
} // namespace shader_token

// Reads code into out; false (out emptied) when the code is malformed: not
// whole words, no version token of model 2 or 3, an instruction or comment
// running past the end, no end token, or a constant table whose offsets,
// counts or names leave its block.
bool reflectShader(std::span<const uint8_t> code, ShaderReflection& out);

} // namespace platform::gfx
