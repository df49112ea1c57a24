// Convex solvers against Bullet's on the same shapes: GJK distance and EPA
// penetration of cylinders, box-triangle distance, and the capsule casts
// (KxCollisionGjk::sweep against btSubsimplexConvexCast, Bullet's GJK ray
// cast). Each benchmark walks a fixed table of random pairs; a new pair kind
// needs a table of inputs, a Kx loop and a Bullet loop.
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btSubSimplexConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletCollisionCommon.h>

#include <random>
#include <vector>

#include "engine/math/collision/gjk.h"

namespace {

constexpr int kPairs = 256;

// Upright shapes (axis +Y) so that Bullet's Y-axis capsule and cylinder
// shapes describe the same bodies as the engine's end-point records.
struct Upright {
    KxVector3 centre;
    float radius;
    float halfHeight;

    KxCylinder cylinder() const
    {
        return {centre - KxVector3{0, halfHeight, 0}, centre + KxVector3{0, halfHeight, 0}, radius};
    }
    KxCapsule capsule() const
    {
        return {centre - KxVector3{0, halfHeight, 0}, centre + KxVector3{0, halfHeight, 0}, radius};
    }
    btTransform transform() const
    {
        btTransform t;
        t.setIdentity();
        t.setOrigin({centre.x, centre.y, centre.z});
        return t;
    }
};

struct Inputs {
    std::vector<Upright> a, b;
    std::vector<KxAABB> boxes;
    std::vector<KxTriangle> triangles;
    std::vector<KxSphere> spheres;
    std::vector<KxVector3> moves;
};

// reach: centre spread; about half the pairs within reach meet.
Inputs makeInputs(uint32_t seed, float reach)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<float> spread(-reach, reach), size(0.3f, 1.2f), move(-6, 6);
    auto point = [&] { return KxVector3{spread(engine), spread(engine), spread(engine)}; };
    Inputs in;
    for (int i = 0; i < kPairs; ++i) {
        in.a.push_back({point(), size(engine), size(engine)});
        in.b.push_back({point(), size(engine), size(engine)});
        const KxVector3 c = point();
        in.boxes.push_back({c, c + KxVector3{size(engine), size(engine), size(engine)} * 2.0f});
        in.triangles.push_back({point(), point(), point()});
        const KxVector3 s = point();
        in.spheres.push_back({s.x, s.y, s.z, size(engine)});
        in.moves.push_back({move(engine), move(engine), move(engine)});
    }
    return in;
}

const Inputs& apart()
{
    static const Inputs inputs = makeInputs(1, 4.0f);
    return inputs;
}
const Inputs& overlapping()
{
    static const Inputs inputs = makeInputs(2, 0.6f);
    return inputs;
}

btVector3 bt(const KxVector3& v)
{
    return {v.x, v.y, v.z};
}

// ---- Distance and penetration of two cylinders ----

void KxCylinderDistance(benchmark::State& state)
{
    const Inputs& in = apart();
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            KxCollisionGjk gjk;
            KxContactInfo infoA, infoB;
            benchmark::DoNotOptimize(
                gjk.contactCylinderCylinder(in.a[i].cylinder(), in.b[i].cylinder(), &infoA, &infoB));
            benchmark::DoNotOptimize(infoA.depth);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}

void BulletCylinderDistance(benchmark::State& state)
{
    const Inputs& in = apart();
    std::vector<btCylinderShape> shapesA, shapesB;
    for (int i = 0; i < kPairs; ++i) {
        shapesA.emplace_back(btVector3(in.a[i].radius, in.a[i].halfHeight, in.a[i].radius));
        shapesB.emplace_back(btVector3(in.b[i].radius, in.b[i].halfHeight, in.b[i].radius));
    }
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            btGjkPairDetector detector(&shapesA[i], &shapesB[i], &simplex, &epa);
            btGjkPairDetector::ClosestPointInput input;
            input.m_transformA = in.a[i].transform();
            input.m_transformB = in.b[i].transform();
            btPointCollector result;
            detector.getClosestPoints(input, result, nullptr);
            benchmark::DoNotOptimize(result.m_distance);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}

void KxCylinderPenetration(benchmark::State& state)
{
    const Inputs& in = overlapping();
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            KxCollisionGjk gjk;
            KxContactInfo infoA, infoB;
            benchmark::DoNotOptimize(
                gjk.contactCylinderCylinder(in.a[i].cylinder(), in.b[i].cylinder(), &infoA, &infoB));
            benchmark::DoNotOptimize(infoA.depth);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}

void BulletCylinderPenetration(benchmark::State& state)
{
    const Inputs& in = overlapping();
    std::vector<btCylinderShape> shapesA, shapesB;
    for (int i = 0; i < kPairs; ++i) {
        shapesA.emplace_back(btVector3(in.a[i].radius, in.a[i].halfHeight, in.a[i].radius));
        shapesB.emplace_back(btVector3(in.b[i].radius, in.b[i].halfHeight, in.b[i].radius));
    }
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            btGjkEpaSolver2::sResults results;
            benchmark::DoNotOptimize(btGjkEpaSolver2::Penetration(&shapesA[i], in.a[i].transform(), &shapesB[i],
                                                                  in.b[i].transform(), btVector3(0, 1, 0), results));
            benchmark::DoNotOptimize(results.distance);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}

// ---- Box against triangle distance ----

void KxBoxTriangleDistance(benchmark::State& state)
{
    const Inputs& in = apart();
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            KxCollisionGjk gjk;
            KxContactInfo infoA, infoB;
            benchmark::DoNotOptimize(gjk.contactAABBTriangle(in.boxes[i], in.triangles[i], &infoA, &infoB));
            benchmark::DoNotOptimize(infoA.depth);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}

void BulletBoxTriangleDistance(benchmark::State& state)
{
    const Inputs& in = apart();
    std::vector<btBoxShape> boxes;
    std::vector<btTriangleShape> triangles;
    std::vector<btTransform> boxAt;
    for (int i = 0; i < kPairs; ++i) {
        const KxAABB& box = in.boxes[i];
        boxes.emplace_back(bt((box.maxpos - box.minpos) * 0.5f));
        btTransform t;
        t.setIdentity();
        t.setOrigin(bt((box.minpos + box.maxpos) * 0.5f));
        boxAt.push_back(t);
        const KxTriangle& tri = in.triangles[i];
        triangles.emplace_back(bt(tri.p0), bt(tri.p1), bt(tri.p2));
    }
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            btGjkPairDetector detector(&boxes[i], &triangles[i], &simplex, &epa);
            btGjkPairDetector::ClosestPointInput input;
            input.m_transformA = boxAt[i];
            input.m_transformB.setIdentity();
            btPointCollector result;
            detector.getClosestPoints(input, result, nullptr);
            benchmark::DoNotOptimize(result.m_distance);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}

// ---- Capsule casts ----

template <class Partner>
void runKxCapsuleCast(benchmark::State& state, const std::vector<Partner>& partners)
{
    const Inputs& in = apart();
    const KxCollisionGjk gjk(0.75f, 64, 0.001f, 0.001f);
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            KxContactInfo info;
            benchmark::DoNotOptimize(gjk.sweep(in.a[i].capsule(), partners[i], -in.moves[i], &info, nullptr));
            benchmark::DoNotOptimize(info.travelled);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}

template <class Shape>
void runBulletCapsuleCast(benchmark::State& state, std::vector<Shape>& partners,
                          const std::vector<btTransform>& partnerAt)
{
    const Inputs& in = apart();
    std::vector<btCapsuleShape> capsules;
    for (int i = 0; i < kPairs; ++i)
        capsules.emplace_back(in.a[i].radius, 2 * in.a[i].halfHeight);
    btVoronoiSimplexSolver simplex;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            btSubsimplexConvexCast cast(&capsules[i], &partners[i], &simplex);
            btConvexCast::CastResult result;
            btTransform to = in.a[i].transform();
            to.setOrigin(to.getOrigin() + bt(in.moves[i]));
            benchmark::DoNotOptimize(
                cast.calcTimeOfImpact(in.a[i].transform(), to, partnerAt[i], partnerAt[i], result));
            benchmark::DoNotOptimize(result.m_fraction);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}

void KxCapsuleCapsuleCast(benchmark::State& state)
{
    std::vector<KxCapsule> partners;
    for (const Upright& u : apart().b)
        partners.push_back(u.capsule());
    runKxCapsuleCast(state, partners);
}

void BulletCapsuleCapsuleCast(benchmark::State& state)
{
    std::vector<btCapsuleShape> partners;
    std::vector<btTransform> at;
    for (const Upright& u : apart().b) {
        partners.emplace_back(u.radius, 2 * u.halfHeight);
        at.push_back(u.transform());
    }
    runBulletCapsuleCast(state, partners, at);
}

void KxCapsuleBoxCast(benchmark::State& state)
{
    runKxCapsuleCast(state, apart().boxes);
}

void BulletCapsuleBoxCast(benchmark::State& state)
{
    std::vector<btBoxShape> partners;
    std::vector<btTransform> at;
    for (const KxAABB& box : apart().boxes) {
        partners.emplace_back(bt((box.maxpos - box.minpos) * 0.5f));
        btTransform t;
        t.setIdentity();
        t.setOrigin(bt((box.minpos + box.maxpos) * 0.5f));
        at.push_back(t);
    }
    runBulletCapsuleCast(state, partners, at);
}

void KxCapsuleSphereCast(benchmark::State& state)
{
    runKxCapsuleCast(state, apart().spheres);
}

void BulletCapsuleSphereCast(benchmark::State& state)
{
    std::vector<btSphereShape> partners;
    std::vector<btTransform> at;
    for (const KxSphere& s : apart().spheres) {
        partners.emplace_back(s.r);
        btTransform t;
        t.setIdentity();
        t.setOrigin({s.x, s.y, s.z});
        at.push_back(t);
    }
    runBulletCapsuleCast(state, partners, at);
}

} // namespace

BENCHMARK(KxCylinderDistance);
BENCHMARK(BulletCylinderDistance);
BENCHMARK(KxCylinderPenetration);
BENCHMARK(BulletCylinderPenetration);
BENCHMARK(KxBoxTriangleDistance);
BENCHMARK(BulletBoxTriangleDistance);
BENCHMARK(KxCapsuleCapsuleCast);
BENCHMARK(BulletCapsuleCapsuleCast);
BENCHMARK(KxCapsuleBoxCast);
BENCHMARK(BulletCapsuleBoxCast);
BENCHMARK(KxCapsuleSphereCast);
BENCHMARK(BulletCapsuleSphereCast);

// ---- Sphere and capsule sweep tests against Bullet's continuous convex cast ----
// The sphere and capsule moving tests (sphere_sweep.h, capsule_sweep.h) and
// btContinuousConvexCollision with btSphereShape, btCapsuleShape and
// btBoxShape (box margin 0) on the same casts: a sphere or an upright capsule
// moving from a point on a sphere of radius 5 past a box or an upright capsule.

#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>

#include <memory>

#include "engine/math/collision/capsule_sweep.h"
#include "engine/math/collision/sphere_sweep.h"
namespace sweep_bench {

struct SweepCast {
    KxVector3 from;
    KxVector3 move;
    float radius;
    float halfHeight; // of the moving capsule
};

constexpr int kSweepCasts = 256;
const KxAABB kSweepBox{{-1.0f, -0.5f, -1.5f}, {1.0f, 0.5f, 1.5f}};
const KxCapsule kSweepPillar{{0.0f, -1.5f, 0.0f}, {0.0f, 1.5f, 0.0f}, 0.7f};

const std::vector<SweepCast>& sweepCasts()
{
    static const std::vector<SweepCast> casts = [] {
        std::mt19937 engine(23);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_real_distribution<float> size(0.2f, 0.8f);
        std::vector<SweepCast> out;
        for (int i = 0; i < kSweepCasts; ++i) {
            const KxVector3 from = KxVector3{unit(engine), unit(engine), unit(engine)}.getNormalized() * 5.0f;
            const KxVector3 target{unit(engine) * 1.5f, unit(engine) * 1.5f, unit(engine) * 1.5f};
            out.push_back({from, (target - from) * 1.2f, size(engine), size(engine)});
        }
        return out;
    }();
    return casts;
}

KxSphere sphereOf(const SweepCast& c)
{
    return {c.from.x, c.from.y, c.from.z, c.radius};
}
KxCapsule capsuleOf(const SweepCast& c)
{
    const KxVector3 half{0.0f, c.halfHeight, 0.0f};
    return {c.from - half, c.from + half, c.radius};
}

btTransform placeAt(const KxVector3& p)
{
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(p.x, p.y, p.z));
    return t;
}

// One Bullet cast of shape (moving from c.from by c.move) against the resting partner.
bool bulletCast(const btConvexShape& moving, const btConvexShape& partner, const SweepCast& c)
{
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver depth;
    btContinuousConvexCollision cast(&moving, &partner, &simplex, &depth);
    btConvexCast::CastResult result;
    const btTransform rest = placeAt(KxVector3::ZERO);
    return cast.calcTimeOfImpact(placeAt(c.from), placeAt(c.from + c.move), rest, rest, result);
}

} // namespace sweep_bench

static void KxSweepSphereAABB(benchmark::State& state)
{
    for (auto _ : state) {
        for (const auto& c : sweep_bench::sweepCasts()) {
            float s = 0.0f;
            benchmark::DoNotOptimize(KxCollision::sweepSphereAABB(sweep_bench::sphereOf(c), sweep_bench::kSweepBox,
                                                                  c.move, &s, nullptr, nullptr));
        }
    }
}
BENCHMARK(KxSweepSphereAABB);

static void BulletSweepSphereBox(benchmark::State& state)
{
    btBoxShape box(btVector3(1.0f, 0.5f, 1.5f));
    box.setMargin(0.0f);
    std::vector<std::unique_ptr<btSphereShape>> spheres;
    for (const auto& c : sweep_bench::sweepCasts())
        spheres.push_back(std::make_unique<btSphereShape>(c.radius));
    for (auto _ : state) {
        for (int i = 0; i < sweep_bench::kSweepCasts; ++i) {
            benchmark::DoNotOptimize(sweep_bench::bulletCast(*spheres[i], box, sweep_bench::sweepCasts()[i]));
        }
    }
}
BENCHMARK(BulletSweepSphereBox);

static void KxSweepSphereCapsule(benchmark::State& state)
{
    for (auto _ : state) {
        for (const auto& c : sweep_bench::sweepCasts()) {
            float s = 0.0f;
            benchmark::DoNotOptimize(KxCollision::sweepSphereCapsule(
                sweep_bench::sphereOf(c), sweep_bench::kSweepPillar, c.move, &s, nullptr, nullptr));
        }
    }
}
BENCHMARK(KxSweepSphereCapsule);

static void BulletSweepSphereCapsule(benchmark::State& state)
{
    btCapsuleShape pillar(0.7f, 3.0f);
    std::vector<std::unique_ptr<btSphereShape>> spheres;
    for (const auto& c : sweep_bench::sweepCasts())
        spheres.push_back(std::make_unique<btSphereShape>(c.radius));
    for (auto _ : state) {
        for (int i = 0; i < sweep_bench::kSweepCasts; ++i) {
            benchmark::DoNotOptimize(sweep_bench::bulletCast(*spheres[i], pillar, sweep_bench::sweepCasts()[i]));
        }
    }
}
BENCHMARK(BulletSweepSphereCapsule);

static void KxSweepCapsuleAABB(benchmark::State& state)
{
    for (auto _ : state) {
        for (const auto& c : sweep_bench::sweepCasts()) {
            float s = 0.0f;
            benchmark::DoNotOptimize(KxCollision::sweepCapsuleAABB(sweep_bench::capsuleOf(c), sweep_bench::kSweepBox,
                                                                   c.move, &s, nullptr, nullptr));
        }
    }
}
BENCHMARK(KxSweepCapsuleAABB);

static void BulletSweepCapsuleBox(benchmark::State& state)
{
    btBoxShape box(btVector3(1.0f, 0.5f, 1.5f));
    box.setMargin(0.0f);
    std::vector<std::unique_ptr<btCapsuleShape>> capsules;
    for (const auto& c : sweep_bench::sweepCasts()) {
        capsules.push_back(std::make_unique<btCapsuleShape>(c.radius, 2.0f * c.halfHeight));
    }
    for (auto _ : state) {
        for (int i = 0; i < sweep_bench::kSweepCasts; ++i) {
            benchmark::DoNotOptimize(sweep_bench::bulletCast(*capsules[i], box, sweep_bench::sweepCasts()[i]));
        }
    }
}
BENCHMARK(BulletSweepCapsuleBox);

static void KxSweepCapsuleCapsule(benchmark::State& state)
{
    for (auto _ : state) {
        for (const auto& c : sweep_bench::sweepCasts()) {
            float s = 0.0f;
            benchmark::DoNotOptimize(KxCollision::sweepCapsuleCapsule(
                sweep_bench::capsuleOf(c), sweep_bench::kSweepPillar, c.move, &s, nullptr, nullptr));
        }
    }
}
BENCHMARK(KxSweepCapsuleCapsule);

static void BulletSweepCapsuleCapsule(benchmark::State& state)
{
    btCapsuleShape pillar(0.7f, 3.0f);
    std::vector<std::unique_ptr<btCapsuleShape>> capsules;
    for (const auto& c : sweep_bench::sweepCasts()) {
        capsules.push_back(std::make_unique<btCapsuleShape>(c.radius, 2.0f * c.halfHeight));
    }
    for (auto _ : state) {
        for (int i = 0; i < sweep_bench::kSweepCasts; ++i) {
            benchmark::DoNotOptimize(sweep_bench::bulletCast(*capsules[i], pillar, sweep_bench::sweepCasts()[i]));
        }
    }
}
BENCHMARK(BulletSweepCapsuleCapsule);
