// Zone shape point queries (the zone check's inner loop) against plain
// inline tests of the same geometry, over 100k random points.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/collision/zone/layout_element.h"
#include "engine/collision/zone/shape_info_aabb.h"
#include "engine/collision/zone/shape_info_area.h"
#include "engine/collision/zone/shape_info_base.h"
#include "engine/collision/zone/shape_info_capsule.h"
#include "engine/collision/zone/shape_info_cone.h"
#include "engine/collision/zone/shape_info_obb.h"
#include "engine/collision/zone/shape_info_sphere.h"

namespace {

using namespace nZone;

const std::vector<KxVector3>& points()
{
    static const std::vector<KxVector3> all = [] {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-80.0f, 150.0f);
        std::vector<KxVector3> p(100000);
        for (KxVector3& q : p)
            q = {u(rng), u(rng), u(rng)};
        return p;
    }();
    return all;
}

std::unique_ptr<ShapeInfoBase> shapeOf(uint32_t kind, float decay)
{
    std::unique_ptr<ShapeInfoBase> shape(cLayoutElement::createShape(kind));
    shape->mDecay = decay;
    if (kind == SHAPE_OBB)
        shape->rotateEuler({0.3f, 0.5f, 0.1f});
    return shape;
}

void containsShape(benchmark::State& state)
{
    const auto shape = shapeOf(uint32_t(state.range(0)), 1.0f);
    for (auto _ : state) {
        uint32_t n = 0;
        for (const KxVector3& q : points())
            n += shape->containsPoint(q) ? 1 : 0;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points().size()));
}

void decayShape(benchmark::State& state)
{
    const auto shape = shapeOf(uint32_t(state.range(0)), 0.5f);
    for (auto _ : state) {
        float sum = 0.0f;
        for (const KxVector3& q : points())
            sum += shape->getDecayRate(q);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points().size()));
}

float segmentDistSq(const KxVector3& a, const KxVector3& b, const KxVector3& q)
{
    const KxVector3 ab = b - a;
    const float t = std::clamp((q - a).dot(ab) / ab.lengthSq(), 0.0f, 1.0f);
    return (q - (a + ab * t)).lengthSq();
}

// The same geometry as the default shapes, written out inline.
bool inlineContains(uint32_t kind, const KxVector3& q, const KxOBB& obb)
{
    switch (kind) {
        case SHAPE_AREA:
        case SHAPE_AABB:
            return q.x >= -50 && q.x <= 50 && q.y >= 0 && q.y <= 100 && q.z >= -50 && q.z <= 50;
        case SHAPE_OBB: {
            const KxVector3 d = q - obb.coord.getRow(3).getVector3();
            return std::abs(d.dot(obb.coord.getRow(0).getVector3())) <= 50 &&
                   std::abs(d.dot(obb.coord.getRow(1).getVector3())) <= 50 &&
                   std::abs(d.dot(obb.coord.getRow(2).getVector3())) <= 50;
        }
        case SHAPE_SPHERE:
            return (q - KxVector3(0, 50, 0)).lengthSq() <= 2500;
        case SHAPE_CAPSULE:
            return segmentDistSq({-50, 50, 0}, {50, 50, 0}, q) <= 2500;
        case SHAPE_CYLINDER:
            return q.y >= 0 && q.y <= 100 && q.x * q.x + q.z * q.z <= 2500;
        case SHAPE_CONE: {
            const float r = 50 + q.y * 0.5f;
            return q.y >= 0 && q.y <= 100 && q.x * q.x + q.z * q.z <= r * r;
        }
        default:
            return false;
    }
}

void containsInline(benchmark::State& state)
{
    const uint32_t kind = uint32_t(state.range(0));
    ShapeInfoOBB turned;
    turned.rotateEuler({0.3f, 0.5f, 0.1f});
    for (auto _ : state) {
        uint32_t n = 0;
        for (const KxVector3& q : points())
            n += inlineContains(kind, q, turned.mOBB) ? 1 : 0;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points().size()));
}

// Radial falloff written out inline (sphere, capsule, cylinder at decay 0.5).
void decayInline(benchmark::State& state)
{
    const uint32_t kind = uint32_t(state.range(0));
    for (auto _ : state) {
        float sum = 0.0f;
        for (const KxVector3& q : points()) {
            const float d2 = kind == SHAPE_SPHERE    ? (q - KxVector3(0, 50, 0)).lengthSq()
                             : kind == SHAPE_CAPSULE ? segmentDistSq({-50, 50, 0}, {50, 50, 0}, q)
                                                     : segmentDistSq({0, 100, 0}, {0, 0, 0}, q);
            sum += d2 >= 2500 ? 0.0f : d2 <= 625 ? 1.0f : 1.0f - (std::sqrt(d2) - 25.0f) / 25.0f;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points().size()));
}

} // namespace

BENCHMARK(containsShape)->DenseRange(1, 11)->Unit(benchmark::kMillisecond);
BENCHMARK(containsInline)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(decayShape)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(decayInline)->Arg(4)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);
