// The physics solver's hot paths against baselines: the contact solver on a
// settled set of 100 boxes against Bullet's sequential impulse solver fed the
// same contacts (seven iterations, warm starting, one thread, solver phase
// only), and the pair-key sort against std::sort.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "engine/physics/contact_manifold.h"
#include "engine/physics/key_sort.h"
#include "engine/physics/solver_dispatch.h"
#include "engine/physics/solver_records.h"

namespace {

constexpr int kIterations = 7;
constexpr float kStep = 1.0f / 60.0f;

// Ten stacks of ten unit boxes on a static ground, settled by Bullet.
class BulletStacks {
public:
    BulletStacks()
        : mDispatcher(&mConfig), mWorld(&mDispatcher, &mBroadphase, &mSolver, &mConfig),
          mBox(btVector3(0.5f, 0.5f, 0.5f)), mGround(btVector3(50.0f, 0.5f, 50.0f))
    {
        mWorld.setGravity(btVector3(0.0f, -9.8f, 0.0f));
        addBody(&mGround, 0.0f, btVector3(0.0f, -0.5f, 0.0f));
        for (int stack = 0; stack < 10; ++stack) {
            for (int level = 0; level < 10; ++level) {
                addBody(&mBox, 1.0f,
                        btVector3(2.0f * static_cast<float>(stack), 0.5f + static_cast<float>(level), 0.0f));
            }
        }
        for (int step = 0; step < 600; ++step) {
            mWorld.stepSimulation(kStep, 1, kStep);
        }
        btDispatcher* d = mWorld.getDispatcher();
        for (int i = 0; i < d->getNumManifolds(); ++i) {
            btPersistentManifold* m = d->getManifoldByIndexInternal(i);
            if (m->getNumContacts() > 0) {
                mManifolds.push_back(m);
            }
        }
        for (btRigidBody* b : mBodies) {
            if (b->getInvMass() > 0.0f) {
                mDynamic.push_back(b);
            }
        }
    }
    ~BulletStacks()
    {
        for (btRigidBody* b : mBodies) {
            mWorld.removeRigidBody(b);
            delete b->getMotionState();
            delete b;
        }
    }

    btDiscreteDynamicsWorld& world() { return mWorld; }
    std::vector<btPersistentManifold*>& manifolds() { return mManifolds; }
    std::vector<btCollisionObject*>& dynamicBodies() { return mDynamic; }
    const std::vector<btRigidBody*>& bodies() const { return mBodies; }

private:
    void addBody(btCollisionShape* shape, float mass, const btVector3& at)
    {
        btVector3 inertia(0.0f, 0.0f, 0.0f);
        if (mass > 0.0f) {
            shape->calculateLocalInertia(mass, inertia);
        }
        btTransform t;
        t.setIdentity();
        t.setOrigin(at);
        auto* motion = new btDefaultMotionState(t);
        auto* body = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, motion, shape, inertia));
        body->setActivationState(DISABLE_DEACTIVATION);
        mWorld.addRigidBody(body);
        mBodies.push_back(body);
    }

    btDefaultCollisionConfiguration mConfig;
    btCollisionDispatcher mDispatcher;
    btDbvtBroadphase mBroadphase;
    btSequentialImpulseConstraintSolver mSolver;
    btDiscreteDynamicsWorld mWorld;
    btBoxShape mBox;
    btBoxShape mGround;
    std::vector<btRigidBody*> mBodies;
    std::vector<btCollisionObject*> mDynamic;
    std::vector<btPersistentManifold*> mManifolds;
};

BulletStacks& stacks()
{
    static BulletStacks s;
    return s;
}

KxVector3 toKx(const btVector3& v)
{
    return {v.x(), v.y(), v.z()};
}

// The same contacts as solver records: bodies (velocities per step), and one
// manifold per Bullet manifold built through the manifold update.
struct OurContacts {
    std::vector<nPhysics::SolverBody> bodies;
    std::vector<nPhysics::VelocityDelta> deltas;
    std::vector<nPhysics::ContactManifold> manifolds;
    std::vector<nPhysics::SolverItem> items;
    nPhysics::SolverJob job;
    size_t points = 0;

    explicit OurContacts(BulletStacks& s)
    {
        std::map<const btCollisionObject*, uint16_t> index;
        for (const btRigidBody* b : s.bodies()) {
            nPhysics::SolverBody body{};
            const btTransform& t = b->getWorldTransform();
            body.mPosition = KxVector4(toKx(t.getOrigin()), 0.0f);
            const btQuaternion q = t.getRotation();
            body.mOrientation = {q.x(), q.y(), q.z(), q.w()};
            body.mLinearVelocity = KxVector4(toKx(b->getLinearVelocity() * kStep), 0.0f);
            body.mAngularVelocity = KxVector4(toKx(b->getAngularVelocity() * kStep), 0.0f);
            const btMatrix3x3& inv = b->getInvInertiaTensorWorld();
            for (int r = 0; r < 3; ++r) {
                body.mInverseInertia[r] = KxVector4(toKx(inv.getRow(r)), 0.0f);
            }
            body.mMaterial = {1.0f, 0.5f, 0.5f, b->getInvMass()};
            body.setSolverFlags(b->getInvMass() > 0.0f ? 0u : nPhysics::SolverBody::kFixed);
            index[b] = static_cast<uint16_t>(bodies.size());
            bodies.push_back(body);
        }
        const nPhysics::ManifoldThresholds thresholds{0.02f, 0.0004f, 0.0001f, 0.0f};
        for (const btPersistentManifold* m : s.manifolds()) {
            nPhysics::ContactManifold manifold{};
            const uint16_t a = index[m->getBody0()];
            const uint16_t b = index[m->getBody1()];
            for (int p = 0; p < m->getNumContacts(); ++p) {
                const btManifoldPoint& pt = m->getContactPoint(p);
                const nPhysics::ContactRecord record{KxVector4(toKx(pt.getPositionWorldOnA()), pt.getDistance()),
                                                     KxVector4(toKx(pt.getPositionWorldOnB()), 0.0f),
                                                     KxVector4(toKx(pt.m_normalWorldOnB), 0.0f)};
                manifold.addContact(bodies[a], bodies[b], record, thresholds);
            }
            points += manifold.getPointCount();
            items.push_back({static_cast<uint32_t>(manifolds.size()), a, b});
            manifolds.push_back(manifold);
        }
        deltas.resize(bodies.size());
        job.mpBodies = bodies.data();
        job.mpDeltas = deltas.data();
        job.mpManifolds = manifolds.data();
        job.mParam.mContactBiasBase = -0.3f * 0.005f;
    }
};

void BM_ContactSolverOurs(benchmark::State& state)
{
    OurContacts c(stacks());
    for (auto _ : state) {
        std::fill(c.deltas.begin(), c.deltas.end(), nPhysics::VelocityDelta{});
        const uint32_t n = static_cast<uint32_t>(c.items.size());
        nPhysics::prepareContacts(c.items.data(), n, c.job);
        for (int i = 0; i < kIterations; ++i) {
            nPhysics::solveContacts(c.items.data(), n, c.job);
        }
        benchmark::DoNotOptimize(c.deltas.data());
    }
    state.counters["manifolds"] = static_cast<double>(c.items.size());
    state.counters["points"] = static_cast<double>(c.points);
}
BENCHMARK(BM_ContactSolverOurs);

void BM_ContactSolverBullet(benchmark::State& state)
{
    BulletStacks& s = stacks();
    btSequentialImpulseConstraintSolver solver;
    btContactSolverInfo info = s.world().getSolverInfo();
    info.m_numIterations = kIterations;
    info.m_solverMode |= SOLVER_USE_WARMSTARTING;
    size_t points = 0;
    for (const btPersistentManifold* m : s.manifolds()) {
        points += static_cast<size_t>(m->getNumContacts());
    }
    for (auto _ : state) {
        solver.solveGroup(s.dynamicBodies().data(), static_cast<int>(s.dynamicBodies().size()), s.manifolds().data(),
                          static_cast<int>(s.manifolds().size()), nullptr, 0, info, nullptr, s.world().getDispatcher());
    }
    state.counters["manifolds"] = static_cast<double>(s.manifolds().size());
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_ContactSolverBullet);

struct KeyInput {
    std::vector<uint32_t> keys;
    std::vector<uint32_t> indices;
};

KeyInput randomKeys(uint32_t n)
{
    std::mt19937 rng(3);
    KeyInput in;
    for (uint32_t i = 0; i < n; ++i) {
        in.keys.push_back(rng());
        in.indices.push_back(i);
    }
    return in;
}

void BM_SortKeys(benchmark::State& state)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const KeyInput in = randomKeys(n);
    std::vector<uint32_t> keys(n);
    std::vector<uint32_t> indices(n);
    std::vector<uint32_t> out(n);
    for (auto _ : state) {
        std::copy(in.keys.begin(), in.keys.end(), keys.begin());
        std::copy(in.indices.begin(), in.indices.end(), indices.begin());
        nPhysics::sortKeys(keys.data(), indices.data(), out.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SortKeys)->Arg(1024)->Arg(16384);

// The same (key, index) pairs as 64-bit words ordered by key.
void BM_StdSortKeys(benchmark::State& state)
{
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    const KeyInput in = randomKeys(n);
    std::vector<uint64_t> pairs(n);
    for (auto _ : state) {
        for (uint32_t i = 0; i < n; ++i) {
            pairs[i] = (static_cast<uint64_t>(in.keys[i]) << 32) | in.indices[i];
        }
        std::sort(pairs.begin(), pairs.end());
        benchmark::DoNotOptimize(pairs.data());
    }
}
BENCHMARK(BM_StdSortKeys)->Arg(1024)->Arg(16384);

} // namespace
