#include "platform/gfx/shader_glsl.h"

#include <mojoshader/mojoshader.h>

#include "platform/gfx/shader_token_check.h"

namespace platform::gfx {

namespace {

constexpr uint32_t kMaxShaderVersion = 0x300;
constexpr uint32_t kMaxAttributes = 16;

// Runs the program's own main, then moves the position to OpenGL's
// conventions (see translateShader).
constexpr const char* kVertexEpilogue = R"(
uniform vec4 kx_posFixup;
void main()
{
    kx_main();
    gl_Position.x += kx_posFixup.x * gl_Position.w;
    gl_Position.y = kx_posFixup.y * gl_Position.w - gl_Position.y;
    gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;
}
)";

struct ParseResult {
    const MOJOSHADER_parseData* data = nullptr;
    ~ParseResult() { MOJOSHADER_freeParseData(data); }
};

} // namespace

bool translateShader(std::span<const uint8_t> code, ShaderKind kind, GlslShader& out, std::string& error)
{
    out = {};
    out.kind = kind;
    if (checkShaderByteCode(code, kind, kMaxShaderVersion) != Result::Ok) {
        error = "not shader byte code of its kind";
        return false;
    }
    // The translator trusts the token stream; hostile code stops here.
    if (!checkShaderTokens(code, kind == ShaderKind::Pixel, error))
        return false;
    ParseResult parse;
    parse.data = MOJOSHADER_parse(MOJOSHADER_PROFILE_GLSL120, "main", code.data(), unsigned(code.size()), nullptr, 0,
                                  nullptr, 0, nullptr, nullptr, nullptr);
    const MOJOSHADER_parseData& d = *parse.data;
    if (d.error_count > 0) {
        error = d.errors[0].error ? d.errors[0].error : "refused";
        return false;
    }
    const MOJOSHADER_shaderType expected = kind == ShaderKind::Vertex ? MOJOSHADER_TYPE_VERTEX : MOJOSHADER_TYPE_PIXEL;
    if (d.shader_type != expected || !d.output || d.output_len <= 0) {
        error = "no program of its kind";
        return false;
    }
    out.source.assign(d.output, size_t(d.output_len));
    out.uniformArray = kind == ShaderKind::Vertex ? "vs_uniforms_vec4" : "ps_uniforms_vec4";
    for (int i = 0; i < d.uniform_count; ++i) {
        const MOJOSHADER_uniform& u = d.uniforms[i];
        if (u.type != MOJOSHADER_UNIFORM_FLOAT)
            continue;
        const uint32_t count = u.array_count > 0 ? uint32_t(u.array_count) : 1;
        if (u.index < 0 || uint64_t(u.index) + count > kConstantRegisters) {
            error = "constant register out of range";
            return false;
        }
        out.registers.push_back({uint32_t(u.index), count});
    }
    for (int i = 0; i < d.sampler_count; ++i) {
        const MOJOSHADER_sampler& s = d.samplers[i];
        if (s.index < 0 || uint32_t(s.index) >= kSamplerCount || !s.name) {
            error = "sampler out of range";
            return false;
        }
        out.samplers.push_back({uint32_t(s.index), s.name});
    }
    if (kind == ShaderKind::Vertex) {
        for (int i = 0; i < d.attribute_count; ++i) {
            const MOJOSHADER_attribute& a = d.attributes[i];
            if (a.usage < MOJOSHADER_USAGE_POSITION || a.usage > MOJOSHADER_USAGE_SAMPLE || a.index < 0 ||
                a.index > 255 || !a.name || out.attributes.size() >= kMaxAttributes) {
                error = "vertex input out of range";
                return false;
            }
            out.attributes.push_back({DeclUsage(a.usage), uint8_t(a.index), a.name});
        }
        // The program's main runs inside ours, which fixes the position up.
        const size_t main = out.source.find("void main()");
        if (main == std::string::npos) {
            error = "no main function";
            return false;
        }
        out.source.replace(main, 11, "void kx_main()");
        out.source += kVertexEpilogue;
    }
    return true;
}

} // namespace platform::gfx
