#include "platform/gfx/shader_code.h"

namespace platform::gfx {

namespace {

using namespace shader_token;

// Checked little-endian reads inside one block.
class BlockReader {
public:
    explicit BlockReader(std::span<const uint8_t> bytes) : mBytes(bytes) {}

    bool u16(uint64_t at, uint16_t& out) const
    {
        if (at + 2 > mBytes.size())
            return false;
        out = uint16_t(mBytes[at] | mBytes[at + 1] << 8);
        return true;
    }
    bool u32(uint64_t at, uint32_t& out) const
    {
        if (at + 4 > mBytes.size())
            return false;
        out = uint32_t(mBytes[at]) | uint32_t(mBytes[at + 1]) << 8 | uint32_t(mBytes[at + 2]) << 16 |
              uint32_t(mBytes[at + 3]) << 24;
        return true;
    }
    // A zero-terminated text that ends inside the block.
    bool text(uint64_t at, std::string& out) const
    {
        for (uint64_t i = at; i < mBytes.size(); ++i) {
            if (mBytes[i] == 0) {
                out.assign(reinterpret_cast<const char*>(mBytes.data() + at), size_t(i - at));
                return true;
            }
        }
        return false;
    }

private:
    std::span<const uint8_t> mBytes;
};

// The constant table: offsets are measured from the block's start (the
// word after the "CTAB" tag).
bool readConstantTable(std::span<const uint8_t> block, std::vector<ShaderConstant>& out)
{
    const BlockReader r(block);
    uint32_t size = 0, count = 0, infoOffset = 0;
    if (!r.u32(0, size) || size < kTableHeaderSize || size > block.size() || !r.u32(12, count) ||
        !r.u32(16, infoOffset))
        return false;
    if (uint64_t(infoOffset) + uint64_t(count) * kConstantInfoSize > block.size())
        return false;
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = infoOffset + uint64_t(i) * kConstantInfoSize;
        uint32_t nameOffset = 0, typeOffset = 0;
        uint16_t set = 0, index = 0, registers = 0, type = 0;
        ShaderConstant c;
        if (!r.u32(at, nameOffset) || !r.u16(at + 4, set) || !r.u16(at + 6, index) || !r.u16(at + 8, registers) ||
            !r.u32(at + 12, typeOffset) || !r.text(nameOffset, c.name))
            return false;
        if (set > uint16_t(RegisterSet::Sampler) || uint64_t(typeOffset) + kTypeInfoSize > block.size() ||
            !r.u16(uint64_t(typeOffset) + 2, type))
            return false;
        c.registerSet = RegisterSet(set);
        c.registerIndex = index;
        c.registerCount = registers;
        c.type = ParameterType(type);
        out.push_back(std::move(c));
    }
    return true;
}

void noteOutput(uint32_t parameter, ShaderReflection& out)
{
    if (!(parameter & kParameterBit))
        return;
    const uint32_t type = registerType(parameter);
    const uint32_t number = parameter & kRegisterNumberMask;
    if (type == kRegisterColorOut && number < 8)
        out.colorOutputs |= 1u << number;
    else if (type == kRegisterDepthOut)
        out.depthOutput = true;
}

bool walk(std::span<const uint8_t> code, ShaderReflection& out)
{
    if (code.size() % 4 != 0 || code.size() < 8)
        return false;
    const BlockReader r(code);
    const uint64_t words = code.size() / 4;
    uint32_t version = 0;
    r.u32(0, version);
    const uint32_t kind = version & 0xFFFF0000;
    if (kind != kVertexVersion && kind != kPixelVersion)
        return false;
    out.pixel = kind == kPixelVersion;
    out.version = version & 0xFFFF;
    if ((out.version >> 8) < 2 || (out.version >> 8) > 3)
        return false;
    bool table = false;
    for (uint64_t i = 1; i < words;) {
        uint32_t token = 0;
        r.u32(i * 4, token);
        if (token == kEnd)
            return true;
        const uint32_t opcode = token & kOpcodeMask;
        if (opcode == kCommentOpcode) {
            const uint64_t length = token >> kCommentLengthShift & kCommentLengthMask;
            if (i + 1 + length > words)
                return false;
            uint32_t tag = 0;
            if (!table && length >= 1 && r.u32((i + 1) * 4, tag) && tag == kTableTag) {
                table = true;
                if (!readConstantTable(code.subspan(size_t(i + 2) * 4, size_t(length - 1) * 4), out.constants))
                    return false;
            }
            i += 1 + length;
            continue;
        }
        const uint64_t length = token >> kInstructionLengthShift & kInstructionLengthMask;
        if (i + 1 + length > words)
            return false;
        // The destination is the first parameter; a declaration's comes
        // after its usage token, and constant definitions carry literals.
        if (out.pixel && opcode != kOpDef && opcode != kOpDefI && opcode != kOpDefB) {
            const uint64_t destination = opcode == kOpDcl ? 2 : 1;
            uint32_t parameter = 0;
            if (length >= destination && r.u32((i + destination) * 4, parameter))
                noteOutput(parameter, out);
        }
        i += 1 + length;
    }
    return false;
}

} // namespace

bool reflectShader(std::span<const uint8_t> code, ShaderReflection& out)
{
    out = ShaderReflection();
    if (walk(code, out))
        return true;
    out = ShaderReflection();
    return false;
}

} // namespace platform::gfx
