#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/draw.h"
#include "engine/render/shader_program.h"
#include "engine/render/shader_system.h"
#include "engine/render/state_object.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_buffer.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/fixtures/shader_code_writer.h"
#include "tests/fixtures/shader_package_builder.h"

namespace {

// Draw commands written by hand into the main list, submitted, and read
// back from the reference device's command stream.
class RenderSubmit : public kx::test::RenderFixture {
protected:
    RenderSubmit()
    {
        kx::test::ShaderPackageBuilder b;
        const uint32_t layout = b.layout("VertexLayout", 1);
        mShaders = std::make_unique<sShader2>(b.build(), false);
        render().createFrameMemory(1u << 20);
        render().createDynamicBuffers(1u << 16, 1u << 14);
        const uint32_t layouts[5] = {b.id(layout), 0, 0, 0, 0};
        auto blob = [](uint32_t hash, bool pixel) {
            std::vector<uint8_t> out = kx::test::buildShaderCode(pixel, {}, pixel ? 1 : 0);
            out.insert(out.begin(), {uint8_t(hash), 0, 0, 0});
            return out;
        };
        mProgram = mShaders->createProgram(1, 1, blob(1, false), blob(2, true), layouts, false);
        render().setRecordHook(&RenderSubmit::hook, this);
    }
    static void hook(cDraw& list, void* self) { static_cast<RenderSubmit*>(self)->recorder(list); }

    // Runs one frame recording with record and answers the device calls
    // that start with one of the prefixes.
    std::vector<std::string> frame(std::function<void(cDraw&)> record, std::vector<std::string> prefixes)
    {
        recorder = std::move(record);
        device().clearCommands();
        render().beginFrame();
        render().move();
        render().endFrame();
        std::vector<std::string> out;
        for (const std::string& line : device().getCommands()) {
            for (const std::string& p : prefixes) {
                if (line.rfind(p, 0) == 0)
                    out.push_back(line);
            }
        }
        return out;
    }
    // A draw command of kind with the shared blocks.
    cDraw::DrawCommand* draw(cDraw& list, cDraw::Kind kind, uint32_t first, uint32_t count, uint32_t size = 0)
    {
        auto* d = static_cast<cDraw::DrawCommand*>(list.writeCommand(kind, size ? size : sizeof(cDraw::DrawCommand)));
        d->mpSnapshot = &mSnapshot;
        d->mpShader = &mShader;
        d->mpStream = &mStream;
        d->mFirst = first;
        d->mCount = count;
        return d;
    }
    void useBuffers()
    {
        mStream.buffers[0] = render().getDynamicVertexBuffer(render().getFrame());
        mStream.strides[0] = 16;
        mStream.indexBuffer = render().getDynamicIndexBuffer(render().getFrame());
        mShader.program = mProgram;
        mShader.shaderWord = 4u << 21; // triangle strip
    }

    // A program of hand-made binding words for each stage.
    nDraw::ShaderProgram* bindingProgram(uint32_t vertexHeader, std::vector<uint32_t> vertexWords, uint32_t pixelHeader,
                                         const std::vector<uint32_t>& pixelWords)
    {
        const size_t vertexNum = vertexWords.size();
        vertexWords.insert(vertexWords.end(), pixelWords.begin(), pixelWords.end());
        nDraw::ShaderProgram* program = nDraw::ShaderProgram::create(vertexWords, {});
        program->mVertexHeader = vertexHeader | uint32_t(vertexNum);
        program->mPixelHeader = pixelHeader | uint32_t(pixelWords.size());
        // The fixture's shaders, so that the device accepts the draws.
        program->mpVertexShader = mProgram->mpVertexShader;
        program->mpPixelShader = mProgram->mpPixelShader;
        program->mpDeclaration = mProgram->mpDeclaration;
        mHandPrograms.emplace_back(program);
        return program;
    }
    // A shader block of program with values.
    const nDraw::ShaderBlock* valueBlock(const nDraw::ShaderProgram* program, const std::vector<uintptr_t>& values)
    {
        auto& storage = mBlockStorage.emplace_back(std::make_unique<uintptr_t[]>(
            nDraw::ShaderBlock::sizeFor(uint32_t(values.size())) / sizeof(uintptr_t) + 1));
        auto* block = new (storage.get()) nDraw::ShaderBlock;
        block->shaderWord = 4u << 21;
        block->program = program;
        block->valueNum = uint32_t(values.size());
        std::copy(values.begin(), values.end(), block->values);
        return block;
    }
    // One triangle strip drawn with each block in turn.
    std::vector<std::string> drawEach(const std::vector<const nDraw::ShaderBlock*>& blocks,
                                      std::vector<std::string> prefixes)
    {
        return frame(
            [&](cDraw& list) {
                useBuffers();
                for (const nDraw::ShaderBlock* block : blocks)
                    draw(list, cDraw::KIND_DRAW, 0, 4)->mpShader = block;
            },
            std::move(prefixes));
    }
    struct ProgramDeleter {
        void operator()(nDraw::ShaderProgram* p) const { nDraw::ShaderProgram::destroy(p); }
    };

    std::unique_ptr<sShader2> mShaders;
    nDraw::ShaderProgram* mProgram = nullptr;
    std::vector<std::unique_ptr<nDraw::ShaderProgram, ProgramDeleter>> mHandPrograms;
    std::vector<std::unique_ptr<uintptr_t[]>> mBlockStorage;
    nDraw::StateSnapshot mSnapshot;
    nDraw::ShaderBlock mShader;
    nDraw::StreamCommand mStream;
    std::function<void(cDraw&)> recorder;
};

TEST_F(RenderSubmit, IndexedStripsOfOneStateAreJoined)
{
    ASSERT_NE(mProgram, nullptr);
    const struct {
        uint32_t secondStart;
        std::vector<std::string> expected;
    } cases[] = {
        // 5 indices at 0, 4 at 8 (5 + 1 + 2): one draw of 12 indices.
        {8, {"DrawIndexedPrimitive 5 0 0 4096 0 10"}},
        {7, {"DrawIndexedPrimitive 5 0 0 4096 0 3", "DrawIndexedPrimitive 5 0 0 4096 7 2"}},
    };
    for (const auto& c : cases) {
        const auto calls = frame(
            [&](cDraw& list) {
                useBuffers();
                draw(list, cDraw::KIND_DRAW_INDEXED, 0, 5);
                draw(list, cDraw::KIND_DRAW_INDEXED, c.secondStart, 4);
            },
            {"DrawIndexedPrimitive"});
        EXPECT_EQ(calls, c.expected) << c.secondStart;
    }
    render().setConnectDrawCall(false);
    EXPECT_EQ(frame(
                  [&](cDraw& list) {
                      useBuffers();
                      draw(list, cDraw::KIND_DRAW_INDEXED, 0, 5);
                      draw(list, cDraw::KIND_DRAW_INDEXED, 8, 4);
                  },
                  {"DrawIndexedPrimitive"})
                  .size(),
              2u);
}

// Blocks already applied are skipped whole; a new block sets only what
// differs.
TEST_F(RenderSubmit, StateIsAppliedOnlyWhenItChanges)
{
    const auto calls = frame(
        [&](cDraw& list) {
            useBuffers();
            draw(list, cDraw::KIND_DRAW, 0, 4);
            draw(list, cDraw::KIND_DRAW, 4, 4);
        },
        {"SetVertexShader", "SetPixelShader", "SetVertexDeclaration", "SetStreamSource ", "SetIndices",
         "DrawPrimitive"});
    // What the walk's end unbinds is not counted.
    const auto last = std::find(calls.begin(), calls.end(), "DrawPrimitive 5 4 2");
    ASSERT_NE(last, calls.end());
    EXPECT_EQ(std::count_if(calls.begin(), last, [](const std::string& l) { return l.rfind("Set", 0) == 0; }), 5);
}

TEST_F(RenderSubmit, InstancedDrawsSetAndResetStreamFrequencies)
{
    const auto calls = frame(
        [&](cDraw& list) {
            useBuffers();
            mStream.buffers[1] = mStream.buffers[0];
            mStream.strides[1] = 8;
            mStream.instanceData[1] = 1;
            auto* d = reinterpret_cast<cDraw::InstancedDrawCommand*>(
                draw(list, cDraw::KIND_DRAW_INSTANCED, 0, 4, sizeof(cDraw::InstancedDrawCommand)));
            d->mInstances = 6;
            d->mFirstInstance = 2;
        },
        {"SetStreamSourceFreq", "DrawPrimitive"});
    EXPECT_EQ(calls, (std::vector<std::string>{"SetStreamSourceFreq 0 0x40000006", "SetStreamSourceFreq 1 0x80000001",
                                               "DrawPrimitive 5 0 2", "SetStreamSourceFreq 0 0x00000001",
                                               "SetStreamSourceFreq 1 0x00000001"}));
}

// The walk starts from known alpha, blend and stencil states and leaves
// nothing of the list bound when it ends.
TEST_F(RenderSubmit, WalkStartsFromKnownStatesAndUnbindsEverythingAtTheEnd)
{
    frame(
        [&](cDraw& list) {
            useBuffers();
            draw(list, cDraw::KIND_DRAW, 0, 4);
        },
        {});
    const std::vector<std::string> calls = device().getCommands();
    const auto begin = std::find(calls.begin(), calls.end(), "BeginScene");
    ASSERT_GE(begin - calls.begin(), 5);
    EXPECT_EQ(std::vector<std::string>(begin - 5, begin),
              (std::vector<std::string>{"SetRenderState 25 0x00000001", "SetRenderState 24 0x00000000",
                                        "SetRenderState 15 0x00000000", "SetRenderState 206 0x00000001",
                                        "SetRenderState 52 0x00000000"}));
    const auto end = std::find(begin, calls.end(), "EndScene");
    ASSERT_NE(end, calls.end());
    std::vector<std::string> after;
    std::vector<std::string> expected = {"SetRenderTarget 1 null", "SetRenderTarget 2 null", "SetRenderTarget 3 null",
                                         "SetIndices null"};
    for (int i = 0; i < 4; ++i)
        expected.push_back("SetStreamSource " + std::to_string(i) + " null 0 0");
    expected.insert(expected.end(), {"SetVertexShader null", "SetPixelShader null"});
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 256, 257, 258, 259, 260})
        expected.push_back("SetTexture " + std::to_string(i) + " null");
    ASSERT_GE(calls.end() - end, ptrdiff_t(expected.size() + 1));
    EXPECT_EQ(std::vector<std::string>(end + 1, end + 1 + ptrdiff_t(expected.size())), expected);
}

// Sampler objects are applied field by field against the one bound, not at
// all when their identities match; textures and sRGB reads only change
// when they differ.
TEST_F(RenderSubmit, SamplersSetOnlyWhatDiffers)
{
    uint8_t desc[nDraw::SamplerState::kDescSize] = {};
    nDraw::SamplerState pointA(desc);
    desc[0] = 7; // linear magnification, minification and mip filters
    nDraw::SamplerState linearB(desc);
    nDraw::SamplerState linearC(desc); // another object, the same states
    nDraw::Texture plain(64, 32, 1, 1, 39, nDraw::USAGE_RENDER_TARGET, 0, nullptr, 0, nullptr, 0);
    nDraw::Texture srgb(64, 32, 1, 1, 40, nDraw::USAGE_RENDER_TARGET, 0, nullptr, 0, nullptr, 0);
    nDraw::Texture linear(64, 32, 1, 1, 40, nDraw::USAGE_RENDER_TARGET, 0, nullptr, 0, nullptr, 0);
    linear.setLinear(true);
    ASSERT_TRUE(srgb.isSRGB());
    using P = nDraw::ShaderProgram;
    // Pixel sampler 2: state at position 0, texture at position 1.
    const P* program = bindingProgram(0, {}, 1u << P::kSamplerShift, {2u | 1u << P::kSamplerTextureShift});
    auto v = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
    const auto calls =
        drawEach({valueBlock(program, {v(&pointA), v(&plain)}), valueBlock(program, {v(&linearB), v(&plain)}),
                  valueBlock(program, {v(&linearC), v(&srgb)}), valueBlock(program, {v(&linearC), v(&linear)})},
                 {"SetSamplerState 2", "SetTexture 2", "DrawPrimitive"});
    auto countBefore = [&](size_t draw, const char* prefix) {
        size_t seen = 0, n = 0;
        for (const std::string& line : calls) {
            if (line.rfind("DrawPrimitive", 0) == 0 && ++seen > draw)
                break;
            if (seen == draw && line.rfind(prefix, 0) == 0)
                ++n;
        }
        return n;
    };
    // First draw: every field, the texture and the sRGB read.
    EXPECT_EQ(countBefore(0, "SetSamplerState 2 "), 11u);
    EXPECT_EQ(countBefore(0, "SetTexture 2 "), 1u);
    // Second: the three filters only.
    EXPECT_EQ(countBefore(1, "SetSamplerState 2 "), 3u);
    EXPECT_EQ(countBefore(1, "SetTexture 2 "), 0u);
    // Third: an equal sampler sets nothing; the sRGB texture reads sRGB.
    EXPECT_EQ(countBefore(2, "SetSamplerState 2 "), 1u);
    EXPECT_EQ(countBefore(2, "SetSamplerState 2 11 0x00000001"), 1u);
    // Fourth: marked linear, read without conversion.
    EXPECT_EQ(countBefore(3, "SetSamplerState 2 11 0x00000000"), 1u);
    EXPECT_EQ(countBefore(3, "SetTexture 2 "), 1u);
}

// A sampler bound without a state object goes back to the default state,
// whatever the draw before it left, and one without a texture binds none.
TEST_F(RenderSubmit, SamplerWithoutObjectsTakesTheDefaultStateAndNoTexture)
{
    uint8_t desc[nDraw::SamplerState::kDescSize] = {};
    nDraw::SamplerState zero(desc); // the default state's description
    desc[0] = 7;
    nDraw::SamplerState linear(desc);
    nDraw::Texture texture(64, 32, 1, 1, 39, nDraw::USAGE_RENDER_TARGET, 0, nullptr, 0, nullptr, 0);
    using P = nDraw::ShaderProgram;
    const P* named = bindingProgram(0, {}, 1u << P::kSamplerShift, {2u | 1u << P::kSamplerTextureShift});
    const P* unnamed = bindingProgram(0, {}, 1u << P::kSamplerShift,
                                      {2u | P::kNoObject << P::kSamplerStateShift | 0u << P::kSamplerTextureShift});
    const P* bare =
        bindingProgram(0, {}, 1u << P::kSamplerShift,
                       {2u | P::kNoObject << P::kSamplerStateShift | P::kNoObject << P::kSamplerTextureShift});
    auto v = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
    // Value 0 of the unnamed blocks is a texture: it must never be read as
    // a sampler state.
    const auto calls = drawEach({valueBlock(named, {v(&linear), v(&texture)}), valueBlock(unnamed, {v(&texture)}),
                                 valueBlock(named, {v(&linear), v(&texture)}),
                                 valueBlock(named, {v(&zero), v(&texture)}), valueBlock(bare, {v(&texture)})},
                                {"SetSamplerState 2", "SetTexture 2", "DrawPrimitive"});
    std::vector<std::vector<std::string>> before(1);
    for (const std::string& line : calls) {
        if (line.rfind("DrawPrimitive", 0) == 0)
            before.emplace_back();
        else
            before.back().push_back(line);
    }
    ASSERT_EQ(before.size(), 6u);
    EXPECT_EQ(before[1].size(), 3u) << "the three filters back to the default";
    EXPECT_EQ(before[1], before[3]) << "the same calls as a zero-description state";
    EXPECT_EQ(before[4], std::vector<std::string>{"SetTexture 2 null"})
        << "no texture; the default state equals the one bound, so no state call";
}

TEST_F(RenderSubmit, VertexTexturesOfAnEarlierShaderAreUnbound)
{
    nDraw::Texture texture(64, 32, 1, 1, 39, nDraw::USAGE_RENDER_TARGET, 0, nullptr, 0, nullptr, 0);
    using P = nDraw::ShaderProgram;
    // Vertex sampler 1 reads the texture at position 1, without a state.
    const P* sampling = bindingProgram(1u << P::kSamplerShift, {1u | 1u << P::kSamplerTextureShift}, 0, {});
    const P* plain = bindingProgram(0, {}, 0, {});
    const auto v = reinterpret_cast<uintptr_t>(&texture);
    const auto calls = drawEach({valueBlock(sampling, {0, v}), valueBlock(plain, {0, v}), valueBlock(plain, {0, v})},
                                {"SetTexture 258"});
    ASSERT_EQ(calls.size(), 3u) << "bound, unbound once, unbound at the end";
    EXPECT_NE(calls[0], "SetTexture 258 null");
    EXPECT_EQ(calls[1], "SetTexture 258 null");
}

// Float constants converted from integers register by register, limited
// by the value's register units; texture sizes and their inverses; size
// words of other kinds send nothing.
TEST_F(RenderSubmit, ConstantAndTextureSizeBindings)
{
    nDraw::Texture texture(64, 32, 1, 1, 39, nDraw::USAGE_RENDER_TARGET, 0, nullptr, 0, nullptr, 0);
    alignas(16) static int32_t integers[8] = {1, 2, 3, 4, -5, 6, 7, 8};
    alignas(16) static float floats[20 * 4] = {};
    for (int i = 0; i < 80; ++i)
        floats[i] = float(i);
    using P = nDraw::ShaderProgram;
    auto constant = [](uint32_t position, uint32_t reg, uint32_t count, bool convert) {
        return (convert ? P::kConvertBit : 0) | position << P::kBufferShift | reg << P::kRegisterShift |
               count << P::kCountShift;
    };
    auto size = [](uint32_t position, uint32_t kind, uint32_t reg) {
        return position << P::kSizeTextureShift | kind << P::kSizeKindShift | reg << P::kRegisterShift |
               1u << P::kCountShift;
    };
    const P* program =
        bindingProgram(0, {}, 2u << P::kFloatShift | 3u << P::kSizeShift,
                       {constant(0, 3, 2, true), constant(1, 10, 20, false), size(2, P::kSizeKindSize, 40),
                        size(2, P::kSizeKindInverse, 41), size(2, 5, 42)});
    const auto calls =
        drawEach({valueBlock(program, {reinterpret_cast<uintptr_t>(integers), reinterpret_cast<uintptr_t>(floats) | 1,
                                       reinterpret_cast<uintptr_t>(&texture)})},
                 {"SetPixelShaderConstants"});
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], "SetPixelShaderConstants 3 1 2 3 4");
    EXPECT_EQ(calls[1], "SetPixelShaderConstants 4 -5 6 7 8");
    // Twenty registers asked for, one unit of sixteen allowed.
    EXPECT_EQ(std::count(calls[2].begin(), calls[2].end(), ' '), 1 + 16 * 4);
    EXPECT_EQ(calls[2].rfind("SetPixelShaderConstants 10 0 1 2 ", 0), 0u);
    EXPECT_EQ(calls[3], "SetPixelShaderConstants 40 64 32 1 0");
    EXPECT_EQ(calls[4], "SetPixelShaderConstants 41 0.015625 0.03125 1 0");
}

} // namespace

namespace {

// Copies of a bound target into a texture: what the list records and what
// submission does with copies in a row.
class RenderCopy : public RenderSubmit {
protected:
    RenderCopy()
    {
        mSource = new nDraw::Texture(64, 32, 1, 1, 39, nDraw::USAGE_RENDER_TARGET, 0, nullptr, 0, nullptr, 0);
        mDestination = new nDraw::Texture(64, 32, 1, 1, 39, nDraw::USAGE_RENDER_TARGET, 0, nullptr, 0, nullptr, 0);
    }
    ~RenderCopy() override
    {
        mSource->release();
        mDestination->release();
        render().reset();
    }
    nDraw::Texture* mSource = nullptr;
    nDraw::Texture* mDestination = nullptr;
};

TEST_F(RenderCopy, CopiesRecordedAndIdenticalOnesInARowDoneOnce)
{
    const cDraw::Rect rect{0, 0, 16, 16};
    const auto calls = frame(
        [&](cDraw& list) {
            list.setRenderTarget(mSource->getRenderTargetView(0), nullptr, 0);
            const uint32_t before = list.getTagNum();
            EXPECT_FALSE(list.copyTextureRect({4, 4, 4, 10}, 0, 0, mDestination, 0, 0)) << "empty rectangle";
            EXPECT_FALSE(list.copyTextureRect(rect, 0, 0, mSource, 0, 0)) << "the bound target itself";
            EXPECT_EQ(list.getTagNum(), before);
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(list.copyTextureRect(rect, 8, 8, mDestination, 0, 0));
            ASSERT_TRUE(list.copyTexture(mDestination, 0, 0));
        },
        {"StretchRect"});
    // Three identical copies: the second is skipped, the third done; the
    // whole-texture copy differs.
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(RenderCopy, ClearOutsideTheViewportClearsEachStrip)
{
    const auto calls = frame(
        [&](cDraw& list) {
            list.setRenderTarget(mSource->getRenderTargetView(0), nullptr, 0);
            list.setViewport({8, 4, 56, 28});
            const float black[4] = {0, 0, 0, 1};
            list.clearOutsideViewport(0x1, black, 1.0f, 0);
            EXPECT_EQ(list.getViewport(), (cDraw::Rect{8, 4, 56, 28}));
            list.setViewport({0, 0, 64, 32});
            list.clearOutsideViewport(0x1, black, 1.0f, 0);
        },
        {"SetViewport", "Clear"});
    EXPECT_EQ(calls, (std::vector<std::string>{"SetViewport 0 0 64 4 0 1", "Clear 1 0xFF000000 1 0",
                                               "SetViewport 0 28 64 4 0 1", "Clear 1 0xFF000000 1 0",
                                               "SetViewport 0 0 8 32 0 1", "Clear 1 0xFF000000 1 0",
                                               "SetViewport 56 0 8 32 0 1", "Clear 1 0xFF000000 1 0"}));
}

} // namespace
