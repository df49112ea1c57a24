// sZone::check over 10k box zones, for layouts searched through one grid
// and tree (kind 2), through per-group grids and trees (kind 1) and by the
// element scan, with 1 and 16 listeners, against a brute-force containment
// scan of the same elements.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/collision/zone/shape_info_base.h"
#include "engine/collision/zone/zone.h"
#include "engine/collision/zone/zone_layout.h"
#include "engine/collision/zone/zone_listener.h"
#include "engine/collision/zone/zone_system.h"
#include "tests/fixtures/zone_writer.h"

namespace {

using namespace kx::test;

constexpr uint32_t kElements = 10000;
constexpr uint32_t kGroups = 16;
constexpr uint16_t kCells = 32;
constexpr float kArea = 1000.0f;

class cZoneBenchListener : public cZoneListener {
public:
    void notify(nZone::cLayoutElement*) override { ++mHits; }
    KxVector3 getPosition() override { return mPosition; }
    KxVector3 mPosition{0, 0, 0};
    uint32_t mHits = 0;
};

struct Box {
    KxVector3 min;
    KxVector3 max;
};

std::vector<Box> boxes()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> at(0.0f, kArea - 30.0f);
    std::uniform_real_distribution<float> size(5.0f, 30.0f);
    std::vector<Box> out(kElements);
    for (Box& b : out) {
        b.min = {at(random), -10, at(random)};
        b.max = {b.min.x + size(random), 10, b.min.z + size(random)};
    }
    return out;
}

// The cells of a grid over [0, kArea] whose columns a box touches.
void addToGrid(ZoneGridDesc& grid, const Box& b, uint32_t item)
{
    const float cell = kArea / kCells;
    for (uint32_t x = uint32_t(b.min.x / cell); x <= uint32_t(b.max.x / cell) && x < kCells; ++x)
        for (uint32_t z = uint32_t(b.min.z / cell); z <= uint32_t(b.max.z / cell) && z < kCells; ++z)
            grid.cells[x + z * kCells].push_back(item);
}

ZoneGridDesc emptyGrid()
{
    ZoneGridDesc g{{0, -100, 0}, {kArea, 100, kArea}, kCells, kCells, 0, true, {}, {}, {}};
    g.cells.resize(kCells * kCells);
    return g;
}

ZoneDesc benchDesc(uint32_t kind)
{
    const std::vector<Box> all = boxes();
    ZoneDesc d;
    d.kind = kind;
    d.grid = emptyGrid();
    d.groups.resize(kGroups);
    for (uint32_t j = 0; j < kGroups; ++j) {
        d.groups[j].id = int32_t(j);
        if (kind == rZone::KIND_GROUPED)
            d.groups[j].grid = emptyGrid();
    }
    for (uint32_t i = 0; i < kElements; ++i) {
        const Box& b = all[i];
        const uint32_t g = i % kGroups;
        ZoneGroupDesc& group = d.groups[g];
        ZoneElementDesc e;
        e.shape = boxShape(b.min, b.max);
        e.uniqueId = i;
        e.index = i;
        e.groupId = int32_t(g);
        e.layoutGroupIndex = g;
        e.indexInGroup = uint32_t(group.elements.size());
        const ZoneBoundsDesc bounds{{b.min.x, b.min.y, b.min.z}, -1, {b.max.x, b.max.y, b.max.z}};
        if (group.grid) {
            addToGrid(*group.grid, b, e.indexInGroup);
            group.bounds.push_back(bounds);
        }
        group.elements.push_back(i);
        addToGrid(d.grid, b, i);
        d.bounds.push_back(bounds);
        d.elements.push_back(e);
    }
    return d;
}

std::vector<KxVector3> points(uint32_t n)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> at(0.0f, kArea);
    std::vector<KxVector3> out(n);
    for (KxVector3& p : out)
        p = {at(random), 0, at(random)};
    return out;
}

void zoneCheck(benchmark::State& state, uint32_t kind)
{
    sZone system;
    rZone* resource = loadZone(benchDesc(kind));
    if (!resource) {
        state.SkipWithError("zone file did not load");
        return;
    }
    const uint32_t index = system.createZoneLayout(resource, nullptr);
    resource->release();
    std::vector<cZoneBenchListener> listeners(uint32_t(state.range(0)));
    const std::vector<KxVector3> at = points(uint32_t(listeners.size()));
    for (size_t i = 0; i < listeners.size(); ++i) {
        listeners[i].mPosition = at[i];
        listeners[i].mPriorityRuleType = cZoneListener::RULE_ALL;
        system.bindListener(&listeners[i], index);
    }
    for (auto _ : state)
        for (cZoneBenchListener& l : listeners)
            benchmark::DoNotOptimize(system.check(&l));
    system.clear();
}

void bruteForce(benchmark::State& state)
{
    rZone* resource = loadZone(benchDesc(0));
    if (!resource) {
        state.SkipWithError("zone file did not load");
        return;
    }
    const std::vector<KxVector3> at = points(uint32_t(state.range(0)));
    for (auto _ : state) {
        for (const KxVector3& p : at) {
            uint32_t hits = 0;
            for (uint32_t i = 0; i < resource->mElementNum; ++i)
                hits += resource->getElement(i)->mpShapeInfo->containsPoint(p) ? 1 : 0;
            benchmark::DoNotOptimize(hits);
        }
    }
    resource->release();
}

void ZoneCheckLayoutGrid(benchmark::State& state)
{
    zoneCheck(state, rZone::KIND_LAYOUT);
}
void ZoneCheckGroupGrids(benchmark::State& state)
{
    zoneCheck(state, rZone::KIND_GROUPED);
}
void ZoneCheckScan(benchmark::State& state)
{
    zoneCheck(state, 0);
}
void ZoneBruteForceContainment(benchmark::State& state)
{
    bruteForce(state);
}

BENCHMARK(ZoneCheckLayoutGrid)->Arg(1)->Arg(16);
BENCHMARK(ZoneCheckGroupGrids)->Arg(1)->Arg(16);
BENCHMARK(ZoneCheckScan)->Arg(1)->Arg(16);
BENCHMARK(ZoneBruteForceContainment)->Arg(1)->Arg(16);

} // namespace
