#include <gtest/gtest.h>

#include <string>

#include "engine/framework/main_system.h"
#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "tests/fixtures/render_fixture.h"

namespace {

constexpr uint32_t kWorkers = 4;
constexpr uint32_t kClearsPerWorker = 40;
constexpr uint32_t kFrames = 40;

// One worker list's recording: clears in a few passes, half of them in a
// branch, so the sort has runs and branches to merge.
struct Recorder {
    void run()
    {
        const float color[4] = {float(frame % 256) / 255.0f, 0, 0, 1};
        for (uint32_t i = 0; i < kClearsPerWorker / 2; ++i) {
            list->setScenePass(i % 3);
            list->clear(platform::gfx::CLEAR_TARGET, color, 1.0f, 0);
        }
        list->beginBranch(1, "Worker");
        for (uint32_t i = 0; i < kClearsPerWorker / 2; ++i) {
            list->setPriority(kClearsPerWorker - i);
            list->clear(platform::gfx::CLEAR_TARGET, color, 1.0f, 0);
        }
        list->endBranch();
    }
    cDraw* list = nullptr;
    uint32_t frame = 0;
};

// A small back buffer: the reference device fills every cleared texel.
class RenderFrameConcurrency : public kx::test::RenderFixture {
protected:
    RenderFrameConcurrency() : RenderFixture(platform::gfx::ReferenceConfig(), 64, 64) {}

    void SetUp() override
    {
        ASSERT_TRUE(render().createFrameMemory(4u << 20));
        main.setJobThreadNum(kWorkers);
        main.updateFrameTimer();
        render().setParallelRendering(true);
        render().setRecordHook(&RenderFrameConcurrency::record, this);
        device().clearCommands();
    }

    static void record(cDraw& list, void* self)
    {
        auto* test = static_cast<RenderFrameConcurrency*>(self);
        cDraw* lists[kWorkers];
        for (uint32_t i = 0; i < kWorkers; ++i)
            lists[i] = &test->workers[i];
        list.splitLists(lists, kWorkers);
        for (uint32_t i = 0; i < kWorkers; ++i) {
            test->recorders[i] = {lists[i], test->render().getFrame()};
            test->main.addJob<&Recorder::run>(&test->recorders[i]);
        }
        test->main.runJobs();
        list.appendLists(lists, kWorkers);
        test->overflowed |= list.isOverflowed();
    }

    sMain main;
    cDraw workers[kWorkers];
    Recorder recorders[kWorkers];
    bool overflowed = false;
};

TEST_F(RenderFrameConcurrency, WorkerListsRecordWhileTheRenderingThreadSubmits)
{
    for (uint32_t f = 0; f < kFrames; ++f) {
        render().beginFrame();
        render().move();
        render().endFrame();
    }
    EXPECT_FALSE(overflowed);
    // Every frame but the last was submitted by the thread in the next one.
    uint32_t clears = 0;
    for (const std::string& line : device().getCommands())
        clears += line.rfind("Clear", 0) == 0;
    EXPECT_EQ(clears, (kFrames - 1) * kWorkers * kClearsPerWorker);
    EXPECT_EQ(render().getDraw().getTotalTagNum(), kWorkers * (kClearsPerWorker + 1));
}

} // namespace
