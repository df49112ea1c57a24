#include <gtest/gtest.h>

#include <memory>

#include "engine/physics/rigid_body.h"
#include "engine/physics/system.h"
#include "tests/engine/collision/collision_fixture.h"
#include "tests/engine/collision/world_fixture.h"

namespace {

using namespace nPhysics;

// Whole steps over a floor mesh of the collision world: spheres of radius
// 1 cm dropped on it never sink into it by a centimetre and come to rest on
// it, not in it and not above it.
class SystemStep : public CollisionWorld {};

TEST_F(SystemStep, DroppedSpheresComeToRestOnTheFloor)
{
    world_fixture::addBody(*mSystem, world_fixture::levelSquare(0.0f, 50.0f), world_fixture::kFourWide);
    mSystem->move();
    System::InitParam p;
    p.mBodyCapacity = 4;
    p.mPairCapacity = 32;
    p.mConstraintCapacity = 4;
    p.mMaterialCount = 1;
    System system(p);
    constexpr float kHeights[3] = {3.0f, 6.0f, 12.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        RigidBody* body = system.createBody();
        body->mpParam->mInverseMass = 1.0f;
        for (uint32_t r = 0; r < 3; ++r)
            body->mpParam->mInverseInertia[r] = {r == 0 ? 0.4f : 0.0f, r == 1 ? 0.4f : 0.0f, r == 2 ? 0.4f : 0.0f, 0};
        body->mpCurrent->mPosition = {10.0f * float(i), kHeights[i], 0, 0};
        ShapeList& list = *system.getShapeList(i);
        list.mCount = 1;
        Shape::setSphere(list.mShapes[0], {0, 0, 0, 1.0f});
        FilterRecord& f = *system.getFilterRecord(i);
        f.mWords[0] = i + 1;
        f.mWords[2] = f.mWords[3] = f.mWords[6] = f.mWords[7] = ~0u;
    }
    for (int step = 0; step < 300; ++step) {
        system.preStep();
        system.simulate();
        for (uint32_t i = 0; i < 3; ++i)
            ASSERT_GT(system.getSolverBody(i)->mPosition.y, 0.0f) << "body " << i << " step " << step;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        const SolverBody& s = *system.getSolverBody(i);
        EXPECT_NEAR(s.mPosition.y, 1.0f, 0.1f) << i;
        EXPECT_LT(s.mLinearVelocity.getVector3().length(), 0.05f) << i;
    }
}

} // namespace
