// One frame of 1,000 effect units with four empty managers each (pre-step,
// post-step and one authored frame of step), against a plain loop calling
// the same managers' frame operations directly.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/effect/effect_list.h"
#include "engine/effect/effect_system.h"
#include "engine/effect/effect_unit.h"
#include "engine/effect/particle_manager.h"
#include "tests/fixtures/efl_writer.h"

namespace {

using kx::test::EflRecord;
using kx::test::EflWriter;

constexpr int kEffects = 1000;

class EmptyManager : public cParticleManager {
public:
    void preStep() override {}
    void addOffset(const KxVector3&) override {}
    bool step() override { return true; }
    void idleStep() override {}
    void postStep() override {}
    void draw(cDraw*, uint32_t, void*) override {}
    static cParticleManager* make() { return new EmptyManager; }
};

rEffectList* fourElements()
{
    EflWriter w;
    EflRecord joint(112);
    joint.f32(8, 1.0f).f32(16, 1.0f).f32(24, 1.0f).f32(60, 1.0f).f32(92, 1.0f);
    w.joints = {w.addRecord(joint)};
    EflRecord common = EflRecord::common("", "", "");
    common.u32(0, 0xFFFFFFFF).u32(4, 0xFFFFFFFF);
    const uint32_t c = w.addRecord(common);
    const uint32_t b = w.addRecord(EflRecord::body());
    for (int i = 0; i < 4; ++i)
        w.elements.push_back({0, 4, 0, 0, c, b, 0, 0});
    std::vector<uint8_t> bytes = w.build();
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    rEffectList* list = new rEffectList;
    list->load(&stream);
    return list;
}

struct Scene {
    sEffect system;
    rEffectList* list = nullptr;
    std::vector<std::unique_ptr<uEffect>> effects;

    Scene()
    {
        cParticleManager::sFactory[4][0] = &EmptyManager::make;
        system.mEffectFpsEnable = true;
        list = fourElements();
        for (int i = 0; i < kEffects; ++i) {
            auto e = std::make_unique<uEffect>();
            e->setState(cUnit::STATE_ACTIVE);
            e->startAt(list, ~0u, ~0u, KxQuaternion::IDENTITY, {float(i), 0.0f, 0.0f}, 4);
            effects.push_back(std::move(e));
        }
    }
    ~Scene()
    {
        effects.clear();
        list->release();
        cParticleManager::sFactory[4][0] = nullptr;
    }
};

void BM_EffectUnitFrame(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        for (auto& e : scene.effects) {
            e->preStep();
            e->postStep();
            e->step();
        }
    }
    benchmark::DoNotOptimize(scene.effects.front()->mTimer);
    state.SetItemsProcessed(state.iterations() * kEffects);
}
BENCHMARK(BM_EffectUnitFrame);

void BM_PlainManagerLoop(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        for (auto& e : scene.effects) {
            for (cParticleManager* m = e->mpGenerators; m; m = m->mpNext)
                m->beginFrame();
            for (cParticleManager* m = e->mpGenerators; m; m = m->mpNext)
                benchmark::DoNotOptimize(m->step());
            for (cParticleManager* m = e->mpGenerators; m; m = m->mpNext)
                m->postStep();
        }
    }
    state.SetItemsProcessed(state.iterations() * kEffects);
}
BENCHMARK(BM_PlainManagerLoop);

} // namespace
