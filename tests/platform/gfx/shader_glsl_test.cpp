#include "platform/gfx/shader_glsl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/gfx/shader_assembly.h"

using namespace platform::gfx;
using gfx_test::assemble;

namespace {

const char* const kSkinVertex = "vs_3_0\n"
                                "dcl_position v0\n"
                                "dcl_texcoord2 v1\n"
                                "dcl_blendweight v2\n"
                                "dcl_position o0\n"
                                "dcl_texcoord0 o1\n"
                                "mul r0, v0, c4\n"
                                "mad r0, v2, c9, r0\n"
                                "mov o0, r0\n"
                                "mov o1, v1\n";

} // namespace

TEST(ShaderGlsl, VertexProgramNamesItsInputsConstantsAndFixUp)
{
    GlslShader glsl;
    std::string error;
    ASSERT_TRUE(translateShader(assemble(kSkinVertex), ShaderKind::Vertex, glsl, error)) << error;
    ASSERT_EQ(glsl.attributes.size(), 3u);
    struct Expected {
        DeclUsage usage;
        uint8_t index;
    };
    const Expected inputs[] = {{DeclUsage::Position, 0}, {DeclUsage::TexCoord, 2}, {DeclUsage::BlendWeight, 0}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(glsl.attributes[i].usage, inputs[i].usage) << i;
        EXPECT_EQ(glsl.attributes[i].usageIndex, inputs[i].index) << i;
        EXPECT_NE(glsl.source.find(glsl.attributes[i].name), std::string::npos) << i;
    }
    // c4 and c9, packed in that order into the one array.
    ASSERT_EQ(glsl.registers.size(), 2u);
    EXPECT_EQ(glsl.registers[0].firstRegister, 4u);
    EXPECT_EQ(glsl.registers[1].firstRegister, 9u);
    EXPECT_NE(glsl.source.find(glsl.uniformArray), std::string::npos);
    // The program's own main runs inside the one that fixes the position.
    EXPECT_NE(glsl.source.find("void kx_main()"), std::string::npos);
    EXPECT_NE(glsl.source.find(kPositionFixupUniform), std::string::npos);
}

TEST(ShaderGlsl, PixelProgramNamesItsSamplers)
{
    GlslShader glsl;
    std::string error;
    ASSERT_TRUE(translateShader(assemble("ps_2_0\ndcl t0.xy\ndcl_2d s3\ntexld r0, t0, s3\nmov oC0, r0\n"),
                                ShaderKind::Pixel, glsl, error))
        << error;
    ASSERT_EQ(glsl.samplers.size(), 1u);
    EXPECT_EQ(glsl.samplers[0].index, 3u);
    EXPECT_NE(glsl.source.find(glsl.samplers[0].name), std::string::npos);
    EXPECT_EQ(glsl.source.find(kPositionFixupUniform), std::string::npos) << "pixel programs keep their main";
}

TEST(ShaderGlsl, MalformedCodeIsRefusedWithAReason)
{
    const std::vector<uint8_t> good = assemble(kSkinVertex);
    std::vector<uint8_t> badOpcode = good;
    const uint32_t bogus = 0x0000FFF0;
    std::memcpy(badOpcode.data() + 4, &bogus, 4);
    struct Case {
        std::vector<uint8_t> code;
        ShaderKind kind;
    };
    const Case cases[] = {
        {good, ShaderKind::Pixel},
        {badOpcode, ShaderKind::Vertex},
        {{}, ShaderKind::Vertex},
        {std::vector<uint8_t>(good.begin(), good.begin() + 8), ShaderKind::Vertex},
    };
    for (const Case& c : cases) {
        GlslShader glsl;
        std::string error;
        EXPECT_FALSE(translateShader(c.code, c.kind, glsl, error)) << c.code.size();
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(glsl.source.empty());
    }
    // Cut after every word, with the end token put back: never a crash.
    for (size_t words = 2; words < good.size() / 4; ++words) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + words * 4);
        const uint32_t end = 0x0000FFFF;
        std::memcpy(cut.data() + cut.size() - 4, &end, 4);
        GlslShader glsl;
        std::string error;
        translateShader(cut, ShaderKind::Vertex, glsl, error);
    }
}
