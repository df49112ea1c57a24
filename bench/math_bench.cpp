// KxMatrix44 products and point transforms against the same arithmetic in
// plain scalar loops, and the sine table against std::sin.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/math/matrix44.h"
#include "engine/math/sin_table.h"

namespace {

constexpr int kCount = 1024;

std::vector<KxMatrix44> makeMatrices()
{
    std::vector<KxMatrix44> out(kCount);
    for (int i = 0; i < kCount; ++i) {
        out[i].setEulerTranslation({0.01f * i, -0.02f * i, 0.03f * i}, {float(i), 1.0f, -2.0f});
    }
    return out;
}

std::vector<KxVector3> makePoints()
{
    std::vector<KxVector3> out(kCount);
    for (int i = 0; i < kCount; ++i)
        out[i] = {0.5f * i, -0.25f * i, 3.0f};
    return out;
}

// The reference: r[i][j] = Σk a[i][k]·b[k][j] as three nested loops.
void scalarMultiply(const float (&a)[4][4], const float (&b)[4][4], float (&r)[4][4])
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[i][k] * b[k][j];
            r[i][j] = sum;
        }
    }
}

// x, y and z only, as transformPoint: w is never formed.
void scalarTransformPoint(const float (&p)[4], const float (&m)[4][4], float (&r)[3])
{
    for (int j = 0; j < 3; ++j) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
            sum += p[k] * m[k][j];
        r[j] = sum;
    }
}

void BM_MatrixMultiply_Kx(benchmark::State& state)
{
    const std::vector<KxMatrix44> a = makeMatrices();
    std::vector<KxMatrix44> r(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            r[i] = a[i] * a[kCount - 1 - i];
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MatrixMultiply_Kx);

void BM_MatrixMultiply_ScalarLoops(benchmark::State& state)
{
    const std::vector<KxMatrix44> a = makeMatrices();
    std::vector<KxMatrix44> r(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            scalarMultiply(a[i].m, a[kCount - 1 - i].m, r[i].m);
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MatrixMultiply_ScalarLoops);

void BM_TransformPoint_Kx(benchmark::State& state)
{
    const std::vector<KxMatrix44> m = makeMatrices();
    const std::vector<KxVector3> p = makePoints();
    std::vector<KxVector3> r(kCount);
    for (auto _ : state) {
        const KxMatrix44& mat = m[7];
        for (int i = 0; i < kCount; ++i)
            r[i] = mat.transformPoint(p[i]);
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TransformPoint_Kx);

void BM_TransformPoint_ScalarLoops(benchmark::State& state)
{
    const std::vector<KxMatrix44> m = makeMatrices();
    std::vector<KxVector3> p = makePoints();
    std::vector<KxVector3> r(kCount);
    for (auto _ : state) {
        const KxMatrix44& mat = m[7];
        for (int i = 0; i < kCount; ++i) {
            const float in[4] = {p[i].x, p[i].y, p[i].z, 1.0f};
            float out[3];
            scalarTransformPoint(in, mat.m, out);
            r[i] = {out[0], out[1], out[2]};
        }
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TransformPoint_ScalarLoops);

std::vector<float> makeAngles()
{
    std::vector<float> out(kCount);
    for (int i = 0; i < kCount; ++i)
        out[i] = -40.0f + 0.0781f * i;
    return out;
}

// Not the same work: the table answers one of its 4,096 entries (a lookup
// and a mask), std::sin a full-precision value; the pair shows what the
// table saves, not a like-for-like race.
void BM_Sin_Table(benchmark::State& state)
{
    const std::vector<float> angles = makeAngles();
    std::vector<float> r(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            r[i] = sinTableSin(angles[i]);
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Sin_Table);

void BM_Sin_Std(benchmark::State& state)
{
    const std::vector<float> angles = makeAngles();
    std::vector<float> r(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i)
            r[i] = std::sin(angles[i]);
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Sin_Std);

} // namespace
