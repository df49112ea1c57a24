// The physics system's body queries over the game's body capacity (2,700
// bodies of mixed shapes at random poses) against Bullet's collision world
// over the same shapes: segments against rayTest with every hit kept,
// spheres against contactTest. Our queries test every active body in turn;
// Bullet walks its bounding-volume tree.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/physics/rigid_body.h"
#include "engine/physics/shape_list.h"
#include "engine/physics/system.h"

namespace {

constexpr uint32_t kBodies = 2700;
constexpr uint32_t kQueries = 256;
constexpr float kWorld = 3000.0f; // bodies lie in a cube of this side (cm)

struct BodyDesc {
    uint32_t kind; // Shape type 1-4
    float a, b, c; // radius / half length / extents
    KxVector3 position;
    KxQuaternion orientation;
};

struct Scene {
    Scene()
    {
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> pos(0.0f, kWorld), size(10.0f, 60.0f), unit(-1.0f, 1.0f);
        for (uint32_t i = 0; i < kBodies; ++i) {
            KxQuaternion q{unit(rng), unit(rng), unit(rng), unit(rng)};
            const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            q = {q.x / len, q.y / len, q.z / len, q.w / len};
            bodies.push_back({1 + i % 4, size(rng), size(rng), size(rng), {pos(rng), pos(rng), pos(rng)}, q});
        }
        for (uint32_t i = 0; i < kQueries; ++i) {
            const KxVector3 p0(pos(rng), pos(rng), pos(rng));
            const KxVector3 d(unit(rng), unit(rng), unit(rng));
            segments.push_back({p0, p0 + d.getNormalized() * 1500.0f});
            spheres.push_back({pos(rng), pos(rng), pos(rng), 80.0f});
        }
    }
    std::vector<BodyDesc> bodies;
    std::vector<KxLineSegment> segments;
    std::vector<KxSphere> spheres;
};

const Scene& scene()
{
    static const Scene s;
    return s;
}

class OurWorld {
public:
    OurWorld()
    {
        nPhysics::System::InitParam param;
        param.mBodyCapacity = kBodies;
        mSystem = std::make_unique<nPhysics::System>(param);
        for (const BodyDesc& d : scene().bodies) {
            nPhysics::RigidBody* body = mSystem->createBody();
            nPhysics::ShapeList& list = *body->mpShapeList;
            nPhysics::Shape& s = list.mShapes[0];
            list.mCount = 1;
            switch (d.kind) {
                case nPhysics::Shape::TYPE_SPHERE:
                    nPhysics::Shape::setSphere(s, {0, 0, 0, d.a});
                    break;
                case nPhysics::Shape::TYPE_CAPSULE:
                    nPhysics::Shape::setCapsule(s, {{0, -d.b, 0}, {0, d.b, 0}, d.a});
                    break;
                case nPhysics::Shape::TYPE_CYLINDER:
                    nPhysics::Shape::setCylinder(s, {{0, -d.b, 0}, {0, d.b, 0}, d.a});
                    break;
                default: {
                    KxOBB box;
                    box.extent = {d.a, d.b, d.c};
                    nPhysics::Shape::setBox(s, box);
                    break;
                }
            }
            body->setState(d.position, d.orientation, {}, {});
        }
        mSystem->preStep();
    }
    nPhysics::System& system() { return *mSystem; }

private:
    std::unique_ptr<nPhysics::System> mSystem;
};

class BulletWorld {
public:
    BulletWorld() : mDispatcher(&mConfig), mWorld(&mDispatcher, &mBroadphase, &mConfig)
    {
        for (const BodyDesc& d : scene().bodies) {
            std::unique_ptr<btCollisionShape> shape;
            switch (d.kind) {
                case 1:
                    shape = std::make_unique<btSphereShape>(d.a);
                    break;
                case 2:
                    shape = std::make_unique<btCapsuleShape>(d.a, 2.0f * d.b);
                    break;
                case 3:
                    shape = std::make_unique<btCylinderShape>(btVector3(d.a, d.b, d.a));
                    break;
                default:
                    shape = std::make_unique<btBoxShape>(btVector3(d.a, d.b, d.c));
                    break;
            }
            auto object = std::make_unique<btCollisionObject>();
            object->setCollisionShape(shape.get());
            btTransform t;
            t.setOrigin(btVector3(d.position.x, d.position.y, d.position.z));
            t.setRotation(btQuaternion(d.orientation.x, d.orientation.y, d.orientation.z, d.orientation.w));
            object->setWorldTransform(t);
            mWorld.addCollisionObject(object.get());
            mShapes.push_back(std::move(shape));
            mObjects.push_back(std::move(object));
        }
        mWorld.updateAabbs();
    }
    ~BulletWorld()
    {
        for (auto& o : mObjects)
            mWorld.removeCollisionObject(o.get());
    }
    btCollisionWorld& world() { return mWorld; }

private:
    btDefaultCollisionConfiguration mConfig;
    btCollisionDispatcher mDispatcher;
    btDbvtBroadphase mBroadphase;
    btCollisionWorld mWorld;
    std::vector<std::unique_ptr<btCollisionShape>> mShapes;
    std::vector<std::unique_ptr<btCollisionObject>> mObjects;
};

OurWorld& ourWorld()
{
    static OurWorld w;
    return w;
}

BulletWorld& bulletWorld()
{
    static BulletWorld w;
    return w;
}

void OurQueryLine(benchmark::State& state)
{
    nPhysics::System& system = ourWorld().system();
    std::vector<nPhysics::RigidBody*> bodies(kBodies);
    std::vector<KxContactInfo> hits(kBodies);
    size_t total = 0;
    for (auto _ : state) {
        for (const KxLineSegment& s : scene().segments)
            total += system.queryLine(s, kBodies, bodies.data(), hits.data());
    }
    benchmark::DoNotOptimize(total);
    state.counters["hits/query"] = static_cast<double>(total) / (state.iterations() * kQueries);
}
BENCHMARK(OurQueryLine)->Unit(benchmark::kMillisecond);

void BulletRayTest(benchmark::State& state)
{
    btCollisionWorld& world = bulletWorld().world();
    size_t total = 0;
    for (auto _ : state) {
        for (const KxLineSegment& s : scene().segments) {
            const btVector3 from(s.p0.x, s.p0.y, s.p0.z), to(s.p1.x, s.p1.y, s.p1.z);
            btCollisionWorld::AllHitsRayResultCallback callback(from, to);
            world.rayTest(from, to, callback);
            total += static_cast<size_t>(callback.m_collisionObjects.size());
        }
    }
    benchmark::DoNotOptimize(total);
    state.counters["hits/query"] = static_cast<double>(total) / (state.iterations() * kQueries);
}
BENCHMARK(BulletRayTest)->Unit(benchmark::kMillisecond);

void OurQuerySphere(benchmark::State& state)
{
    nPhysics::System& system = ourWorld().system();
    std::vector<nPhysics::RigidBody*> bodies(kBodies);
    std::vector<KxContactInfo> hits(kBodies);
    size_t total = 0;
    for (auto _ : state) {
        for (const KxSphere& s : scene().spheres)
            total += system.querySphere(s, kBodies, bodies.data(), hits.data());
    }
    benchmark::DoNotOptimize(total);
    state.counters["hits/query"] = static_cast<double>(total) / (state.iterations() * kQueries);
}
BENCHMARK(OurQuerySphere)->Unit(benchmark::kMillisecond);

// Counts the objects that touch the probe (Bullet reports each contact point).
struct CountObjects : btCollisionWorld::ContactResultCallback {
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper* other, int, int) override
    {
        if (point.getDistance() < 0.0f && other->getCollisionObject() != last) {
            last = other->getCollisionObject();
            ++count;
        }
        return 0;
    }
    const btCollisionObject* last = nullptr;
    size_t count = 0;
};

void BulletContactTest(benchmark::State& state)
{
    btCollisionWorld& world = bulletWorld().world();
    btSphereShape probeShape(80.0f);
    btCollisionObject probe;
    probe.setCollisionShape(&probeShape);
    size_t total = 0;
    for (auto _ : state) {
        for (const KxSphere& s : scene().spheres) {
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(s.x, s.y, s.z));
            probe.setWorldTransform(t);
            CountObjects callback;
            world.contactTest(&probe, callback);
            total += callback.count;
        }
    }
    benchmark::DoNotOptimize(total);
    state.counters["hits/query"] = static_cast<double>(total) / (state.iterations() * kQueries);
}
BENCHMARK(BulletContactTest)->Unit(benchmark::kMillisecond);

} // namespace
