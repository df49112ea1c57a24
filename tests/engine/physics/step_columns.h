#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/main_system.h"
#include "engine/physics/contact_manifold.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/system.h"

// A scene for the step's prediction, island, solver and sleep phases with
// contacts given by hand, shared by the solver and the concurrency tests.
namespace step_columns {

using namespace nPhysics;

// Columns of twelve unit spheres falling onto the ground, each touching the
// next, more contacts than a batch takes: the solver stops them, and the states after a few steps are the
// same bits on one and on four physics threads.
// Runs the step's last phases over them and returns the bodies' states.
inline std::vector<nPhysics::SolverBody> run(uint32_t jobThreads, int steps)
{
    constexpr uint32_t kColumns = 3;
    constexpr uint32_t kHeight = 12;
    constexpr uint32_t kCount = kHeight * kColumns;
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(jobThreads);
    main->updateFrameTimer();
    System::InitParam p;
    p.mBodyCapacity = kCount;
    p.mPairCapacity = 64;
    p.mConstraintCapacity = 4;
    p.mMaterialCount = 1;
    System system(p);
    for (uint32_t i = 0; i < kCount; ++i) {
        RigidBody* body = system.createBody();
        body->mpParam->mInverseMass = 1.0f;
        for (uint32_t r = 0; r < 3; ++r) {
            body->mpParam->mInverseInertia[r] = {r == 0 ? 1.0f : 0.0f, r == 1 ? 1.0f : 0.0f, r == 2 ? 1.0f : 0.0f, 0};
        }
        body->mpCurrent->mPosition = {10.0f * static_cast<float>(i / kHeight), 0.99f + 1.99f * (i % kHeight), 0, 0};
        body->mpCurrent->mLinearVelocity = {0.01f * static_cast<float>(i), -0.5f, 0, 0};
    }
    std::vector<BroadPhasePair> pairs;
    std::vector<uint32_t> grounded;
    std::vector<uint32_t> inWorld;
    for (uint32_t c = 0; c < kColumns; ++c) {
        const uint32_t b = kHeight * c;
        grounded.push_back(b);
        for (uint32_t k = 0; k < kHeight; ++k) {
            const uint32_t x = k == 0 ? b : b + k - 1;
            const uint32_t y = k == 0 ? kCount : b + k;
            const uint32_t m = static_cast<uint32_t>(pairs.size());
            pairs.push_back({x, y, 0, y == kCount ? 0x8000u : 0u, 1, m, 1, x | y << 16});
        }
    }
    for (uint32_t i = 0; i < kCount; ++i) {
        inWorld.push_back(i);
    }
    std::vector<ContactManifold> manifolds(p.mPairCapacity);
    const ManifoldThresholds thresholds{0.02f, 0.0004f, 0.0004f, 0.0f};
    std::vector<FloatBox> boxes(kCount);
    for (int step = 0; step < steps; ++step) {
        system.preStep();
        system.predict(boxes.data());
        for (const BroadPhasePair& pair : pairs) {
            ContactManifold& m = manifolds[pair.mWord5];
            const SolverBody& a = *system.getSolverBody(pair.mLowerId);
            const SolverBody& b = *system.getSolverBody(pair.mHigherId);
            // The point on the lower body's underside, the normal from the
            // second body towards the first.
            const bool ground = pair.mHigherId == kCount;
            const float y = ground ? 0.0f : a.mPosition.y + 1.0f;
            const float separation = ground ? a.mPosition.y - 1.0f : b.mPosition.y - a.mPosition.y - 2.0f;
            const KxVector4 point(a.mPosition.x, y, 0, separation);
            m.mBodyA = pair.mLowerId;
            m.mBodyB = pair.mHigherId;
            m.refresh(a, b, thresholds);
            m.addContact(a, b, {point, KxVector4(point.getVector3(), 0), {0, ground ? 1.0f : -1.0f, 0, 0}}, thresholds);
        }
        system.prepareIslandInput(pairs.data(), static_cast<uint32_t>(pairs.size()), inWorld.data(), kCount);
        system.prepareSolver(manifolds.data(), grounded.data(), static_cast<uint32_t>(grounded.size()));
        system.buildIslands();
        system.startSolver();
        system.sleepPass();
    }
    EXPECT_EQ(system.getThreadCount(), jobThreads == 1 ? 1u : 4u);
    EXPECT_GT(system.getBatchTable().mSetCount, 1u) << "stacked bodies need several sets";
    std::vector<SolverBody> states;
    for (uint32_t i = 0; i < kCount; ++i) {
        states.push_back(*system.getSolverBody(i));
        // The contacts hold the columns up: free fall would be far faster.
        const float freeFall = -0.5f + static_cast<float>(steps) * system.getSettings().mGravityPerStep.y;
        EXPECT_GT(states.back().mLinearVelocity.y, 0.5f * freeFall) << "body " << i << " falls freely";
    }
    return states;
}

} // namespace step_columns
