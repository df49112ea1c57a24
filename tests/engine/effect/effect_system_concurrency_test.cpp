// The effect system's shared services called from job workers at once:
// scratch slices, random draws, serial numbers, the adhesion budget and
// filter requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/effect/effect_system.h"
#include "engine/framework/main_system.h"
#include "engine/framework/unit_system.h"

namespace {

constexpr uint32_t kJobs = 32;
constexpr uint32_t kRounds = 50;

// One job: what an effect unit or generator does with the system.
struct EffectJob {
    sEffect* mpEffect = nullptr;
    std::vector<uint32_t> mSerials;
    bool mbSliceKept = true;
    uint32_t mDraws = 0;

    void run()
    {
        sEffect& e = *mpEffect;
        const int32_t slice = sMain::mpInstance->getJobThreadIndex();
        uMultiFilter::Request request;
        request.mViewMask = 1u << (mSerials.size() % 8);
        for (uint32_t round = 0; round < kRounds; ++round) {
            // The caller's own slice holds what it wrote across the calls.
            auto* scratch = static_cast<uint8_t*>(e.getTempBufferFor(uint32_t(slice), 256));
            std::memset(scratch, uint8_t(round + slice), 256);
            mSerials.push_back(e.nextEffectSerial());
            mDraws += e.getRandom(true) & 1;
            mDraws += e.getRandom(false) & 1;
            if (e.canAddAdhesion()) {
                e.addAdhesionCount();
                e.removeAdhesionCount();
            }
            request.mViewMask = 1u << ((round + slice) % 8);
            e.requestBloomFilter(request);
            for (uint32_t i = 0; i < 256; ++i)
                mbSliceKept &= scratch[i] == uint8_t(round + slice);
        }
    }
};

} // namespace

TEST(EffectSystemJobs, SharedServicesFromJobWorkers)
{
    sMain main;
    main.setJobThreadNum(4);
    main.updateFrameTimer();
    sUnit units(49, 64);
    sEffect effect;
    // Enough request room for every request of the run.
    effect.filterSet(sEffect::FILTER_BLOOM).mNum = 255;
    std::vector<EffectJob> jobs(kJobs);
    for (EffectJob& job : jobs) {
        job.mpEffect = &effect;
        main.addJob<&EffectJob::run>(&job);
    }
    main.runJobs();

    std::vector<uint32_t> serials;
    for (const EffectJob& job : jobs) {
        EXPECT_TRUE(job.mbSliceKept);
        serials.insert(serials.end(), job.mSerials.begin(), job.mSerials.end());
    }
    std::sort(serials.begin(), serials.end());
    for (uint32_t i = 0; i < serials.size(); ++i)
        ASSERT_EQ(serials[i], i) << "every serial handed out once";
    EXPECT_EQ(effect.getAdhesionLimitCount(), 0u);
    uint32_t requests = 0;
    for (uMultiFilter* unit : effect.getFilterSet(sEffect::FILTER_BLOOM).mpUnit) {
        ASSERT_NE(unit, nullptr);
        requests += unit->getRequestNum();
    }
    EXPECT_EQ(requests, kJobs * kRounds);
    EXPECT_EQ(units.getUnitNum(29), 8u);
}
