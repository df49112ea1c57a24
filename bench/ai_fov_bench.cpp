// One frame of 64 field-of-view fans over 500 beacons: the scheduler gives
// every handler its turn, each gathers the beacons, applies the fan test,
// confirms the seen ones through a fake occlusion check and fills its
// memory. The baseline is a plain loop applying the same fan test and the
// same fake check to every beacon for every eye, counting what it sees.
// The counts differ where a fan holds more than 32 candidates: the
// occlusion check answers requests beyond its 32 packets as not done.
#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <memory>
#include <random>
#include <vector>

#include "engine/ai/subsystem/ai_fov_handler.h"
#include "engine/ai/subsystem/ai_sv_fov_scan_scheduler.h"
#include "engine/ai/system/ai_beacon.h"
#include "engine/framework/unit.h"

using namespace nAISubsystem;

namespace {

constexpr int kHandlers = 64;
constexpr int kBeacons = 500;
constexpr uint32_t kSlots = 512;

// The fake sight check: walls stand on every 700th unit of x.
bool blockedLine(const KxLineSegment& s)
{
    return std::floor(s.p0.x / 700.0f) != std::floor(s.p1.x / 700.0f);
}

bool fakeLineCheck(void*, const KxLineSegment& s, const cAIOcclusionCheck::Packet&)
{
    return blockedLine(s);
}

struct Scene {
    Scene()
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> spread(-2000.0f, 2000.0f);
        std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
        for (int i = 0; i < kBeacons; ++i) {
            cUnit& unit = owners.emplace_back();
            unit.setState(cUnit::STATE_ACTIVE);
            auto* beacon = new cAIBeaconPoint(cAIEntityPointer(&unit));
            beacon->mPosition = KxVector3(spread(random), 0.0f, spread(random));
            manager.registerBeacon(beacon);
            positions.push_back(beacon->mPosition);
        }
        for (int i = 0; i < kHandlers; ++i) {
            const float a = turn(random);
            eyes.emplace_back(KxVector4(std::cos(a), 0, -std::sin(a), 0), KxVector4(0, 1, 0, 0),
                              KxVector4(std::sin(a), 0, std::cos(a), 0),
                              KxVector4(spread(random), 0, spread(random), 1));
        }
        for (int i = 0; i < kHandlers; ++i) {
            auto handler = std::make_unique<cAIFOVHandlerFanWithPoint>(uint32_t(i), &manager, kSlots);
            handler->setEyeMatrixGetter(&eyes[size_t(i)], [](void* eye) { return *static_cast<KxMatrix44*>(eye); });
            handler->addOcclusionLineCheck(nullptr, &fakeLineCheck);
            handler->mWaitOcclusionCheck = false;
            handler->getMemory().mSortType = cAIFOVHandler::FOVMemory::SORT_ASCENDING;
            scheduler.registerHandler(handler.get());
            handlers.push_back(std::move(handler));
        }
    }

    std::deque<cUnit> owners;
    cAISvBeaconManager manager;
    cAISvFOVScanScheduler scheduler;
    std::vector<KxMatrix44> eyes;
    std::vector<KxVector3> positions;
    std::vector<std::unique_ptr<cAIFOVHandlerFanWithPoint>> handlers;
};

Scene& scene()
{
    static Scene instance;
    return instance;
}

void BM_FovFrame(benchmark::State& state)
{
    Scene& s = scene();
    uint32_t seen = 0;
    for (auto _ : state) {
        s.scheduler.update();
        seen = 0;
        for (auto& handler : s.handlers) {
            handler->update();
            handler->step();
            seen += handler->getMemory().getEntryNum();
        }
        benchmark::DoNotOptimize(seen);
    }
    state.counters["seen"] = double(seen);
}
BENCHMARK(BM_FovFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainFanLoop(benchmark::State& state)
{
    Scene& s = scene();
    const cAIFOVHandlerFanWithPoint& fan = *s.handlers[0];
    const float cosAngle = std::cos(fan.mAngle);
    uint32_t seen = 0;
    for (auto _ : state) {
        seen = 0;
        for (const KxMatrix44& eye : s.eyes) {
            const KxMatrix44 toEye = eye.getInverse();
            const KxVector3 from(eye.m[3][0], eye.m[3][1], eye.m[3][2]);
            for (const KxVector3& position : s.positions) {
                const KxVector3 p = toEye.transformPoint(position);
                const float d2 = p.lengthSq();
                if (p.y > fan.mUpperSize || p.y < -fan.mLowerSize || d2 > fan.mLength * fan.mLength)
                    continue;
                if (d2 > fan.mNearRad * fan.mNearRad) {
                    const float h = std::sqrt(p.x * p.x + p.z * p.z);
                    if (cosAngle > (h >= 1.1920929e-07f ? p.z / h : p.z))
                        continue;
                }
                if (!blockedLine({from, position}))
                    ++seen;
            }
        }
        benchmark::DoNotOptimize(seen);
    }
    state.counters["seen"] = double(seen);
}
BENCHMARK(BM_PlainFanLoop)->Unit(benchmark::kMicrosecond);

} // namespace
