// The model system's per-frame model pass over its reserved model count,
// on one and several job threads, against a plain serial loop doing the
// same work; findModel's worst case (the last placed model of a full list)
// against a std::unordered_map lookup of the same ids.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/framework/main_system.h"
#include "game/chara/vyr_model.h"
#include "game/game_systems/vyr_model.h"

namespace {

class BenchModel : public uVyrModel {
    KX_DTI_DECLARE(BenchModel)

public:
    BenchModel() { setState(STATE_ACTIVE); }
};
KX_DTI_DEFINE(BenchModel, uVyrModel, 0x03001F20, 0)

class BenchSystem : public sVyrModel {};

constexpr uint32_t kModels = sVyrModel::kModelReserve;

struct Population {
    Population()
    {
        for (uint32_t i = 0; i < kModels; ++i) {
            auto& model = models.emplace_back(new BenchModel);
            model->mLayoutID = {int32_t(100 + i % 6), uint16_t(i / 1024), int16_t(i % 1024)};
            if (i % 5 == 0)
                model->mLayoutID = uVyrModel::kNoneLayoutID;
            model->mRestartCount = int32_t(i % 40);
            system.mRefArray.push(model.get());
        }
    }
    std::vector<std::unique_ptr<BenchModel>> models;
    BenchSystem system;
};

void BM_ModelPassJobs(benchmark::State& state)
{
    std::unique_ptr<sMain> main(new sMain);
    main->setJobThreadNum(uint32_t(state.range(0)));
    main->updateFrameTimer();
    Population population;
    // The first list starts the job threads.
    population.system.move();
    for (auto _ : state) {
        population.system.move();
        benchmark::DoNotOptimize(population.system.mLayoutModelNumAll.load());
    }
    state.SetItemsProcessed(state.iterations() * kModels);
}

void BM_ModelPassSerialLoop(benchmark::State& state)
{
    Population population;
    for (auto _ : state) {
        int32_t count = 0;
        for (auto& model : population.models) {
            count += !model->mLayoutID.isNone();
            model->setModelFlag(0xFF00, false);
            model->stepRestartCounter();
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * kModels);
}

void BM_FindModelLast(benchmark::State& state)
{
    Population population;
    const uVyrModel::LayoutID last = population.models[kModels - 2]->mLayoutID;
    for (auto _ : state)
        benchmark::DoNotOptimize(population.system.findModel(last));
}

uint64_t key(const uVyrModel::LayoutID& id)
{
    return (uint64_t(uint32_t(id.mStageNo)) << 32) | id.getPacked();
}

void BM_UnorderedMapFind(benchmark::State& state)
{
    Population population;
    std::unordered_map<uint64_t, uVyrModel*> map;
    for (auto& model : population.models)
        map.emplace(key(model->mLayoutID), model.get());
    const uint64_t last = key(population.models[kModels - 2]->mLayoutID);
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(last));
}

} // namespace

BENCHMARK(BM_ModelPassJobs)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_ModelPassSerialLoop);
BENCHMARK(BM_FindModelLast);
BENCHMARK(BM_UnorderedMapFind);
