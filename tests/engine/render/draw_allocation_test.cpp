// Counts heap allocations of the whole program while a frame is recorded
// and sorted: after the first frame, none. Needs the address sanitizer's
// allocation hooks, so it runs in the sanitized test build only.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "engine/framework/main_system.h"
#include "engine/render/draw.h"
#include "engine/render/render_system.h"
#include "tests/fixtures/render_fixture.h"

// The address sanitizer reports every allocation of its allocator (malloc
// and operator new alike) to hooks the program installs.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace {
std::atomic<bool> gCounting{false};
std::atomic<uint32_t> gAllocations{0};

#if defined(__SANITIZE_ADDRESS__)
void countAllocation(const volatile void*, size_t)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
}

void ignoreFree(const volatile void*) {}

bool installHooks()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&countAllocation, &ignoreFree) != 0;
    return installed;
}
#else
bool installHooks()
{
    return false;
}
#endif
} // namespace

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
    if (!installHooks())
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
        gAllocations.store(0);
        gCounting.store(true);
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
        gCounting.store(false);
        ASSERT_FALSE(list.isOverflowed());
        ASSERT_EQ(list.getTotalTagNum(), kWorkers * (300 + 1 + 2100));
        if (frame == 0) {
            EXPECT_GT(gAllocations.load(), 0u) << "the first frame sizes the sort's tables";
        } else {
            EXPECT_EQ(gAllocations.load(), 0u) << "frame " << frame;
        }
    }
}

} // namespace
