// The nearest-hit segment query of the collision world over one static
// mesh of about 100k triangles (four-wide trees) against Bullet's
// btBvhTriangleMeshShape raycast on the same triangles: 10k random rays,
// on the calling thread and spread over 2 and 8 job workers. Then the same
// rays once 20 skinned meshes (500 triangles each) and 100 geometry units
// (one sphere each) join the mesh, against Bullet's rayTest over a
// collision world holding the same triangles and spheres (on the calling
// thread).
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <atomic>
#include <memory>
#include <random>
#include <vector>

#include "bench/bullet_crowd.h"
#include "engine/collision/collision_param.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/sbc_info.h"
#include "engine/framework/main_system.h"
#include "engine/framework/resource_system.h"
#include "tests/engine/collision/world_crowd.h"
#include "tests/engine/collision/world_fixture.h"

namespace {

constexpr uint32_t kRays = 10000;
constexpr uint32_t kChunks = 64;

struct Closest : btTriangleRaycastCallback {
    Closest(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
    btScalar reportHit(const btVector3&, btScalar fraction, int, int) override
    {
        hit = true;
        best = fraction;
        return fraction;
    }
    bool hit = false;
    btScalar best = 1;
};

struct World {
    std::unique_ptr<sMain> main;
    std::unique_ptr<sResource> resources;
    std::unique_ptr<sCollision> system;
    std::vector<KxLineSegment> rays;
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> bullet;
    size_t triangles = 0;
    // The crowd, made by the first crowded benchmark (the plain ones run
    // before it), goes before the system.
    std::unique_ptr<world_crowd::Crowd> crowd;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btCollisionWorld> crowdedBullet;
    btCollisionObject object;
    BulletCrowd bulletCrowd;

    ~World()
    {
        if (crowdedBullet) {
            for (const auto& o : bulletCrowd.objects)
                crowdedBullet->removeCollisionObject(o.get());
            crowdedBullet->removeCollisionObject(&object);
        }
        crowd.reset();
    }

    void addCrowd()
    {
        if (crowd)
            return;
        crowd = std::make_unique<world_crowd::Crowd>(*system, KxAABB{{0, 0, 0}, {1050, 100, 100}}, 9, 20, 500, 100);
        triangles += crowd->triangles.size();
        object.setCollisionShape(bullet.get());
        crowdedBullet = std::make_unique<btCollisionWorld>(&dispatcher, &broadphase, &configuration);
        crowdedBullet->addCollisionObject(&object);
        bulletCrowd.add(*crowdedBullet, *crowd);
    }

    World()
    {
        main = std::make_unique<sMain>();
        resources = std::make_unique<sResource>();
        system = std::make_unique<sCollision>();
        const world_fixture::Mesh parts = world_fixture::randomMesh(5, 10, 5900, 100.0f);
        world_fixture::addBody(*system, parts, world_fixture::kFourWide);
        for (const auto& part : parts)
            for (const world_fixture::MeshPair& pair : part)
                for (const world_fixture::MeshTriangle& t : pair.triangles) {
                    mesh.addTriangle(btVector3(t.p[0].x, t.p[0].y, t.p[0].z), btVector3(t.p[1].x, t.p[1].y, t.p[1].z),
                                     btVector3(t.p[2].x, t.p[2].y, t.p[2].z));
                    ++triangles;
                }
        bullet = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> x(0.0f, 1050.0f), yz(0.0f, 100.0f), unit(-1.0f, 1.0f);
        for (uint32_t i = 0; i < kRays; ++i) {
            const KxVector3 a(x(rng), yz(rng), yz(rng));
            rays.push_back({a, a + KxVector3(unit(rng), unit(rng), unit(rng)).getNormalized() * 40.0f});
        }
    }
};

World& world()
{
    static World w;
    return w;
}

// Runs rays [from, to) one way and counts hits.
struct Runner : KxObject {
    void ours(uint32_t chunk)
    {
        World& w = world();
        const sCollision::Param param;
        int64_t found = 0;
        for (uint32_t i = chunk * kRays / kChunks; i < (chunk + 1) * kRays / kChunks; ++i) {
            sCollision::TriangleInfo result;
            found += w.system->findLineSegment(w.rays[i], true, &result, param) != 0;
        }
        hits += found;
    }
    void theirs(uint32_t chunk)
    {
        World& w = world();
        int64_t found = 0;
        for (uint32_t i = chunk * kRays / kChunks; i < (chunk + 1) * kRays / kChunks; ++i) {
            const KxLineSegment& s = w.rays[i];
            const btVector3 from(s.p0.x, s.p0.y, s.p0.z), to(s.p1.x, s.p1.y, s.p1.z);
            Closest c(from, to);
            w.bullet->performRaycast(&c, from, to);
            found += c.hit;
        }
        hits += found;
    }
    void theirsCrowded(uint32_t chunk)
    {
        World& w = world();
        int64_t found = 0;
        for (uint32_t i = chunk * kRays / kChunks; i < (chunk + 1) * kRays / kChunks; ++i) {
            const KxLineSegment& s = w.rays[i];
            const btVector3 from(s.p0.x, s.p0.y, s.p0.z), to(s.p1.x, s.p1.y, s.p1.z);
            btCollisionWorld::ClosestRayResultCallback c(from, to);
            w.crowdedBullet->rayTest(from, to, c);
            found += c.hasHit();
        }
        hits += found;
    }
    std::atomic<int64_t> hits{0};
};

template <void (Runner::*Fn)(uint32_t)>
void run(benchmark::State& state)
{
    World& w = world();
    const auto workers = uint32_t(state.range(0));
    if (workers) {
        w.main->setJobThreadNum(workers);
        w.main->updateFrameTimer();
    }
    Runner runner;
    for (auto _ : state) {
        runner.hits = 0;
        if (workers) {
            for (uint32_t c = 0; c < kChunks; ++c)
                w.main->addJob<Fn>(&runner, c);
            w.main->runJobs();
        } else {
            for (uint32_t c = 0; c < kChunks; ++c)
                (runner.*Fn)(c);
        }
        benchmark::DoNotOptimize(runner.hits.load());
    }
    state.counters["hits"] = double(runner.hits.load());
    state.counters["triangles"] = double(w.triangles);
}

void FindLineSegment_FourWide(benchmark::State& state)
{
    run<&Runner::ours>(state);
}

// The same with every segment walking the trees along its line (the
// system's short-segment threshold at 0).
void FindLineSegment_FourWideLineWalk(benchmark::State& state)
{
    World& w = world();
    const float threshold = w.system->mLongSegmentSq;
    w.system->mLongSegmentSq = 0.0f;
    run<&Runner::ours>(state);
    w.system->mLongSegmentSq = threshold;
}

void FindLineSegment_BulletBvhTriangleMesh(benchmark::State& state)
{
    run<&Runner::theirs>(state);
}

void FindLineSegment_Crowded_FourWide(benchmark::State& state)
{
    world().addCrowd();
    run<&Runner::ours>(state);
}

void FindLineSegment_Crowded_BulletRayTest(benchmark::State& state)
{
    world().addCrowd();
    run<&Runner::theirsCrowded>(state);
}

} // namespace

// Argument: job workers (0 runs on the calling thread).
BENCHMARK(FindLineSegment_FourWide)->Arg(0)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FindLineSegment_FourWideLineWalk)->Arg(0)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FindLineSegment_BulletBvhTriangleMesh)->Arg(0)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FindLineSegment_Crowded_FourWide)->Arg(0)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
// Bullet's world ray test shares one traversal stack between threads:
// calling thread only.
BENCHMARK(FindLineSegment_Crowded_BulletRayTest)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
