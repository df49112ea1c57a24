#include "engine/render/frame_memory.h"

#include <gtest/gtest.h>

#include "tests/fixtures/render_fixture.h"

namespace {

using nDraw::FrameMemory;

TEST(FrameMemory, RequestsMustEndStrictlyBelowTheLimit)
{
    struct Case {
        const char* what;
        uint32_t first;
        uint32_t second;
        uint32_t firstOffset;
        uint32_t secondOffset;
    };
    const Case cases[] = {
        {"both fit", 40, 59, 0, 40},
        {"exactly the rest fails", 40, 60, 0, FrameMemory::kNone},
        {"exactly the limit fails", 100, 1, FrameMemory::kNone, FrameMemory::kNone},
        // The failed request moved the counter, so a smaller one fails too.
        {"after a failure", 120, 1, FrameMemory::kNone, FrameMemory::kNone},
    };
    for (const Case& c : cases) {
        FrameMemory memory;
        memory.setLimit(100);
        EXPECT_EQ(memory.take(c.first), c.firstOffset) << c.what;
        EXPECT_EQ(memory.take(c.second), c.secondOffset) << c.what;
    }
}

TEST(FrameMemory, FailedRequestsNeverWrapTheCounterBackIntoRange)
{
    FrameMemory memory;
    memory.setLimit(1000);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(memory.take(0xFFFFFFF0u), FrameMemory::kNone);
    EXPECT_EQ(memory.take(8), FrameMemory::kNone);
    memory.rewind();
    EXPECT_EQ(memory.take(8), 0u);
}

using RenderFrameMemory = kx::test::RenderFixture;

TEST_F(RenderFrameMemory, HalvesHandOutAlignedCommandsWithNonZeroOffsets)
{
    EXPECT_EQ(render().allocFrameMemory(16), nullptr);
    ASSERT_TRUE(render().createFrameMemory(4096));
    EXPECT_FALSE(render().createFrameMemory(4096));
    auto* a = static_cast<std::byte*>(render().allocFrameMemory(1));
    auto* b = static_cast<std::byte*>(render().allocFrameMemory(20));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(b - a, 16);
    EXPECT_NE(render().getCommandOffset(a), 0u);
    EXPECT_EQ(render().getCommand(render().getCommandOffset(b)), b);
    EXPECT_EQ(render().getCommand(0), nullptr);
    EXPECT_EQ(render().getCommand(0xFFFFFFF0u), nullptr);
    int outside = 0;
    EXPECT_FALSE(render().isFrameMemory(&outside));
    EXPECT_EQ(render().getCommandOffset(&outside), 0u);

    render().flipFrameSide();
    render().rewindFrameMemory();
    auto* c = static_cast<std::byte*>(render().allocFrameMemory(16));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c - a, 2048);
    EXPECT_TRUE(render().isFrameMemory(c + 2047 - 16));
    // The half's last 16 bytes are never handed out: the end must stay
    // strictly below the limit.
    EXPECT_EQ(render().allocFrameMemory(2048 - 32), c + 16);
    EXPECT_EQ(render().allocFrameMemory(16), nullptr);
}

} // namespace

namespace {

TEST_F(RenderFrameMemory, DynamicVertexAndIndexMemoryBelongToTheOpenFrame)
{
    ASSERT_TRUE(render().createFrameMemory(4096));
    ASSERT_TRUE(render().createDynamicBuffers(1024, 256));
    EXPECT_FALSE(render().createDynamicBuffers(1024, 256));
    EXPECT_EQ(render().allocVertexMemory(16), nullptr) << "nothing is locked outside a frame";
    for (int frame = 0; frame < 4; ++frame) {
        render().beginFrame();
        render().move();
        auto* base = static_cast<std::byte*>(render().getVertexLock());
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(render().allocVertexMemory(1000), base);
        EXPECT_EQ(render().allocVertexMemory(24), nullptr) << "the end must stay below the limit";
        EXPECT_EQ(render().allocVertexMemory(1), nullptr) << "the counter moved past it";
        uint16_t* indices = render().allocIndexMemory(10);
        ASSERT_EQ(indices, render().getIndexLock());
        EXPECT_EQ(render().allocIndexMemory(5), indices + 10);
        EXPECT_EQ(render().allocIndexMemory(128 - 15), nullptr);
        render().endFrame();
        EXPECT_EQ(render().getVertexLock(), nullptr);
    }
}

} // namespace

namespace {

// The main recording runs below a reserve that the late layers keep: what
// it takes past the lowered limit is cut back when the reserve ends. The
// vertex memory here is smaller than twice the reserve and keeps half.
TEST_F(RenderFrameMemory, RecordingLeavesTheReserveForTheLateLayers)
{
    constexpr uint32_t kHalf = 4u << 20, kVertexBytes = 1u << 16;
    constexpr uint32_t kReserve = sRender::kFrameReserve, kVertexReserve = kVertexBytes / 2;
    ASSERT_TRUE(render().createFrameMemory(2 * kHalf));
    ASSERT_TRUE(render().createDynamicBuffers(kVertexBytes, 1024));
    struct Recorded {
        bool commandsBelow = false, commandsPast = false, verticesBelow = false, verticesPast = false;
    } recorded;
    render().setRecordHook(
        [](cDraw&, void* context) {
            auto* r = static_cast<Recorded*>(context);
            sRender& render = *sRender::mpInstance;
            r->commandsBelow = render.allocFrameMemory(kHalf - kReserve - 16) != nullptr;
            r->commandsPast = render.allocFrameMemory(16) != nullptr;
            r->verticesBelow = render.allocVertexMemory(kVertexBytes - kVertexReserve - 16) != nullptr;
            r->verticesPast = render.allocVertexMemory(16) != nullptr;
        },
        &recorded);
    for (int frame = 0; frame < 2; ++frame) {
        render().beginFrame();
        render().move();
        EXPECT_TRUE(recorded.commandsBelow && recorded.verticesBelow);
        EXPECT_FALSE(recorded.commandsPast || recorded.verticesPast) << "the reserve is kept back";
        // After the main recording the reserve is there, once.
        EXPECT_NE(render().allocFrameMemory(kReserve - 16), nullptr);
        EXPECT_EQ(render().allocFrameMemory(16), nullptr);
        EXPECT_NE(render().allocVertexMemory(kVertexReserve - 16), nullptr);
        EXPECT_EQ(render().allocVertexMemory(16), nullptr);
        render().endFrame();
    }
    render().setRecordHook(nullptr, nullptr);
}

} // namespace
