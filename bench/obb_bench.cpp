// The oriented-box pair test and contact against Bullet's box-box detector on
// the same random box pairs (about half of them overlapping), and on the
// overlapping and the separated ones alone (argument 1 and 2; 0 is all).

#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <btBulletCollisionCommon.h>

#include <random>
#include <vector>

#include "engine/math/collision/obb_obb.h"
#include "engine/math/collision/obb_overlap.h"

namespace {

constexpr int kPairs = 1024;

struct BoxPair {
    KxOBB a;
    KxOBB b;
};

const std::vector<BoxPair>& getAllPairs()
{
    static const std::vector<BoxPair> pairs = [] {
        std::mt19937 engine(17);
        auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); };
        auto box = [&] {
            KxOBB obb;
            obb.coord.setEulerTranslation({uniform(-3, 3), uniform(-3, 3), uniform(-3, 3)},
                                          {uniform(-1.5f, 1.5f), uniform(-1.5f, 1.5f), uniform(-1.5f, 1.5f)});
            obb.extent = {uniform(0.2f, 1.5f), uniform(0.2f, 1.5f), uniform(0.2f, 1.5f)};
            return obb;
        };
        std::vector<BoxPair> out(kPairs);
        for (BoxPair& p : out)
            p = {box(), box()};
        return out;
    }();
    return pairs;
}

enum Selection { ALL = 0, OVERLAPPING = 1, SEPARATED = 2 };

// The selection's pairs, repeated to kPairs so that every run does as many.
const std::vector<BoxPair>& getPairs(int64_t selection)
{
    static std::vector<BoxPair> selected[3];
    std::vector<BoxPair>& out = selected[selection];
    if (out.empty()) {
        std::vector<BoxPair> kept;
        for (const BoxPair& p : getAllPairs()) {
            if (selection == ALL || KxCollision::testOBBOBB(p.a, p.b) == (selection == OVERLAPPING))
                kept.push_back(p);
        }
        for (int i = 0; i < kPairs; ++i)
            out.push_back(kept[i % kept.size()]);
    }
    return out;
}

btTransform toBullet(const KxOBB& box)
{
    const KxMatrix44& m = box.coord;
    const btMatrix3x3 basis(m.m[0][0], m.m[1][0], m.m[2][0], m.m[0][1], m.m[1][1], m.m[2][1], m.m[0][2], m.m[1][2],
                            m.m[2][2]);
    return btTransform(basis, btVector3(m.m[3][0], m.m[3][1], m.m[3][2]));
}

struct BulletResult : btDiscreteCollisionDetectorInterface::Result {
    int count = 0;
    void setShapeIdentifiersA(int, int) override {}
    void setShapeIdentifiersB(int, int) override {}
    void addContactPoint(const btVector3&, const btVector3&, btScalar) override { ++count; }
};

void BM_KxTestOBBOBB(benchmark::State& state)
{
    const auto& pairs = getPairs(state.range(0));
    for (auto _ : state) {
        int hits = 0;
        for (const BoxPair& p : pairs)
            hits += KxCollision::testOBBOBB(p.a, p.b);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_KxTestOBBOBB)->Arg(ALL)->Arg(OVERLAPPING)->Arg(SEPARATED);

void BM_KxContactOBBOBB(benchmark::State& state)
{
    const auto& pairs = getPairs(state.range(0));
    for (auto _ : state) {
        for (const BoxPair& p : pairs) {
            KxContactInfo infoA, infoB;
            KxCollision::contactOBBOBB(p.a, p.b, &infoA, &infoB);
            benchmark::DoNotOptimize(infoA);
            benchmark::DoNotOptimize(infoB);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_KxContactOBBOBB)->Arg(ALL)->Arg(OVERLAPPING)->Arg(SEPARATED);

// Bullet's detector builds its up-to-four contact points for overlapping
// pairs and stops at the first separating axis otherwise.
void BM_BulletBoxBoxDetector(benchmark::State& state)
{
    const auto& pairs = getPairs(state.range(0));
    std::vector<btBoxShape> shapesA, shapesB;
    std::vector<btDiscreteCollisionDetectorInterface::ClosestPointInput> inputs(kPairs);
    shapesA.reserve(kPairs);
    shapesB.reserve(kPairs);
    for (int i = 0; i < kPairs; ++i) {
        const KxVector3& ea = pairs[i].a.extent;
        const KxVector3& eb = pairs[i].b.extent;
        shapesA.emplace_back(btVector3(ea.x, ea.y, ea.z));
        shapesB.emplace_back(btVector3(eb.x, eb.y, eb.z));
        inputs[i].m_transformA = toBullet(pairs[i].a);
        inputs[i].m_transformB = toBullet(pairs[i].b);
    }
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            btBoxBoxDetector detector(&shapesA[i], &shapesB[i]);
            BulletResult result;
            detector.getClosestPoints(inputs[i], result, nullptr);
            benchmark::DoNotOptimize(result.count);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_BulletBoxBoxDetector)->Arg(ALL)->Arg(OVERLAPPING)->Arg(SEPARATED);

} // namespace
