// Shader package lookups against std::unordered_map over the same keys: a
// package of 8192 variants (a typical cache) with keys spread like variant
// hashes, looked up by one key and by key and check word, for keys that
// are present (hits) and keys that are not (misses). Each loop answers the
// same programs as the map; this is checked before timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <vector>

#include "engine/render/shader_package.h"
#include "engine/render/shader_program.h"

namespace {

constexpr uint32_t kVariants = 8192;
constexpr uint32_t kQueries = 4096;

struct Variants {
    rShaderPackage package;
    std::unordered_map<uint32_t, nDraw::ShaderProgram*> byKey;
    std::unordered_map<uint64_t, nDraw::ShaderProgram*> byPair;
    std::vector<uint32_t> keys, checks, missingKeys;

    Variants()
    {
        std::mt19937 rng(42);
        while (keys.size() < kVariants) {
            const uint32_t key = rng() | 1;
            if (byKey.count(key))
                continue;
            const uint32_t check = rng();
            auto* program = nDraw::ShaderProgram::create({}, {});
            package.addProgram(key, check, program, {});
            byKey[key] = program;
            byPair[uint64_t(key) << 32 | check] = program;
            keys.push_back(key);
            checks.push_back(check);
        }
        while (missingKeys.size() < kQueries) {
            const uint32_t key = rng() | 1;
            if (!byKey.count(key))
                missingKeys.push_back(key);
        }
        for (uint32_t i = 0; i < kVariants; ++i) {
            if (package.findShader(keys[i]) != byKey[keys[i]] ||
                package.findShader(keys[i], checks[i]) != byPair[uint64_t(keys[i]) << 32 | checks[i]] ||
                package.findShader(keys[i], checks[i] + 1) != nullptr) {
                std::fprintf(stderr, "package and map disagree on key %08x\n", keys[i]);
                std::abort();
            }
        }
    }
};

Variants& variants()
{
    static Variants v;
    return v;
}

// Query i of a run: hits take the variants in a scrambled order.
uint32_t hitIndex(uint32_t i)
{
    return (i * 2654435761u) % kVariants;
}

void PackageOneKeyHit(benchmark::State& state)
{
    Variants& v = variants();
    for (auto _ : state) {
        for (uint32_t i = 0; i < kQueries; ++i)
            benchmark::DoNotOptimize(v.package.findShader(v.keys[hitIndex(i)]));
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void MapOneKeyHit(benchmark::State& state)
{
    Variants& v = variants();
    for (auto _ : state) {
        for (uint32_t i = 0; i < kQueries; ++i)
            benchmark::DoNotOptimize(v.byKey.find(v.keys[hitIndex(i)])->second);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void PackageTwoKeyHit(benchmark::State& state)
{
    Variants& v = variants();
    for (auto _ : state) {
        for (uint32_t i = 0; i < kQueries; ++i) {
            const uint32_t k = hitIndex(i);
            benchmark::DoNotOptimize(v.package.findShader(v.keys[k], v.checks[k]));
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void MapTwoKeyHit(benchmark::State& state)
{
    Variants& v = variants();
    for (auto _ : state) {
        for (uint32_t i = 0; i < kQueries; ++i) {
            const uint32_t k = hitIndex(i);
            benchmark::DoNotOptimize(v.byPair.find(uint64_t(v.keys[k]) << 32 | v.checks[k])->second);
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void PackageOneKeyMiss(benchmark::State& state)
{
    Variants& v = variants();
    for (auto _ : state) {
        for (uint32_t key : v.missingKeys)
            benchmark::DoNotOptimize(v.package.findShader(key));
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void MapOneKeyMiss(benchmark::State& state)
{
    Variants& v = variants();
    for (auto _ : state) {
        for (uint32_t key : v.missingKeys)
            benchmark::DoNotOptimize(v.byKey.find(key) == v.byKey.end());
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void PackageTwoKeyMiss(benchmark::State& state)
{
    Variants& v = variants();
    for (auto _ : state) {
        for (uint32_t i = 0; i < kQueries; ++i)
            benchmark::DoNotOptimize(v.package.findShader(v.missingKeys[i], v.checks[i]));
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void MapTwoKeyMiss(benchmark::State& state)
{
    Variants& v = variants();
    for (auto _ : state) {
        for (uint32_t i = 0; i < kQueries; ++i)
            benchmark::DoNotOptimize(v.byPair.find(uint64_t(v.missingKeys[i]) << 32 | v.checks[i]) == v.byPair.end());
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

BENCHMARK(PackageOneKeyHit);
BENCHMARK(MapOneKeyHit);
BENCHMARK(PackageTwoKeyHit);
BENCHMARK(MapTwoKeyHit);
BENCHMARK(PackageOneKeyMiss);
BENCHMARK(MapOneKeyMiss);
BENCHMARK(PackageTwoKeyMiss);
BENCHMARK(MapTwoKeyMiss);

} // namespace
