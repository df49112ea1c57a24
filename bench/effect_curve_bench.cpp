// Effect curve evaluation at 4, 16 and 64 keys: the key search against
// std::upper_bound, and the linear, Hermite and four-point interpolation
// against GLM's mix, hermite and catmullRom on the same key values.
#define GLM_ENABLE_EXPERIMENTAL
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <glm/ext/vector_float1.hpp>
#include <glm/gtx/spline.hpp>
#include <random>
#include <vector>

#include "engine/effect/param_curve.h"

namespace {

constexpr size_t kQueries = 1024;

// A scalar curve with keys every 10 frames and query times over its span.
struct Fixture {
    std::vector<uint8_t> keys;
    std::vector<uint32_t> times;
    std::vector<float> values;
    std::vector<uint32_t> queries;
    uint32_t count;

    explicit Fixture(uint32_t n) : count(n)
    {
        std::mt19937 rng(n);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t t = i * 10;
            const float v = float(rng() % 1000) / 10.0f;
            times.push_back(t);
            values.push_back(v);
            const float zero = 0.0f;
            uint8_t b[kScalarKeySize];
            std::memcpy(b, &t, 4);
            std::memcpy(b + 4, &v, 4);
            std::memcpy(b + 8, &zero, 4);
            keys.insert(keys.end(), b, b + kScalarKeySize);
        }
        for (size_t q = 0; q < kQueries; ++q)
            queries.push_back(1 + rng() % ((n - 1) * 10 - 1));
    }
};

void searchOurs(benchmark::State& state)
{
    const Fixture f(uint32_t(state.range(0)));
    size_t q = 0;
    CurveKeySearch s;
    for (auto _ : state) {
        findParamKey(s, f.count, f.keys, kScalarKeySize, false, f.queries[q++ % kQueries]);
        benchmark::DoNotOptimize(s);
    }
}

void searchUpperBound(benchmark::State& state)
{
    const Fixture f(uint32_t(state.range(0)));
    size_t q = 0;
    for (auto _ : state) {
        const uint32_t t = f.queries[q++ % kQueries];
        const size_t i = size_t(std::upper_bound(f.times.begin(), f.times.end(), t) - f.times.begin()) - 1;
        const float x = float(t - f.times[i]) / float(f.times[i + 1] - f.times[i]);
        benchmark::DoNotOptimize(i);
        benchmark::DoNotOptimize(x);
    }
}

// Interpolation alone, on a segment in the middle of the curve.
template <int Kind>
void interpOurs(benchmark::State& state)
{
    const Fixture f(uint32_t(state.range(0)));
    const uint32_t index = f.count / 2 - 1;
    float x = 0.0f;
    for (auto _ : state) {
        x = x >= 0.99f ? 0.0f : x + 0.01f;
        float v;
        if constexpr (Kind == 0)
            v = evalParamLinear(f.count, f.keys, false, 0.0f, index, x);
        else if constexpr (Kind == 1)
            v = evalParamHermite(f.count, f.keys, false, 0.0f, index, x);
        else
            v = evalParamLagrange(f.count, f.keys, false, 0.0f, index, x);
        benchmark::DoNotOptimize(v);
    }
}

template <int Kind>
void interpGlm(benchmark::State& state)
{
    const Fixture f(uint32_t(state.range(0)));
    const uint32_t i = f.count / 2 - 1;
    const glm::vec1 p0(f.values[i - 1]), p1(f.values[i]), p2(f.values[i + 1]), p3(f.values[i + 2]);
    float x = 0.0f;
    for (auto _ : state) {
        x = x >= 0.99f ? 0.0f : x + 0.01f;
        glm::vec1 v;
        if constexpr (Kind == 0)
            v = glm::mix(p1, p2, x);
        else if constexpr (Kind == 1)
            v = glm::hermite(p1, p2 - p1, p2, p3 - p2, x);
        else
            v = glm::catmullRom(p0, p1, p2, p3, x);
        benchmark::DoNotOptimize(v);
    }
}

// Search and interpolation together.
template <int Kind>
void fullOurs(benchmark::State& state)
{
    const Fixture f(uint32_t(state.range(0)));
    size_t q = 0;
    for (auto _ : state) {
        const float v = evalParamKeys(f.count, f.keys, false, Kind, f.queries[q++ % kQueries], 0.0f);
        benchmark::DoNotOptimize(v);
    }
}

template <int Kind>
void fullGlm(benchmark::State& state)
{
    const Fixture f(uint32_t(state.range(0)));
    const size_t n = f.count;
    size_t q = 0;
    for (auto _ : state) {
        const uint32_t t = f.queries[q++ % kQueries];
        const size_t i = size_t(std::upper_bound(f.times.begin(), f.times.end(), t) - f.times.begin()) - 1;
        const float x = float(t - f.times[i]) / float(f.times[i + 1] - f.times[i]);
        const glm::vec1 a(f.values[i > 0 ? i - 1 : 0]), b(f.values[i]), c(f.values[i + 1]),
            d(f.values[i + 2 < n ? i + 2 : n - 1]);
        glm::vec1 v;
        if constexpr (Kind == 0)
            v = glm::mix(b, c, x);
        else if constexpr (Kind == 1)
            v = glm::hermite(b, c - b, c, d - c, x);
        else
            v = glm::catmullRom(a, b, c, d, x);
        benchmark::DoNotOptimize(v);
    }
}

} // namespace

BENCHMARK(searchOurs)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(searchUpperBound)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(interpOurs<0>)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(interpGlm<0>)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(interpOurs<1>)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(interpGlm<1>)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(interpOurs<2>)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(interpGlm<2>)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(fullOurs<0>)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(fullGlm<0>)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(fullOurs<1>)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(fullGlm<1>)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(fullOurs<2>)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(fullGlm<2>)->Arg(4)->Arg(16)->Arg(64);
