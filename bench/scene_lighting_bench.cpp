// collectLights and the lighting block per model on the job workers, against
// a plain loop that tests every light and orders them with std::stable_sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/framework/main_system.h"
#include "engine/framework/unit_system.h"
#include "engine/render/light.h"
#include "game/game_systems/vyr_scene.h"

namespace {

constexpr uint32_t kModels = 1024;
constexpr uint32_t kGlobalLights = 36;
constexpr uint32_t kLocalLights = 400;

class BenchLight : public uLight {
public:
    BenchLight(uint32_t priority, bool local, const KxVector4& sphere)
    {
        setPriority(priority);
        setAttrFlag(FLAG_LOCAL, local);
        mSphere = sphere;
        mBoundsMin = {sphere.x - sphere.w, sphere.y - sphere.w, sphere.z - sphere.w};
        mBoundsMax = {sphere.x + sphere.w, sphere.y + sphere.w, sphere.z + sphere.w};
        mLightShaderId = 1;
        setDrawView(0x3FF);
    }
};

struct Scene {
    Scene()
    {
        main.setJobThreadNum(4);
        main.updateFrameTimer();
        std::mt19937 random(89);
        std::uniform_real_distribution<float> place(-100.0f, 100.0f);
        std::uniform_int_distribution<uint32_t> priority(0, 15);
        for (uint32_t i = 0; i < kGlobalLights + kLocalLights; ++i) {
            const bool local = i >= kGlobalLights;
            auto* light = new BenchLight(local ? priority(random) : 0, local,
                                         {place(random), place(random), place(random), 12.0f});
            // Most global lights serve another view.
            if (!local && i % 12 != 0)
                light->setDrawView(0x2);
            units.addBottom(0, light, 0);
            light->setState(cUnit::STATE_ACTIVE);
        }
        scene.move();
        for (uint32_t i = 0; i < kModels; ++i)
            spheres.push_back({place(random), place(random), place(random), 2.0f});
    }
    sMain main;
    sUnit units{49, 64};
    sVyrScene scene;
    std::vector<KxVector4> spheres;
};

struct ModelJob {
    const sVyrScene* scene;
    const KxVector4* sphere;
    KxVector4 block[sVyrScene::kLightingRegisters];
    uint32_t count = 0;
    void pack(uLight* const* lights)
    {
        sVyrScene::LightingInput input;
        for (uint32_t i = 0; i < count; ++i)
            input.mSH[0][0] += float(lights[i]->getPriority());
        sVyrScene::packLighting(input, block);
    }
    void collect()
    {
        uLight* lights[sVyrScene::kMaxModelLights];
        count = scene->collectLights(lights, {0}, 1, sVyrScene::kMaxModelLights, *sphere, nullptr);
        pack(lights);
    }
    // Every light tested, the reaching ones gathered and stably sorted.
    void plain()
    {
        std::vector<uLight*> all;
        for (uint32_t category : {sScene::CATEGORY_LIGHT, sScene::CATEGORY_LOCAL_LIGHT}) {
            const sScene::Range range = scene->getRange(category);
            for (uint32_t i = range.mFirst; i < range.mFirst + range.mCount; ++i) {
                auto* light = static_cast<uLight*>(scene->getObject(i)->castTo(&uLight::DTI()));
                if (!sVyrScene::lightReaches(light, 1, 0))
                    continue;
                const KxVector4& s = light->getBoundingSphere();
                const float dx = s.x - sphere->x, dy = s.y - sphere->y, dz = s.z - sphere->z;
                const float r = s.w + sphere->w;
                if (category == sScene::CATEGORY_LOCAL_LIGHT && dx * dx + dy * dy + dz * dz > r * r)
                    continue;
                all.push_back(light);
            }
        }
        std::stable_sort(all.begin(), all.end(),
                         [](uLight* a, uLight* b) { return a->getPriority() > b->getPriority(); });
        count = uint32_t(std::min<size_t>(all.size(), sVyrScene::kMaxModelLights));
        pack(all.data());
    }
};

// One scene for both runs: the process has one main system.
Scene& sharedScene()
{
    static Scene scene;
    return scene;
}

template <void (ModelJob::*Run)()>
void runModels(benchmark::State& state)
{
    Scene& scene = sharedScene();
    std::vector<ModelJob> jobs;
    for (const KxVector4& sphere : scene.spheres)
        jobs.push_back({&scene.scene, &sphere, {}, 0});
    for (auto _ : state) {
        for (ModelJob& job : jobs) {
            if constexpr (Run == &ModelJob::collect)
                scene.main.addJob<&ModelJob::collect>(&job);
            else
                scene.main.addJob<&ModelJob::plain>(&job);
        }
        scene.main.runJobs();
        benchmark::DoNotOptimize(jobs.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kModels);
}

void BM_CollectLights(benchmark::State& state)
{
    runModels<&ModelJob::collect>(state);
}
BENCHMARK(BM_CollectLights)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainLoopStableSort(benchmark::State& state)
{
    runModels<&ModelJob::plain>(state);
}
BENCHMARK(BM_PlainLoopStableSort)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
