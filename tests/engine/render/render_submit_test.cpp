#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/draw.h"
#include "engine/render/shader_program.h"
#include "engine/render/shader_system.h"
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

    std::unique_ptr<sShader2> mShaders;
    nDraw::ShaderProgram* mProgram = nullptr;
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
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& l) { return l.rfind("Set", 0) == 0; }),
              5);
    EXPECT_EQ(calls.back(), "DrawPrimitive 5 4 2");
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
