#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/physics/contact_manifold.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/system.h"
#include "tests/engine/collision/collision_fixture.h"
#include "tests/engine/collision/world_fixture.h"

namespace {

using namespace nPhysics;

// A physics system beside a collision world of one floor square at y = 0.
class SystemStatic : public CollisionWorld {
protected:
    void SetUp() override
    {
        CollisionWorld::SetUp();
        world_fixture::addBody(*mSystem, world_fixture::levelSquare(0.0f, 50.0f), world_fixture::kFourWide);
        mSystem->move();
        System::InitParam p;
        p.mBodyCapacity = kBodies;
        p.mPairCapacity = 32;
        p.mConstraintCapacity = 4;
        p.mMaterialCount = 2;
        mPhysics = std::make_unique<System>(p);
        for (uint32_t i = 0; i < kBodies; ++i)
            ASSERT_NE(mPhysics->createBody(), nullptr);
    }
    void TearDown() override
    {
        mPhysics.reset();
        CollisionWorld::TearDown();
    }

    struct Body {
        KxVector3 centre;
        uint32_t flags;
        KxVector3 motion; // over the step; zero for a still body
    };

    // One step's pair phases up to the narrow phase with the bodies where
    // the step leaves them.
    void step(const std::vector<Body>& bodies)
    {
        System& s = *mPhysics;
        s.preStep();
        s.allocateStaticContacts();
        FloatBox* boxes = s.allocateBoxes();
        const uint32_t* active = s.getBodyPool().getDense();
        for (uint32_t k = 0; k < s.getActiveBodyCount(); ++k) {
            const uint32_t slot = active[k];
            const Body& b = bodies[slot];
            s.getBodyFlags(slot)->mWorker = b.flags;
            ShapeList& list = *s.getWorldShapeList(slot);
            list = ShapeList{};
            list.mCount = 1;
            Shape::setSphere(list.mShapes[0], {b.centre.x, b.centre.y, b.centre.z, 1.0f});
            list.mShapes[0].mMaterial = 9;
            list.mBounds[2] = KxVector4(b.motion, 0.0f);
            if (b.motion.lengthSq() > 0.0f)
                list.mFlags = ShapeList::kMoving;
            // The box reaches back over the motion.
            const KxVector3 from = b.centre - b.motion;
            const KxVector3 lo(std::min(from.x, b.centre.x) - 2, std::min(from.y, b.centre.y) - 2,
                               std::min(from.z, b.centre.z) - 2);
            const KxVector3 hi(std::max(from.x, b.centre.x) + 2, std::max(from.y, b.centre.y) + 2,
                               std::max(from.z, b.centre.z) + 2);
            boxes[k] = {hi, slot, lo, b.flags};
        }
        s.chooseSweepAxis();
        s.buildBroadPhaseBoxes();
        s.sweepPairs();
        s.collectStaticContacts();
        s.getArena().pop(); // boxes
        s.sortRecords(s.getNewPairs(), s.getNewPairCount(), "New Pair");
        s.matchPairs();
        s.runNarrowPhase();
        s.getArena().pop(); // static caches
    }

    static constexpr uint32_t kBodies = 7;
    std::unique_ptr<System> mPhysics;
};

// Which bodies get a static pair, with which partner flags, and what the
// narrow phase makes of it.
TEST_F(SystemStatic, StaticPairsForTouchingSleepingAndRestingBodies)
{
    constexpr uint32_t kAsleep = 0x10, kResting = 0x1000000, kHadStatic = 0x8000000, kDisabled = 0x800000;
    const std::vector<Body> bodies = {
        {{0, 0.9f, 0}, 0, {}},                    // resting on the floor
        {{10, 5, 0}, 0, {}},                      // clear above it
        {{-10, 5, 0}, kAsleep | kHadStatic, {}},  // asleep: keeps its pair unasked
        {{-20, 5, 0}, kResting | kHadStatic, {}}, // resting: the same
        {{-30, 5, 0}, kResting, {}},              // resting, no pair before
        {{20, 0.9f, 0}, kDisabled, {}},           // disabled
        {{30, -0.5f, 0}, 0, {0, -2.0f, 0}},       // moving through the floor
    };
    step(bodies);
    System& s = *mPhysics;
    struct Expected {
        uint32_t body, secondFlags;
    } const expected[] = {{0, 0x8000}, {2, 0x8010}, {3, 0x1008000}, {6, 0x8000}};
    ASSERT_EQ(s.getCurrentPairCount(), std::size(expected));
    ASSERT_EQ(s.getStaticContactCount(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const BroadPhasePair& p = s.getCurrentPairs()[i];
        EXPECT_EQ(p.mLowerId, expected[i].body);
        EXPECT_EQ(p.mHigherId, kBodies) << "the first static slot";
        EXPECT_EQ(p.mHigherFlags, expected[i].secondFlags) << p.mLowerId;
        EXPECT_EQ(p.mKey, (expected[i].body << 16) | kBodies);
        EXPECT_TRUE(s.getBodyFlags(expected[i].body)->mWorker & kHadStatic);
    }
    // The touching ones have their contacts in the manifold, with the
    // body's material and the static slot of material 0.
    for (uint32_t i : {0u, 3u}) {
        const BroadPhasePair& p = s.getCurrentPairs()[i];
        const ContactManifold& m = s.getManifold(p.mWord5);
        EXPECT_GE(p.mWord6, 1u) << p.mLowerId;
        EXPECT_EQ(m.mNarrowPhaseValues[0], 9u);
        EXPECT_EQ(m.mNarrowPhaseValues[1], kBodies + 0u);
        EXPECT_LT(m.mSeparation[0], 0.0f);
    }
    EXPECT_EQ(s.getCurrentPairs()[1].mWord6, 0u) << "a sleeping pair keeps its empty manifold";
    EXPECT_FALSE(s.getBodyFlags(1)->mWorker & kHadStatic);
}

} // namespace
