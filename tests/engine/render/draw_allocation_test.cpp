// Counts heap allocations of the whole program while a frame is recorded
// and sorted: after the first frame, none. Needs the address sanitizer's
// allocation hooks, so it runs in the sanitized test build only.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/framework/main_system.h"
#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "tests/fixtures/render_fixture.h"
#include "tests/support/allocation_counter.h"

namespace {

constexpr uint32_t kWorkers = 4;

struct Worker {
    void run()
    {
        for (uint32_t i = 0; i < 300; ++i) {
            list->setPriority((i * 7919) % 64);
            list->writeCommand(cDraw::KIND_PART_MARKER, 16);
        }
        list->beginBranch(1, "Worker");
        for (uint32_t i = 0; i < 2100; ++i) {
            list->setPriority(i % 5);
            list->writeCommand(cDraw::KIND_PART_MARKER, 16);
        }
        list->endBranch();
    }
    cDraw* list = nullptr;
};

using DrawAllocation = kx::test::RenderFixture;

TEST_F(DrawAllocation, FramesAfterTheFirstAllocateNothing)
{
    using kx::test::AllocationCounter;
    if (!AllocationCounter::available())
        GTEST_SKIP() << "no allocation hooks in this build";
    ASSERT_TRUE(render().createFrameMemory(8u << 20));
    std::vector<cDraw::Tag> tags(sRender::kTagSlots);
    sMain main;
    main.setJobThreadNum(kWorkers);
    main.updateFrameTimer();
    cDraw list;
    cDraw workers[kWorkers];
    Worker jobs[kWorkers];
    cDraw* lists[kWorkers];
    for (uint32_t i = 0; i < kWorkers; ++i)
        lists[i] = &workers[i];
    for (int frame = 0; frame < 4; ++frame) {
        AllocationCounter::start();
        render().rewindFrameMemory();
        list.beginList(tags.data(), sRender::kTagSlots);
        list.splitLists(lists, kWorkers);
        for (uint32_t i = 0; i < kWorkers; ++i) {
            jobs[i].list = lists[i];
            main.addJob<&Worker::run>(&jobs[i]);
        }
        main.runJobs();
        list.appendLists(lists, kWorkers);
        list.sortTags();
        const uint32_t allocations = AllocationCounter::stop();
        ASSERT_FALSE(list.isOverflowed());
        ASSERT_EQ(list.getTotalTagNum(), kWorkers * (300 + 1 + 2100));
        if (frame == 0) {
            EXPECT_GT(allocations, 0u) << "the first frame sizes the sort's tables";
        } else {
            EXPECT_EQ(allocations, 0u) << "frame " << frame;
        }
    }
}

} // namespace
