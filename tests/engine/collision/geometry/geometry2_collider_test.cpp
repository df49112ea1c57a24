#include "engine/collision/geometry/geometry2_collider.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/collision/collider.h"
#include "engine/collision/geometry/collider_param.h"
#include "engine/collision/geometry/geometry2_unit.h"
#include "engine/collision/node_list.h"
#include "engine/math/collision/contact_info.h"
#include "tests/engine/collision/geometry/geometry_sets.h"

using geometry_sets::makeSet;
using geometry_sets::sphereX;

namespace {

cColliderNodeParam* nodeParam(bool active, bool passive, bool push, uint32_t type = 1)
{
    auto* param = new cColliderNodeParam;
    param->mFlgUseActive = active;
    param->mFlgUsePassive = passive;
    param->mFlgUsePush = push;
    param->mColliderType = type;
    return param;
}

// A geometry unit over a set of spheres at the given x with the node
// parameter record (taken over; may be null).
struct Shown {
    explicit Shown(std::initializer_list<float> xs, KxObject* param = nullptr)
    {
        rGeometry2* set = makeSet(xs, param);
        unit.setResource(set);
        set->release();
    }
    uGeometry2 unit;
};

uint32_t contactCount(const uGeometry2Collider& collider, uint32_t pass)
{
    uint32_t n = 0;
    for (uint32_t s = 0; s < uint32_t(sCollision::kThreadSlotNum); ++s) {
        if (const KxArray* list = collider.getContactList(pass, s))
            n += list->getLength();
    }
    return n;
}

struct Notified {
    static void note(cUnit* owner, sCollision::Node* node) { calls.push_back({owner, node}); }
    static inline std::vector<std::pair<cUnit*, sCollision::Node*>> calls;
};

} // namespace

TEST(Geometry2Collider, RegistrationFollowsTheRecordOrTheCollidersOwnDefaults)
{
    const struct {
        const char* name;
        bool record, active, passive, push;
        bool forceActive, forcePassive, useOwnType, useOwnFunction;
        bool registersActive, registersPassive;
        uint32_t type, function;
    } cases[] = {
        {"no record, no force", false, false, false, false, false, false, false, false, false, false, 0x10, 1},
        {"no record, both forced", false, false, false, false, true, true, false, false, true, true, 0x10, 1},
        {"record, passive only", true, false, true, false, false, false, false, false, false, true, 1, 3},
        {"record, push only", true, false, false, true, false, false, false, false, true, true, 1, 3},
        {"record, active only", true, true, false, false, false, false, false, false, true, false, 1, 3},
        {"record, nothing, forced", true, false, false, false, true, false, false, false, true, false, 1, 3},
        {"own type wins", true, true, false, false, false, false, true, false, true, false, 0x10, 3},
        {"own function wins", true, true, false, false, false, false, false, true, true, false, 1, 1},
    };
    sCollision system;
    for (const auto& c : cases) {
        cColliderNodeParam* param = c.record ? nodeParam(c.active, c.passive, c.push) : nullptr;
        if (param)
            param->mActiveUseFunctionID = 3;
        Shown shown({0}, param);
        uGeometry2Collider collider;
        collider.mDefaultType = 0x10;
        collider.mFlgForceRegistActive = c.forceActive;
        collider.mFlgForceRegistPassive = c.forcePassive;
        collider.mFlgUseResourceType = c.useOwnType;
        collider.mFlgUseResourceActiveUseFunctionID = c.useOwnFunction;
        collider.setAttachGeometry(&shown.unit);
        EXPECT_EQ(collider.usesActive(), c.registersActive) << c.name;
        EXPECT_EQ(collider.usesPassive(), c.registersPassive) << c.name;
        EXPECT_EQ(collider.getType(), c.type) << c.name;
        EXPECT_EQ(collider.getActiveUseFunctionID(), c.function) << c.name;

        // The collider system sees what the collider says: group 0 for type
        // 1, group 4 for 0x10.
        system.updateBegin();
        collider.move();
        const uint32_t group = c.type == 1 ? 0 : 4;
        sCollision::NodeList* list = system.getCollider().getNodeList(group, 0);
        ASSERT_NE(list, nullptr) << c.name;
        list->update();
        EXPECT_EQ(list->mNodeNum, c.registersPassive ? 1u : 0u) << c.name;
        EXPECT_EQ(list->getActiveTestNum(), c.registersActive ? 1u : 0u) << c.name;
    }
}

TEST(Geometry2Collider, NodeTakesTheRecordsGroupOrOneOfItsOwn)
{
    cColliderNodeParam* param = nodeParam(false, true, false);
    param->mGroup = 7;
    param->mAttribute = 0x30;
    Shown grouped({0}, param);
    Shown plain({0});
    uGeometry2Collider a, b, c;
    a.setAttachGeometry(&grouped.unit);
    b.setAttachGeometry(&plain.unit);
    c.setAttachGeometry(&plain.unit);
    EXPECT_EQ(a.mColliderNode.Group, 7u);
    EXPECT_EQ(a.mColliderNode.Attribute, 0x30u);
    EXPECT_EQ(a.mpRegistNodeParam, grouped.unit.getNodeParam()) << "the unit's copy of the record";
    EXPECT_NE(param, nullptr);
    EXPECT_EQ(b.mpRegistNodeParam, nullptr);
    EXPECT_EQ(b.mColliderNode.Attribute, 0xFFFFFFFFu);
    EXPECT_NE(b.mColliderNode.Group, 0xFFFFFFFFu);
    EXPECT_NE(b.mColliderNode.Group, c.mColliderNode.Group) << "no group in common, so they meet";
    EXPECT_EQ(b.mColliderNode.Group, b.getOwnGroup());
    EXPECT_EQ(b.mColliderNode.mpUserDataPtr, &b);
    EXPECT_EQ(b.mColliderNode.Owner, &b);
}

TEST(Geometry2Collider, GeometriesTakeTheirRecordsAttributeAndKeepTheirInfoOnReattach)
{
    auto* record = new cColliderGeometryParam;
    record->mAttribute = 0x44;
    rGeometry2* set = makeSet({1, 5, 9});
    geometry_sets::setGeometryParam(*set, 1, record);
    uGeometry2 unit;
    unit.setResource(set);
    set->release();
    uGeometry2Collider collider;
    collider.setAttachGeometry(&unit);
    const sCollision::Node& node = collider.mColliderNode;
    ASSERT_EQ(node.getGeometryNum(), 3u);
    EXPECT_EQ(sphereX(node.getShape(2)), 9.0f);
    EXPECT_EQ(node.getGeometryAttribute(0), 0xFFFFFFFFu);
    EXPECT_EQ(node.getGeometryUserPtr(0), nullptr);
    EXPECT_EQ(node.getGeometryUserID(2), 2u);
    EXPECT_EQ(node.getGeometryAttribute(1), 0x44u);
    KxObject* user = node.getGeometryUserPtr(1);
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(user->isKindOf(&uGeometry2Collider::cNodeGeometryInfo::DTI()));
    auto* info = static_cast<uGeometry2Collider::cNodeGeometryInfo*>(user);
    EXPECT_EQ(info->mpRegistGeometryParam, unit.getGeometryParam(1));
    EXPECT_EQ(info->mpRegistGeometry, node.getGeometry(1));

    collider.attach();
    EXPECT_EQ(node.getGeometryUserPtr(1), info) << "reused";

    // The node follows the unit's shapes when it registers.
    unit.shiftOrigin({2, 0, 0}, 1);
    collider.move();
    EXPECT_EQ(sphereX(node.getShape(2)), 11.0f);

    // A smaller set leaves the node no geometry the unit does not have.
    rGeometry2* smaller = makeSet({3});
    unit.setResource(smaller);
    smaller->release();
    collider.attach();
    EXPECT_EQ(node.getGeometryNum(), 1u);
    collider.setAttachGeometry(nullptr);
    EXPECT_EQ(node.getGeometryNum(), 0u);
}

TEST(Geometry2Collider, ContactsLandInTheirPassAndSlotAndAreClearedByTheNextMove)
{
    uGeometry2Collider::cContactInfo fresh;
    EXPECT_EQ(fresh.mDistance, 3.4028235e38f);
    EXPECT_EQ(fresh.mHitActiveNodeGeometryIndex, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.mHitPassiveNodeGeometryIndex, 0xFFFFFFFFu);
    EXPECT_FALSE(fresh.mbFind);

    sCollision system;
    Shown left({0, 20}, nodeParam(true, false, false));
    Shown right({1.5f}, nodeParam(false, true, false));
    cUnit owner;
    uGeometry2Collider active, passive;
    active.setAttachGeometry(&left.unit);
    passive.setAttachGeometry(&right.unit);
    active.mpOwner = &owner;
    active.mpOwnerNotify = &Notified::note;
    Notified::calls.clear();

    // Two steps in one frame, pass 0 and pass 1, each after a move, which
    // clears what the last pass found.
    const uint32_t slot = uint32_t(sCollision::getThreadSlot());
    system.updateBegin();
    for (uint32_t pass = 0; pass < 2; ++pass) {
        active.move();
        passive.move();
        system.getCollider().update();
        ASSERT_EQ(active.getContactPassNum(), pass + 1);
        EXPECT_EQ(contactCount(active, 0), pass == 0 ? 1u : 0u) << pass;
        const KxArray* list = active.getContactList(pass, slot);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->getLength(), 1u) << "the calling thread's slot, pass " << pass;
        EXPECT_EQ(contactCount(active, pass), 1u);
        const auto* contact = static_cast<const uGeometry2Collider::cContactInfo*>(list->get(0));
        EXPECT_EQ(contact->mpHitActiveNode, &active.mColliderNode);
        EXPECT_EQ(contact->mpHitPassiveNode, &passive.mColliderNode);
        EXPECT_EQ(contact->mHitActiveNodeGeometryIndex, 0u);
        EXPECT_EQ(contact->mHitPassiveNodeGeometryIndex, 0u);
        KxContactInfo expected;
        ASSERT_TRUE(left.unit.getGeometryShape(0)->contact(*right.unit.getGeometryShape(0), &expected));
        EXPECT_FLOAT_EQ(contact->mPos.x, expected.point.x);
        EXPECT_FLOAT_EQ(contact->mNormal.x, expected.normal.x);
        EXPECT_FLOAT_EQ(contact->mDistance, -expected.depth) << "as the collision system reports it";
        EXPECT_TRUE(contact->mbFind);
    }
    EXPECT_EQ(passive.getContactPassNum(), 2u) << "made before its passes too";
    EXPECT_EQ(contactCount(passive, 0), 0u);
    // Before each pass and on each pass's finish.
    EXPECT_EQ(Notified::calls.size(), 4u);
    EXPECT_EQ(Notified::calls[0].first, &owner);
    EXPECT_EQ(Notified::calls[0].second, &active.mColliderNode);

    active.mColliderNode.setActive(false);
    active.move();
    EXPECT_EQ(contactCount(active, 0) + contactCount(active, 1), 0u) << "cleared even when it does not register";
    EXPECT_EQ(active.getContactList(1, slot)->getCapacity(), 16u) << "the lists keep their storage";

    // Other events add nothing; the finish event notifies.
    Notified::calls.clear();
    active.onContact(sCollision::NodeList::EVENT_HIT, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0);
    active.onContact(sCollision::NodeList::EVENT_FINISH, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0);
    EXPECT_EQ(contactCount(active, 0), 0u);
    EXPECT_EQ(Notified::calls.size(), 1u);
}

TEST(Geometry2Collider, EndsWithItsOwnerOnlyInAMoveLine)
{
    const struct {
        const char* name;
        uint32_t line;
        uint32_t ownerState;
        bool fix;
        uint32_t state;
        bool keepsOwner;
    } cases[] = {
        {"in a line, owner dying", 4, cUnit::STATE_DYING, false, cUnit::STATE_DYING, false},
        {"in a line, owner deleting", 4, cUnit::STATE_DELETE, false, cUnit::STATE_DYING, false},
        {"in a line, protected", 4, cUnit::STATE_DYING, true, cUnit::STATE_INIT, false},
        {"in a line, owner active", 4, cUnit::STATE_ACTIVE, false, cUnit::STATE_INIT, true},
        {"no line", cUnit::kNoLine, cUnit::STATE_DYING, false, cUnit::STATE_INIT, true},
    };
    for (const auto& c : cases) {
        cUnit owner;
        owner.setState(c.ownerState);
        uGeometry2Collider collider;
        collider.setMoveLine(c.line);
        collider.setFix(c.fix);
        collider.mpOwner = &owner;
        collider.move();
        EXPECT_EQ(collider.getState(), c.state) << c.name;
        EXPECT_EQ(collider.mpOwner != nullptr, c.keepsOwner) << c.name;
    }
}

TEST(Geometry2Collider, DoesNotRegisterForADeadOrInactiveUnit)
{
    sCollision system;
    const struct {
        const char* name;
        uint32_t unitState;
        bool arrayActive;
    } cases[] = {{"unit dying", cUnit::STATE_DYING, true}, {"array off", cUnit::STATE_ACTIVE, false}};
    for (const auto& c : cases) {
        Shown shown({0}, nodeParam(false, true, false));
        uGeometry2Collider collider;
        collider.setAttachGeometry(&shown.unit);
        shown.unit.setState(c.unitState);
        shown.unit.setGeometryActive(c.arrayActive);
        system.updateBegin();
        collider.move();
        sCollision::NodeList* list = system.getCollider().getNodeList(0, 0);
        list->update();
        EXPECT_EQ(list->mNodeNum, 0u) << c.name;
    }
}
