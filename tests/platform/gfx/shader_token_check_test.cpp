#include "platform/gfx/shader_token_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/shader_glsl.h"
#include "tests/platform/gfx/shader_assembly.h"

using namespace platform::gfx;
using gfx_test::assemble;

namespace {

// Token builders for hand-made streams.
constexpr uint32_t kPs30 = 0xFFFF0300;
constexpr uint32_t kVs30 = 0xFFFE0300;
constexpr uint32_t kEnd = 0x0000FFFF;
constexpr uint32_t kTemp = 0, kInput = 1, kConst = 2, kAddress = 3, kConstInt = 7, kColorOut = 8, kSampler = 10,
                   kConstBank2 = 11, kLoop = 15, kLabel = 18;
constexpr uint32_t kMov = 1, kAdd = 2, kCall = 25, kLoopOp = 27, kRet = 28, kEndLoop = 29, kLabelOp = 30, kRep = 38,
                   kEndRep = 39, kIf = 40, kElse = 42, kEndIf = 43, kBreak = 44, kTexld = 66;

constexpr uint32_t op(uint32_t opcode, uint32_t length, uint32_t control = 0)
{
    return opcode | control << 16 | length << 24;
}
constexpr uint32_t reg(uint32_t type, uint32_t number)
{
    return 0x80000000 | (type & 7) << 28 | (type & 0x18) << 8 | number;
}
constexpr uint32_t dst(uint32_t type, uint32_t number)
{
    return reg(type, number) | 0xF << 16;
}
constexpr uint32_t src(uint32_t type, uint32_t number)
{
    return reg(type, number) | 0xE4 << 16;
}
constexpr uint32_t kRelative = 0x2000;

std::vector<uint8_t> bytes(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(w >> (8 * i)));
    }
    return out;
}

// A pixel program: body, then the colour write and the end.
std::vector<uint8_t> pixel(std::vector<uint32_t> body)
{
    body.insert(body.begin(), kPs30);
    for (uint32_t w : {op(kMov, 2), dst(kColorOut, 0), src(kTemp, 0), kEnd})
        body.push_back(w);
    return bytes(body);
}

const uint32_t kMovR0C0[] = {op(kMov, 2), dst(kTemp, 0), src(kConst, 0)};

} // namespace

TEST(ShaderTokenCheck, AcceptsWhatTheAssemblerWrites)
{
    const char* const sources[] = {
        "vs_2_0\ndcl_position v0\ndcl_color v1\nmov oPos, v0\nmov oD0, v1\n",
        "vs_2_0\ndcl_position v0\nmova a0.x, v0.x\nmov oPos, c[a0.x+2]\n",
        "vs_3_0\ndcl_position v0\ndcl_position o0\nmov r0, c0\nloop aL, i0\nadd r0, r0, c[aL+1]\nendloop\nmov o0, r0\n",
        "vs_3_0\ndcl_position v0\ndcl_position o0\ncall l0\nmov o0, v0\nret\nlabel l0\nmov r0, c0\nret\n",
        "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_2d s0\ntexldl r0, v0, s0\nmov o0, r0\n",
        "ps_2_0\ndcl t0.xy\ndcl_2d s3\ntexld r0, t0, s3\nmov oC0, r0\n",
        "ps_2_0\ndcl t0\ndcl_2d s0\ntexldp r0, t0, s0\nmov_sat oC0, r0\n",
        "ps_2_0\ndcl t0\nsincos r0.xy, t0.x, c0, c1\nmov oC0, r0\n",
        "ps_2_x\ndcl t0\nmov oC0, t0\n",
        "ps_3_0\ndcl_texcoord0 v0\nmov r0, c0\nrep i0\nadd r0, r0, v0\nendrep\nif b0\nmov r0, c1\nelse\nmov r0, "
        "c2\nendif\nmov oC0, r0\n",
        "ps_3_0\ndcl_texcoord0 v0\nrep i0\nif_lt v0.x, c0.x\nbreak\nendif\nbreak_gt v0.x, c1.x\nendrep\nmov oC0, v0\n",
        "ps_3_0\ndcl_texcoord0 v0\ndcl_2d s0\ntexldd r0, v0, s0, v0, v0\ndsx r1, v0\ntexkill r0\nmov oC0, r0\n",
        "ps_3_0\ndef c0, 1, 2, 3, 4\ndefi i0, 3, 0, 1, 0\ndefb b0, true\ndcl vFace\ndcl vPos.xy\nmov oC0, c0\nmov "
        "oDepth, c0.x\n",
    };
    for (const char* source : sources) {
        const std::vector<uint8_t> code = assemble(source);
        std::string error;
        EXPECT_TRUE(checkShaderTokens(code, source[0] == 'p', error)) << source << ": " << error;
    }
}

TEST(ShaderTokenCheck, RefusesMalformedStreamsWithAReason)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        bool pixel;
    };
    const Case cases[] = {
        {"vertex code as a pixel program", bytes({kVs30, kEnd}), true},
        {"shader model 1", bytes({0xFFFF0104, kEnd}), true},
        {"shader model 4", bytes({0xFFFF0400, kEnd}), true},
        {"not whole words", {0x00, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}, true},
        {"no end token", bytes({kPs30, op(kMov, 2), dst(kColorOut, 0), src(kConst, 0)}), true},
        {"words after the end", bytes({kPs30, kEnd, 0, kEnd}), true},
        {"comment past the end", bytes({kPs30, 0x0004FFFE, 0, kEnd}), true},
        {"instruction past the end", bytes({kPs30, op(kMov, 4), dst(kColorOut, 0), src(kConst, 0), kEnd}), true},
        {"unknown opcode", pixel({op(0x70, 0)}), true},
        {"length longer than the parameters", pixel({op(kMov, 3), dst(kTemp, 0), src(kConst, 0), src(kConst, 1)}),
         true},
        {"parameter without marker bit", pixel({op(kMov, 2), dst(kTemp, 0), 0x00E40000}), true},
        {"constant bank 2", pixel({op(kMov, 2), dst(kTemp, 0), src(kConstBank2, 0)}), true},
        {"temporary 32", pixel({op(kMov, 2), dst(kTemp, 32), src(kConst, 0)}), true},
        {"constant 256", pixel({op(kMov, 2), dst(kTemp, 0), src(kConst, 256)}), true},
        {"result shift", pixel({op(kMov, 2), dst(kTemp, 0) | 1u << 24, src(kConst, 0)}), true},
        {"relative temporary",
         bytes({kVs30, op(kMov, 3), dst(6, 0), src(kTemp, 0) | kRelative, src(kAddress, 0), kEnd}), false},
        {"relative through r0", bytes({kVs30, op(kMov, 3), dst(6, 0), src(kConst, 0) | kRelative, src(kTemp, 0), kEnd}),
         false},
        {"relative through a1",
         bytes({kVs30, op(kMov, 3), dst(6, 0), src(kConst, 0) | kRelative, src(kAddress, 1), kEnd}), false},
        {"texld from a constant", pixel({op(kTexld, 3), dst(kTemp, 0), src(kInput, 0), src(kConst, 0)}), true},
        {"loop over aL 5", pixel({op(kLoopOp, 2), src(kLoop, 5), src(kConstInt, 0), op(kEndLoop, 0)}), true},
        {"loop over a temporary", pixel({op(kLoopOp, 2), src(kTemp, 0), src(kConstInt, 0), op(kEndLoop, 0)}), true},
        {"endif without if", pixel({op(kEndIf, 0)}), true},
        {"second else", pixel({op(kIf, 1), src(14, 0), op(kElse, 0), op(kElse, 0), op(kEndIf, 0)}), true},
        {"endloop closing a rep", pixel({op(kRep, 1), src(kConstInt, 0), op(kEndLoop, 0)}), true},
        {"if left open", pixel({op(kIf, 1), src(14, 0)}), true},
        {"break outside a loop", pixel({op(kBreak, 0)}), true},
        {"five nested reps",
         pixel({op(kRep, 1), src(kConstInt, 0), op(kRep, 1), src(kConstInt, 0), op(kRep, 1), src(kConstInt, 0),
                op(kRep, 1), src(kConstInt, 0), op(kRep, 1), src(kConstInt, 0), op(kEndRep, 0), op(kEndRep, 0),
                op(kEndRep, 0), op(kEndRep, 0), op(kEndRep, 0)}),
         true},
        {"label in the main program", pixel({op(kLabelOp, 1), src(kLabel, 0), op(kRet, 0)}), true},
        {"code after the top-level return", bytes({kPs30, op(kRet, 0), kMovR0C0[0], kMovR0C0[1], kMovR0C0[2], kEnd}),
         true},
        {"call of a temporary", pixel({op(kCall, 1), src(kTemp, 0)}), true},
        {"label with a source modifier",
         bytes({kVs30, op(kRet, 0), op(kLabelOp, 1), src(kLabel, 7) | 4u << 24, op(kRet, 0), kEnd}), false},
        {"label register with reserved bits",
         bytes({kVs30, op(kRet, 0), op(kLabelOp, 1), src(kLabel, 15) | 0x4000, op(kRet, 0), kEnd}), false},
        {"label defined twice",
         bytes({kVs30, op(kRet, 0), op(kLabelOp, 1), src(kLabel, 7), op(kRet, 0), op(kLabelOp, 1), src(kLabel, 7),
                op(kRet, 0), kEnd}),
         false},
        {"instruction control on add", pixel({op(kAdd, 3, 2), dst(kTemp, 0), src(kConst, 0), src(kConst, 1)}), true},
        {"sampler of texture type 7", pixel({op(31, 2), 0x80000000 | 7u << 27, dst(kSampler, 0)}), true},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(checkShaderTokens(c.code, c.pixel, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // The well-formed streams the cases are built around pass.
    std::string error;
    EXPECT_TRUE(checkShaderTokens(pixel({kMovR0C0[0], kMovR0C0[1], kMovR0C0[2]}), true, error)) << error;
    EXPECT_TRUE(checkShaderTokens(bytes({kVs30, op(kRet, 0), op(kLabelOp, 1), src(kLabel, 7), op(kRet, 0),
                                         op(kLabelOp, 1), src(kLabel, 0), op(kRet, 0), kEnd}),
                                  false, error))
        << error;
}

// A loop over aL with a register number other than 0 made the translator
// abort the whole program; it now fails that shader only.
TEST(ShaderTokenCheck, TranslationRefusesCodeThatStoppedTheTranslator)
{
    std::vector<uint8_t> code = assemble("ps_3_0\ndefi i0, 3, 0, 1, 0\nmov r0, c0\nloop aL, i0\nadd r0, r0, "
                                         "c1\nendloop\nmov oC0, r0\n");
    GlslShader glsl;
    std::string error;
    ASSERT_TRUE(translateShader(code, ShaderKind::Pixel, glsl, error)) << error;
    // aL is the first source of the loop: give it register number 61.
    bool patched = false;
    for (size_t at = 0; at + 8 <= code.size(); at += 4) {
        if (code[at] == 27 && code[at + 1] == 0 && code[at + 2] == 0 && code[at + 3] == 2) {
            code[at + 4] = 61;
            patched = true;
            break;
        }
    }
    ASSERT_TRUE(patched);
    EXPECT_FALSE(translateShader(code, ShaderKind::Pixel, glsl, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(glsl.source.empty());
}
