#include "engine/collision/geometry/geometry2_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "engine/collision/geometry/geometry2_collider.h"
#include "engine/collision/geometry/geometry2_group_collider.h"
#include "engine/collision/geometry/geometry2_group_resource.h"
#include "engine/collision/geometry/geometry2_unit.h"
#include "engine/framework/main_system.h"
#include "tests/engine/collision/geometry/geometry_sets.h"

using geometry_sets::fillGroup;
using geometry_sets::sphereX;

namespace {

// A member that notes on which kind of thread it moved.
class CountedMember : public uGeometry2 {
    KX_DTI_DECLARE(CountedMember)

public:
    void move() override
    {
        uGeometry2::move();
        const int32_t delay = sMain::mpInstance ? sMain::mpInstance->getDelayJobThreadIndex() : 0;
        (delay > 0 ? onDelayThreads : onCaller).fetch_add(1);
    }
    static inline std::atomic<uint32_t> onDelayThreads{0};
    static inline std::atomic<uint32_t> onCaller{0};
};

KX_DTI_DEFINE(CountedMember, uGeometry2, 0, 0)

// A "geog" held by the test (one reference).
struct HeldGroup {
    explicit HeldGroup(uint32_t count) { fillGroup(*group, count); }
    ~HeldGroup() { group->release(); }
    rGeometry2Group* group = new rGeometry2Group;
};

} // namespace

TEST(Geometry2Group, MembersFollowTheResourceAndItsOwner)
{
    HeldGroup five(5), three(3), none(0);
    cUnit owner;
    uGeometry2Group group;
    group.setOwner(&owner);
    group.setResource(five.group);
    EXPECT_EQ(five.group->getRefCount(), 2);
    ASSERT_EQ(group.getMemberNum(), 5u);
    EXPECT_EQ(group.getTickets().size(), 5u);
    uGeometry2* kept[3];
    for (uint32_t i = 0; i < 5; ++i) {
        uGeometry2* member = group.getMember(i);
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->getResource(), five.group->getGeometry(i));
        EXPECT_EQ(member->mpGeometryGroupUnit, &group);
        EXPECT_EQ(member->getOwner(), &owner);
        EXPECT_EQ(member->getGeometryNum(), i + 1);
        if (i < 3)
            kept[i] = member;
    }
    EXPECT_EQ(five.group->getGeometry(0)->getRefCount(), 1) << "sets of a group are never counted";

    group.setResource(three.group);
    EXPECT_EQ(five.group->getRefCount(), 1);
    ASSERT_EQ(group.getMemberNum(), 3u) << "members 4 and 3 deleted";
    EXPECT_EQ(group.getTickets().size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(group.getMember(i), kept[i]) << "the first three kept";
        EXPECT_EQ(group.getMember(i)->getResource(), three.group->getGeometry(i));
        EXPECT_EQ(sphereX(group.getMember(i)->getGeometryShape(0)), float(10 * i));
    }
    EXPECT_EQ(group.getMember(3), nullptr);

    group.setResource(none.group);
    EXPECT_EQ(group.getMemberNum(), 0u) << "a resource without sets empties the group";
    group.setResource(three.group);
    group.setResource(nullptr);
    EXPECT_EQ(group.getMemberNum(), 0u);
    EXPECT_EQ(three.group->getRefCount(), 1);

    // A dead owner ends the group.
    group.setResource(three.group);
    group.move();
    EXPECT_EQ(group.getState(), cUnit::STATE_INIT);
    owner.setState(cUnit::STATE_DYING);
    group.move();
    EXPECT_EQ(group.getState(), cUnit::STATE_DYING);
}

TEST(Geometry2Group, MoreMembersThanTheMinimumMoveAsDelayJobs)
{
    auto main = std::make_unique<sMain>();
    const struct {
        uint32_t members;
        bool multiThread;
        bool jobs;
    } cases[] = {{10, true, false}, {11, true, true}, {11, false, false}};
    for (const auto& c : cases) {
        HeldGroup resource(c.members);
        uGeometry2Group group;
        group.mGeometryGroupArray.setElementDti(&CountedMember::DTI());
        group.mFlgMultiThread = c.multiThread;
        group.setResource(resource.group);
        ASSERT_EQ(group.getMemberNum(), c.members);
        CountedMember::onDelayThreads = 0;
        CountedMember::onCaller = 0;
        group.move();
        // Every member has moved when move returns.
        EXPECT_EQ(CountedMember::onDelayThreads + CountedMember::onCaller, c.members) << c.members;
        EXPECT_EQ(CountedMember::onDelayThreads.load(), c.jobs ? c.members : 0u) << c.members;
        if (c.jobs) {
            for (uint32_t i = 1; i < c.members; ++i)
                EXPECT_EQ(group.getTickets()[i], group.getTickets()[0] + i) << "one ticket per member, in order";
        }
    }
    main.reset();
}

TEST(Geometry2GroupCollider, CollidersFollowTheGroupsMembers)
{
    HeldGroup two(2), four(4);
    cUnit owner;
    uGeometry2Group group;
    group.setResource(two.group);
    uGeometry2GroupCollider colliders;
    colliders.setOwner(&owner);
    colliders.setGroupUnit(&group);
    ASSERT_EQ(colliders.getColliderNum(), 2u);

    group.setResource(four.group);
    colliders.rebuild();
    ASSERT_EQ(colliders.getColliderNum(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        uGeometry2Collider* collider = colliders.getCollider(i);
        ASSERT_NE(collider, nullptr);
        EXPECT_EQ(collider->getAttachGeometry(), group.getMember(i));
        EXPECT_EQ(collider->mColliderNode.getGeometryNum(), i + 1);
        EXPECT_EQ(collider->mpOwner, &owner);
    }
    EXPECT_EQ(colliders.getCollider(4), nullptr);

    // The group shrinks under the colliders: the next move attaches them
    // to the members that are left before it registers anything.
    group.setResource(two.group);
    colliders.move();
    ASSERT_EQ(colliders.getColliderNum(), 2u);
    EXPECT_EQ(colliders.getCollider(1)->getAttachGeometry(), group.getMember(1));

    colliders.setGroupUnit(nullptr);
    EXPECT_EQ(colliders.getColliderNum(), 0u);
}

TEST(Geometry2GroupCollider, ResetsTheSecondSummaryEveryOtherMoveAndEndsWithItsOwner)
{
    HeldGroup one(1);
    cUnit owner;
    uGeometry2Group group;
    group.setResource(one.group);
    uGeometry2GroupCollider colliders;
    colliders.setOwner(&owner);
    colliders.setGroupUnit(&group);
    const bool resetAt[] = {true, false, true, false, true};
    for (bool reset : resetAt) {
        colliders.mContactB.set({1, 2, 3}, {0, 1, 0}, 5.0f, 7.0f, true);
        colliders.mScale = 3.0f;
        colliders.move();
        EXPECT_EQ(!colliders.mContactB.hit, reset);
        EXPECT_EQ(colliders.mContactB.travelled, reset ? 3.4028235e38f : 7.0f);
        EXPECT_EQ(colliders.mContactB.point.x, reset ? 0.0f : 1.0f);
        EXPECT_EQ(colliders.mScale, reset ? 1.0f : 3.0f);
    }
    colliders.mFlgRegistCollider = false;
    colliders.mFrameCounter = 0;
    colliders.mScale = 3.0f;
    colliders.move();
    EXPECT_EQ(colliders.mScale, 3.0f) << "nothing while it does not register";

    owner.setState(cUnit::STATE_DELETE);
    colliders.move();
    EXPECT_EQ(colliders.getState(), cUnit::STATE_DYING);
    EXPECT_FALSE(colliders.mOwnerSystem.mRegistOwner) << "the owner forgotten";
}
