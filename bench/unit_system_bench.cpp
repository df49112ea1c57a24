// One frame of 10,000 units through the unit system (move pass, second and
// third pass; half the units in a serial line, half in a parallel line)
// against a plain std::vector of objects whose three virtual steps do the
// same work in three loops. The unit system runs with one job thread (its
// bookkeeping alone) and with four (the parallel line spread over workers).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/framework/main_system.h"
#include "engine/framework/unit_system.h"

namespace {

constexpr int kUnits = 10000;

// The per-unit work of one frame: integrate, damp, clamp.
struct Motion {
    void integrate(float dt)
    {
        pos += vel * dt;
        vel *= 0.999f;
    }
    void damp() { vel.y -= 0.01f; }
    void clamp()
    {
        if (pos.y < 0.0f)
            pos.y = 0.0f;
    }
    KxVector3 pos;
    KxVector3 vel{1.0f, 2.0f, 3.0f};
};

class MovingUnit : public cUnit {
public:
    void move() override { mMotion.integrate(mDeltaTime); }
    void postMove() override { mMotion.damp(); }
    void lateUpdate() override { mMotion.clamp(); }
    Motion mMotion;
};

class PlainObject {
public:
    virtual ~PlainObject() = default;
    virtual void update(float dt) { mMotion.integrate(dt); }
    virtual void postUpdate() { mMotion.damp(); }
    virtual void lateUpdate() { mMotion.clamp(); }
    Motion mMotion;
};

void BM_UnitSystemFrame(benchmark::State& state)
{
    auto* main = new sMain;
    main->setFrameWait(false);
    main->setJobThreadNum(static_cast<uint32_t>(state.range(0)));
    main->updateFrameTimer();
    auto* units = new sUnit(8, 64);
    units->getLine(0).setParallel(false);
    for (int i = 0; i < kUnits; ++i)
        units->addBottom(i % 2, new MovingUnit, 0);
    for (auto _ : state) {
        units->move();
        units->moveAllVariant();
        units->moveAllWithPost();
    }
    state.SetItemsProcessed(state.iterations() * kUnits);
    delete units;
    delete main;
}
BENCHMARK(BM_UnitSystemFrame)->Arg(1)->Arg(4)->UseRealTime();

void BM_PlainVectorFrame(benchmark::State& state)
{
    std::vector<std::unique_ptr<PlainObject>> objects;
    for (int i = 0; i < kUnits; ++i)
        objects.push_back(std::make_unique<PlainObject>());
    for (auto _ : state) {
        for (auto& o : objects)
            o->update(1.0f);
        for (auto& o : objects)
            o->postUpdate();
        for (auto& o : objects)
            o->lateUpdate();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kUnits);
}
BENCHMARK(BM_PlainVectorFrame)->UseRealTime();

} // namespace
