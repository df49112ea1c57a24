#include "platform/gfx/shader_code.h"

#include <gtest/gtest.h>

#include "tests/fixtures/shader_code_writer.h"

namespace {

using kx::test::buildShaderCode;
using platform::gfx::ParameterType;
using platform::gfx::RegisterSet;
using platform::gfx::ShaderReflection;

TEST(ShaderCode, ReadsEveryConstantAndThePixelOutputs)
{
    const std::vector<kx::test::ShaderConstantDesc> constants = {
        {"CBWorld", RegisterSet::Float4, 4, 3, ParameterType::Float},
        {"tAlbedo__sLinear+1", RegisterSet::Sampler, 2, 1, ParameterType::Sampler2D},
        {"bSkin", RegisterSet::Bool, 1, 1, ParameterType::Bool},
        {"iCount", RegisterSet::Int4, 0, 1, ParameterType::Int},
    };
    ShaderReflection r;
    ASSERT_TRUE(platform::gfx::reflectShader(buildShaderCode(true, constants, 0b1001, true), r));
    EXPECT_TRUE(r.pixel);
    EXPECT_EQ(r.version, 0x300u);
    ASSERT_EQ(r.constants.size(), constants.size());
    for (size_t i = 0; i < constants.size(); ++i) {
        EXPECT_EQ(r.constants[i].name, constants[i].name);
        EXPECT_EQ(r.constants[i].registerSet, constants[i].set);
        EXPECT_EQ(r.constants[i].registerIndex, constants[i].index);
        EXPECT_EQ(r.constants[i].registerCount, constants[i].count);
        EXPECT_EQ(r.constants[i].type, constants[i].type);
    }
    EXPECT_EQ(r.colorOutputs, 0b1001u);
    EXPECT_TRUE(r.depthOutput);
}

TEST(ShaderCode, VertexProgramsReportNoOutputs)
{
    ShaderReflection r;
    ASSERT_TRUE(platform::gfx::reflectShader(buildShaderCode(false, {{"CBViewProjection"}}, 0b1, true), r));
    EXPECT_FALSE(r.pixel);
    EXPECT_EQ(r.colorOutputs, 0u);
    EXPECT_FALSE(r.depthOutput);
    ASSERT_EQ(r.constants.size(), 1u);
}

// Every cut of a valid blob is refused, and refused whole.
TEST(ShaderCode, RefusesEveryTruncation)
{
    const std::vector<uint8_t> code = buildShaderCode(true, {{"CBScreen"}, {"t__s", RegisterSet::Sampler}}, 1);
    for (size_t n = 0; n < code.size(); ++n) {
        ShaderReflection r;
        EXPECT_FALSE(platform::gfx::reflectShader(std::span(code.data(), n), r)) << n;
        EXPECT_TRUE(r.constants.empty());
    }
}

TEST(ShaderCode, RefusesDamagedTables)
{
    using namespace platform::gfx::shader_token;
    const std::vector<uint8_t> good = buildShaderCode(true, {{"CBScreen"}}, 1);
    // Byte offsets of table fields: version, comment token, tag, then the
    // table block.
    constexpr size_t kBlock = 12;
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"model 1 version", 0, kPixelVersion | 0x0104},
        {"not a version", 0, 0x12345678},
        {"comment past the end", 4, kCommentOpcode | 0x7FFFu << kCommentLengthShift},
        {"header size past the block", kBlock, 0x10000},
        {"constant count past the block", kBlock + 12, 0x10000000},
        {"info offset past the block", kBlock + 16, 0xFFFFFFF0},
        {"name offset past the block", kBlock + kTableHeaderSize, 0xFFFF},
        {"register set 4", kBlock + kTableHeaderSize + 4, 4},
        {"type offset past the block", kBlock + kTableHeaderSize + 12, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> code = good;
        kx::test::ByteWriter w;
        w.u32(c.value);
        const std::vector<uint8_t> v = w.take();
        std::copy(v.begin(), v.end(), code.begin() + c.at);
        ShaderReflection r;
        EXPECT_FALSE(platform::gfx::reflectShader(code, r)) << c.what;
    }
    std::vector<uint8_t> unterminated = good;
    unterminated.resize(unterminated.size() - 4);
    unterminated.insert(unterminated.end(), {0, 0, 0, 0});
    ShaderReflection r;
    EXPECT_FALSE(platform::gfx::reflectShader(unterminated, r)) << "no end token";
}

} // namespace
