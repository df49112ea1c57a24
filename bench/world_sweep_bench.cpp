// Sphere and capsule sweeps of the collision world over one static mesh of
// about 100k triangles (four-wide trees) against Bullet's convexSweepTest on
// a btBvhTriangleMeshShape of the same triangles: 2000 random sweeps of
// length 15 on the calling thread. Then the same sweeps once 20 skinned
// meshes (500 triangles each) and 100 geometry units (one sphere each) join
// the mesh, Bullet's world holding the same triangles and spheres.
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include <btBulletCollisionCommon.h>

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

constexpr uint32_t kSweeps = 2000;
constexpr float kRadius = 0.5f;
constexpr float kCapsuleHeight = 1.0f; // between the two end centres

struct SweepWorld {
    std::unique_ptr<sMain> main;
    std::unique_ptr<sResource> resources;
    std::unique_ptr<sCollision> system;
    std::vector<KxLineSegment> sweeps;
    std::vector<btVector3> faceNormals; // by Bullet's triangle index
    size_t triangles = 0;

    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    std::unique_ptr<btCollisionWorld> bullet;
    btCollisionObject object;
    // The crowd, made by the first crowded benchmark (the plain ones run
    // before it), goes before the system.
    std::unique_ptr<world_crowd::Crowd> crowd;
    BulletCrowd bulletCrowd;

    ~SweepWorld()
    {
        for (const auto& o : bulletCrowd.objects)
            bullet->removeCollisionObject(o.get());
        crowd.reset();
    }

    void addCrowd()
    {
        if (crowd)
            return;
        crowd = std::make_unique<world_crowd::Crowd>(*system, KxAABB{{0, 0, 0}, {1050, 100, 100}}, 9, 20, 500, 100);
        triangles += crowd->triangles.size();
        bulletCrowd.add(*bullet, *crowd);
    }

    SweepWorld()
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
                    const KxVector3 n = (t.p[1] - t.p[0]).cross(t.p[2] - t.p[0]);
                    faceNormals.emplace_back(n.x, n.y, n.z);
                    ++triangles;
                }
        shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        object.setCollisionShape(shape.get());
        bullet = std::make_unique<btCollisionWorld>(&dispatcher, &broadphase, &configuration);
        bullet->addCollisionObject(&object);
        bullet->updateAabbs();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> x(0.0f, 1050.0f), yz(0.0f, 100.0f), unit(-1.0f, 1.0f);
        for (uint32_t i = 0; i < kSweeps; ++i) {
            const KxVector3 a(x(rng), yz(rng), yz(rng));
            sweeps.push_back({a, a + KxVector3(unit(rng), unit(rng), unit(rng)).getNormalized() * 15.0f});
        }
    }
};

SweepWorld& world()
{
    static SweepWorld w;
    return w;
}

template <bool kCapsule>
void Sweep_Ours(benchmark::State& state)
{
    SweepWorld& w = world();
    const sCollision::Param param;
    int64_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const KxLineSegment& s : w.sweeps) {
            KxVector3 target = s.p1;
            const int32_t code =
                kCapsule
                    ? w.system->castCapsule(target, s.p0,
                                            {{0, -kCapsuleHeight * 0.5f, 0}, {0, kCapsuleHeight * 0.5f, 0}, kRadius},
                                            nullptr, param)
                    : w.system->castSphere(target, s.p0, {0, 0, 0, kRadius}, nullptr, param);
            hits += code != 0;
            benchmark::DoNotOptimize(target);
        }
    }
    state.counters["hits"] = double(hits);
    state.counters["triangles"] = double(w.triangles);
}

// Bullet's closest hit under our sweeps' one-sided rule: a face the shape
// moves away from is passed over, so both sides do the same work.
class FrontFaceResult : public btCollisionWorld::ClosestConvexResultCallback {
public:
    FrontFaceResult(const SweepWorld& world, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), mWorld(world)
    {}

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const btCollisionWorld::LocalShapeInfo* info = result.m_localShapeInfo;
        const int mesh = result.m_hitCollisionObject->getUserIndex();
        if (info && info->m_triangleIndex >= 0 && (mesh >= 0 || result.m_hitCollisionObject == &mWorld.object)) {
            const std::vector<btVector3>& normals =
                mesh >= 0 ? mWorld.bulletCrowd.normals[size_t(mesh)] : mWorld.faceNormals;
            const btVector3& n = normals[size_t(info->m_triangleIndex)];
            if (n.dot(m_convexToWorld - m_convexFromWorld) > 0)
                return m_closestHitFraction;
        }
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }

private:
    const SweepWorld& mWorld;
};

template <bool kCapsule>
void Sweep_BulletConvexSweepTest(benchmark::State& state)
{
    SweepWorld& w = world();
    btSphereShape sphere(kRadius);
    btCapsuleShape capsule(kRadius, kCapsuleHeight);
    const btConvexShape* cast = kCapsule ? static_cast<btConvexShape*>(&capsule) : &sphere;
    int64_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const KxLineSegment& s : w.sweeps) {
            const btTransform from(btQuaternion::getIdentity(), btVector3(s.p0.x, s.p0.y, s.p0.z));
            const btTransform to(btQuaternion::getIdentity(), btVector3(s.p1.x, s.p1.y, s.p1.z));
            FrontFaceResult result(w, from.getOrigin(), to.getOrigin());
            w.bullet->convexSweepTest(cast, from, to, result);
            hits += result.hasHit();
            benchmark::DoNotOptimize(result.m_closestHitFraction);
        }
    }
    state.counters["hits"] = double(hits);
    state.counters["triangles"] = double(w.triangles);
}

template <bool kCapsule>
void Sweep_Crowded_Ours(benchmark::State& state)
{
    world().addCrowd();
    Sweep_Ours<kCapsule>(state);
}

template <bool kCapsule>
void Sweep_Crowded_BulletConvexSweepTest(benchmark::State& state)
{
    world().addCrowd();
    Sweep_BulletConvexSweepTest<kCapsule>(state);
}

} // namespace

BENCHMARK(Sweep_Ours<false>)->Name("SphereSweep_Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Sweep_BulletConvexSweepTest<false>)->Name("SphereSweep_BulletConvexSweepTest")->Unit(benchmark::kMillisecond);
BENCHMARK(Sweep_Ours<true>)->Name("CapsuleSweep_Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Sweep_BulletConvexSweepTest<true>)->Name("CapsuleSweep_BulletConvexSweepTest")->Unit(benchmark::kMillisecond);
BENCHMARK(Sweep_Crowded_Ours<false>)->Name("SphereSweep_Crowded_Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Sweep_Crowded_BulletConvexSweepTest<false>)
    ->Name("SphereSweep_Crowded_BulletConvexSweepTest")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Sweep_Crowded_Ours<true>)->Name("CapsuleSweep_Crowded_Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Sweep_Crowded_BulletConvexSweepTest<true>)
    ->Name("CapsuleSweep_Crowded_BulletConvexSweepTest")
    ->Unit(benchmark::kMillisecond);
