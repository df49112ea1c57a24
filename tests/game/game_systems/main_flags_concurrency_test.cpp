#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/framework/system.h"
#include "game/game_systems/main_flags.h"
#include "game/info/game_info.h"

namespace {

// Game threads set and clear flags under the main lock while the main
// thread keeps testing them: every test sees a whole word, and once the
// workers end every flag they left set is set.
TEST(MainFlagsConcurrency, SetsOnWorkersWhileTheMainThreadTests)
{
    cSystem lock;
    lock.setMultiThreadFlag(true);
    cGameInfo info;
    info.mTempData.mBase.mStageNo = 1001;
    cMainFlags flags(lock);
    flags.setGameInfo(&info);

    constexpr uint32_t kWorkers = 4;
    constexpr uint32_t kFlagsEach = 96;
    std::atomic<bool> run{true};
    std::vector<std::thread> workers;
    for (uint32_t w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&flags, w] {
            for (uint32_t i = 0; i < kFlagsEach; ++i) {
                // Each worker claims groups of its own too.
                const uint32_t group = (w + 2) * 1000;
                flags.setScenarioFlag(w * kFlagsEach + i);
                flags.setScenarioFlag(group + i);
                flags.clearScenarioFlag(group + i);
                flags.setScenarioFlag(group + i);
                flags.setEnemyFlag(int32_t(w + 1), i, i);
                flags.setItemFlag(int32_t(w + 1), i);
                flags.setSetModelFlag(int32_t(w + 1), i);
                flags.incCounter(w);
                flags.setStopBit(i, cMainFlags::STP_L_SYS);
            }
        });
    }
    // Flags 0-383 are only ever set: once seen set, a test never loses one.
    uint32_t lost = 0;
    std::thread tester([&] {
        std::vector<bool> seen(kWorkers * kFlagsEach);
        while (run.load()) {
            for (uint32_t n = 0; n < kWorkers * kFlagsEach; ++n) {
                const bool set = flags.isScenarioFlag(n);
                lost += seen[n] && !set;
                seen[n] = seen[n] || set;
                flags.isScenarioFlag(2000 + n % kFlagsEach);
            }
            flags.updateStopMix();
        }
    });
    for (std::thread& worker : workers)
        worker.join();
    run.store(false);
    tester.join();

    for (uint32_t n = 0; n < kWorkers * kFlagsEach; ++n)
        EXPECT_TRUE(flags.isScenarioFlag(n)) << n;
    for (uint32_t w = 0; w < kWorkers; ++w) {
        for (uint32_t i = 0; i < kFlagsEach; ++i) {
            EXPECT_TRUE(flags.isScenarioFlag((w + 2) * 1000 + i));
            EXPECT_TRUE(flags.isEnemyFlag(int32_t(w + 1), i, i));
            EXPECT_TRUE(flags.isItemFlag(int32_t(w + 1), i));
            EXPECT_TRUE(flags.isSetModelFlag(int32_t(w + 1), i));
        }
        EXPECT_EQ(flags.getCounter(w), kFlagsEach);
    }
    EXPECT_EQ(lost, 0u);
}

} // namespace
