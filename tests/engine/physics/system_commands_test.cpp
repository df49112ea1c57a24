#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/command_ring.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/system.h"

namespace {

using namespace nPhysics;

System::InitParam smallSystem()
{
    System::InitParam p;
    p.mBodyCapacity = 4;
    p.mConstraintCapacity = 4;
    p.mMaterialCount = 1;
    return p;
}

// A body with a position for the worker and another in the front copy.
RigidBody* placedBody(System& system, const KxVector3& front)
{
    RigidBody* body = system.createBody();
    body->mpFront->mPosition = KxVector4(front, 0.0f);
    return body;
}

TEST(PhysicsCommandRing, ACommandStraddlingTheEndReadsBackWhole)
{
    CommandRing ring;
    ring.setPositions(4080);
    uint8_t bytes[32];
    for (uint8_t i = 0; i < 32; ++i)
        bytes[i] = i;
    ASSERT_TRUE(ring.write(bytes, 32));
    uint8_t back[32] = {};
    ASSERT_TRUE(ring.read(back, 32));
    EXPECT_EQ(std::memcmp(bytes, back, 32), 0);
    EXPECT_EQ(ring.getAvailable(), 0u);
}

TEST(PhysicsCommandRing, PositionsWrapThroughTwoToTheThirtySecond)
{
    CommandRing ring;
    ring.setPositions(0xFFFFFFF0u);
    uint8_t bytes[40] = {1, 2, 3};
    ASSERT_TRUE(ring.write(bytes, 40));
    EXPECT_EQ(ring.getWritePosition(), 0x18u);
    EXPECT_EQ(ring.getAvailable(), 40u);
    EXPECT_EQ(ring.getFree(), CommandRing::kSize - 40);
    uint8_t back[40];
    ASSERT_TRUE(ring.read(back, 40));
    EXPECT_EQ(back[2], 3);
    EXPECT_FALSE(ring.read(back, 1));
}

TEST(PhysicsSystemCommands, AFullRingIsExecutedBeforeTheNextPost)
{
    System system(smallSystem());
    RigidBody* body = placedBody(system, {5, 6, 7});
    CommandRing& ring = system.getCommandRing(0);
    // 512 eight-byte state commands fill the ring exactly.
    const CommandBuilder setState(RigidBody::kSetStateCommand, body->mIndex);
    for (int i = 0; i < 512; ++i)
        ASSERT_GE(system.postCommand(setState.data(), setState.size()), 0);
    EXPECT_EQ(ring.getFree(), 0u);
    EXPECT_EQ(body->mpCurrent->mPosition.x, 0.0f);
    ASSERT_GE(system.postCommand(setState.data(), setState.size()), 0);
    EXPECT_EQ(body->mpCurrent->mPosition.x, 5.0f);
    EXPECT_EQ(ring.getAvailable(), 8u);

    // Larger than the ring: dropped.
    std::vector<uint8_t> huge(CommandRing::kSize + 8);
    EXPECT_EQ(system.postCommand(huge.data(), static_cast<uint32_t>(huge.size())), -1);
}

TEST(PhysicsSystemCommands, EachKindChangesWhatItNames)
{
    System system(smallSystem());
    RigidBody* body = placedBody(system, {1, 2, 3});
    StateRows& front = *body->mpFront;

    struct Case {
        uint32_t kind;
        bool position, orientation, linear, angular;
    };
    const Case cases[] = {
        {3, true, false, false, false}, {4, false, true, false, false}, {5, false, false, true, false},
        {6, false, false, false, true}, {7, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each pre-step publishes the worker's state to the front.
        front.mPosition = {1, 2, 3, 0};
        front.mOrientation = {0, 0, 1, 0};
        front.mLinearVelocity = {4, 0, 0, 0};
        front.mAngularVelocity = {0, 5, 0, 0};
        body->mpCurrent->mPosition = {};
        body->mpCurrent->mOrientation = {};
        body->mpCurrent->mLinearVelocity = body->mpCurrent->mAngularVelocity = {};
        *body->mpPrevious = StateRows{};
        const CommandBuilder command(c.kind, body->mIndex);
        system.postCommand(command.data(), command.size());
        system.preStep();
        EXPECT_EQ(body->mpCurrent->mPosition.x == 1.0f, c.position);
        EXPECT_EQ(body->mpPrevious->mPosition.x == 1.0f, c.position);
        EXPECT_EQ(body->mpCurrent->mOrientation.z == 1.0f, c.orientation);
        EXPECT_EQ(body->mpPrevious->mLinearVelocity.x == 4.0f, c.linear);
        EXPECT_EQ(body->mpCurrent->mAngularVelocity.y == 5.0f, c.angular);
    }

    // Constraint rows: words 68-70 and 83, and words 60-63 from a vector.
    JointRecord* row = system.allocConstraintRow();
    const uint32_t rowIndex = row->mItem.mRecordIndex;
    const uint32_t words[][2] = {{11, 68}, {12, 69}, {13, 70}, {15, 83}};
    for (const auto& w : words) {
        CommandBuilder command(w[0], rowIndex);
        command.putU32(0xC0DE0000 + w[1]);
        system.postCommand(command.data(), command.size());
    }
    CommandBuilder vector(14, rowIndex);
    vector.putF32(1.5f).putF32(2.5f).putF32(3.5f);
    system.postCommand(vector.data(), vector.size());
    row->mParam[0].w = 9.0f;
    system.preStep();
    const auto* rowWords = reinterpret_cast<const uint32_t*>(row);
    for (const auto& w : words)
        EXPECT_EQ(rowWords[w[1]], 0xC0DE0000 + w[1]);
    EXPECT_EQ(row->mParam[0].x, 1.5f);
    EXPECT_EQ(row->mParam[0].z, 3.5f);
    EXPECT_EQ(row->mParam[0].w, 0.0f);

    // Unknown kinds consume their header only; the next command still runs.
    const CommandBuilder unknown(2, 0), unknownHigh(40, 0), position(3, body->mIndex);
    body->mpCurrent->mPosition = {};
    for (const CommandBuilder* c : {&unknown, &unknownHigh, &position})
        system.postCommand(c->data(), c->size());
    system.preStep();
    EXPECT_EQ(body->mpCurrent->mPosition.x, 1.0f);
    EXPECT_EQ(system.getCommandRing(0).getAvailable(), 0u);
}

TEST(PhysicsSystemCommands, ForceAtTheBodyPositionTakesBothSlots)
{
    System system(smallSystem());
    RigidBody* body = placedBody(system, {1, 2, 3});
    body->addForceAtPos({60, 0, 0}, 0.5f, {1, 2, 3});
    body->addForceAtPos({0, 60, 0}, 0.5f, {1, 2, 4});
    system.preStep();
    const ForceSlots& f = *body->mpForces;
    EXPECT_EQ(f.mLinear[0].x, 1.0f);
    EXPECT_EQ(f.mLinear[0].w, 30.0f);
    EXPECT_EQ(f.mAngular[0].w, 30.0f);
    EXPECT_EQ(f.mAngular[0].getVector3().lengthSq(), 0.0f);
    // r = (0, 0, 1), f = (0, 1, 0): r × f = (−1, 0, 0).
    EXPECT_EQ(f.mAngular[1].x, -1.0f);
}

TEST(PhysicsSystemCommands, ShiftOriginMovesActiveAndInactiveBodies)
{
    System system(smallSystem());
    RigidBody* awake = placedBody(system, {0, 0, 0});
    RigidBody* disabled = placedBody(system, {10, 0, 0});
    RigidBody* unused = system.getBody(3);
    disabled->disable();
    system.preStep();
    ASSERT_EQ(system.getBodyPool().getInactiveCount(), 1u);

    system.shiftOrigin({100, -5, 1}, {7, 7, 7});
    system.preStep();
    for (RigidBody* body : {awake, disabled}) {
        EXPECT_EQ(body->mpCurrent->mPosition.y, -5.0f);
        EXPECT_EQ(body->mpPrevious->mPosition.z, 1.0f);
        EXPECT_EQ(body->mpCurrent->mPosition.w, 0.0f);
    }
    EXPECT_EQ(awake->mpFront->mPosition.x, 100.0f);
    EXPECT_EQ(disabled->mpFront->mPosition.x, 110.0f);
    EXPECT_EQ(unused->mpFront->mPosition.x, 0.0f);
}

// Random mixes of commands across many ring wraps, some rounds filling the
// ring: every command runs once (the shifts sum exactly), whole (each field
// lands where it belongs) and in order (the row keeps the last number).
TEST(PhysicsSystemCommands, RandomPostsAcrossWrapsRunOnceWholeAndInOrder)
{
    System system(smallSystem());
    JointRecord* row = system.allocConstraintRow();
    RigidBody* body = placedBody(system, {0, 0, 0});
    std::mt19937 rng(3);
    KxVector3 expected;
    float last = 0.0f;
    for (int round = 0; round < 2000; ++round) {
        const int shifts = static_cast<int>(rng() % 60);
        for (int i = 0; i < shifts; ++i) {
            const KxVector3 offset(float(rng() % 7) - 3, float(rng() % 5), -float(rng() % 3));
            system.shiftOrigin(offset, {9, 9, 9});
            expected += offset;
            CommandBuilder numbered(14, row->mItem.mRecordIndex);
            last += 1.0f;
            numbered.putF32(last).putF32(last + 0.5f).putF32(-last);
            system.postCommand(numbered.data(), numbered.size());
        }
        if (rng() % 4 == 0) {
            system.preStep();
            ASSERT_EQ(body->mpCurrent->mPosition.x, expected.x) << "round " << round;
            ASSERT_EQ(body->mpFront->mPosition.y, expected.y) << "round " << round;
            ASSERT_EQ(body->mpPrevious->mPosition.z, expected.z) << "round " << round;
            ASSERT_EQ(row->mParam[0].x, last);
            ASSERT_EQ(row->mParam[0].y, last + 0.5f);
            ASSERT_EQ(row->mParam[0].z, -last);
            ASSERT_EQ(system.getCommandRing(0).getAvailable(), 0u);
        }
    }
    // The ring wrapped many times.
    EXPECT_GT(system.getCommandRing(0).getWritePosition(), 100u * CommandRing::kSize);
}

} // namespace
