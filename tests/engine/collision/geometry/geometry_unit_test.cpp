#include <gtest/gtest.h>

#include <memory>

#include "engine/collision/collision_node_object.h"
#include "engine/collision/geometry/geometry2_group_resource.h"
#include "engine/collision/geometry/geometry2_unit.h"
#include "engine/collision/geometry/geometry3_unit.h"
#include "engine/collision/geometry_joint.h"
#include "engine/collision/geometry_joint_group.h"
#include "engine/collision/scroll/geometry3.h"
#include "engine/math/geometry/geom_sphere.h"
#include "engine/model/model.h"
#include "tests/engine/collision/geometry/geometry_sets.h"

using geometry_sets::makeSet;
using geometry_sets::sphereX;

namespace {

// The unit's resource pointer is the test's; one reference is the test's.
struct HeldSet {
    rGeometry2* set = makeSet({1, 4});
    ~HeldSet() { set->release(); }
};

} // namespace

TEST(Geometry2Unit, CountsReferencesOnlyOnSetsOutsideAGroup)
{
    HeldSet held;
    {
        uGeometry2 unit;
        unit.setResource(held.set);
        EXPECT_EQ(held.set->getRefCount(), 2);
        ASSERT_EQ(unit.getGeometryNum(), 2u);
        EXPECT_EQ(sphereX(unit.getGeometryShape(1)), 4.0f);
        EXPECT_EQ(unit.getGeometryShape(2), nullptr);
        EXPECT_EQ(unit.getGeometryParam(2), nullptr);
        unit.setResource(held.set); // the same set again: one reference still
        EXPECT_EQ(held.set->getRefCount(), 2);
    }
    {
        // The unit alone holds the set and is given it again.
        rGeometry2* only = makeSet({2});
        uGeometry2 unit;
        unit.setResource(only);
        only->release();
        unit.setResource(only);
        EXPECT_EQ(only->getRefCount(), 1);
        EXPECT_EQ(sphereX(unit.getGeometryShape(0)), 2.0f);
    }
    EXPECT_EQ(held.set->getRefCount(), 1) << "the unit's reference went with it";

    rGeometry2Group group;
    geometry_sets::fillGroup(group, 2);
    rGeometry2* member = group.getGeometry(1);
    {
        uGeometry2 unit;
        unit.setResource(member);
        EXPECT_EQ(member->getRefCount(), 1);
        EXPECT_EQ(unit.getGeometryNum(), 2u);
        unit.setResource(nullptr);
        EXPECT_EQ(member->getRefCount(), 1);
        unit.setResource(member);
    }
    EXPECT_EQ(member->getRefCount(), 1);
}

TEST(Geometry2Unit, EndsWhenAnOwnerItHadDies)
{
    const struct {
        const char* name;
        bool giveOwner;
        uint32_t ownerState;
        uint32_t unitState; // after one move
    } cases[] = {
        {"no owner ever", false, cUnit::STATE_DYING, cUnit::STATE_INIT},
        {"owner starting", true, cUnit::STATE_INIT, cUnit::STATE_INIT},
        {"owner active", true, cUnit::STATE_ACTIVE, cUnit::STATE_INIT},
        {"owner dying", true, cUnit::STATE_DYING, cUnit::STATE_DYING},
        {"owner deleting", true, cUnit::STATE_DELETE, cUnit::STATE_DYING},
    };
    for (const auto& c : cases) {
        HeldSet held;
        cUnit owner;
        uGeometry2 unit;
        unit.setResource(held.set);
        if (c.giveOwner)
            unit.setOwner(&owner);
        unit.setOwner(nullptr); // ignored
        EXPECT_EQ(unit.hasOwner(), c.giveOwner) << c.name;
        owner.setState(c.ownerState);
        unit.move();
        EXPECT_EQ(unit.getState(), c.unitState) << c.name;
    }
}

TEST(Geometry2Unit, ZeroOriginPutsAuthoredShapesBackOnlyForUnownedUnits)
{
    HeldSet held;
    uGeometry2 free;
    free.setResource(held.set);
    uGeometry2 carried;
    cUnit owner;
    carried.setResource(held.set);
    carried.setOwner(&owner);
    // A shape whose kind no longer matches the set's is left alone.
    uGeometry2 changed;
    changed.setResource(held.set);
    changed.getGeometryArray().getGeometry(1)->setGeometryType(uint32_t(KxGeomType::CAPSULE));

    for (uGeometry2* unit : {&free, &carried, &changed}) {
        unit->shiftOrigin({0.1f, 0, 0}, 1);
        unit->shiftOrigin({0.2f, 0, 0}, 1);
    }
    EXPECT_FLOAT_EQ(sphereX(free.getGeometryShape(0)), 1.3f);
    EXPECT_FLOAT_EQ(sphereX(free.getGeometryShape(1)), 4.3f);
    EXPECT_EQ(sphereX(carried.getGeometryShape(0)), 1.0f) << "the owner carries it";

    for (uGeometry2* unit : {&free, &carried, &changed})
        unit->shiftOrigin({-0.3f, 0, 0}, 0);
    EXPECT_EQ(sphereX(free.getGeometryShape(0)), 1.0f) << "exactly the authored position";
    EXPECT_EQ(sphereX(free.getGeometryShape(1)), 4.0f);
    EXPECT_EQ(sphereX(changed.getGeometryShape(0)), 1.0f);
    EXPECT_EQ(changed.getGeometryShape(1)->getType(), uint32_t(KxGeomType::CAPSULE));
}

namespace {

// Three groups with 1, 2 and 3 spheres (x = 10 g + k) and the id table
// (2, 0, 1): id 0 names the third group.
void fillGeo3(rGeometry3& resource)
{
    for (uint32_t g = 0; g < 3; ++g) {
        auto* group = new nCollision::cGeometryJointGroup;
        for (uint32_t k = 0; k <= g; ++k) {
            const KxGeomSphere sphere({float(10 * g + k), 0, 0}, 1.0f);
            group->createGeometry(&sphere, true);
        }
        resource.addGroup(group);
    }
    resource.resizeUniqueID(3);
    resource.setUniqueID(2, 0);
    resource.setUniqueID(0, 1);
    resource.setUniqueID(1, 2);
}

struct HeldGeo3 {
    rGeometry3* set = new rGeometry3;
    HeldGeo3() { fillGeo3(*set); }
    ~HeldGeo3() { set->release(); }
};

} // namespace

TEST(Geometry3Unit, ChoosesGroupsByIdOrPositionAndIgnoresNamesOfNone)
{
    HeldGeo3 held;
    uGeometry3 unit;
    unit.setResource(held.set);
    EXPECT_EQ(held.set->getRefCount(), 2);
    EXPECT_EQ(unit.mGeometryGroup.getGeometryNum(), 0u) << "id -1 names no group";

    unit.setUseGroupID(0);
    EXPECT_EQ(unit.mUseGroupID, 0);
    ASSERT_EQ(unit.mGeometryGroup.getGeometryNum(), 3u) << "the third group";

    unit.setUseGroupID(3);
    EXPECT_EQ(unit.mUseGroupID, 0) << "an id the table does not map changes nothing";
    unit.setUseGroupIndex(5);
    EXPECT_EQ(unit.mUseGroupIndex, -1);

    unit.setUseGroupIndex(0);
    EXPECT_EQ(unit.mUseGroupIndex, 0);
    EXPECT_EQ(unit.mGeometryGroup.getGeometryNum(), 3u) << "by position only while the id switch is off";

    unit.mFlgUseGroupID = false;
    unit.setUseGroupID(1);
    EXPECT_EQ(unit.mUseGroupID, 1) << "stored";
    EXPECT_EQ(unit.mGeometryGroup.getGeometryNum(), 3u) << "but not copied";
    unit.setUseGroupIndex(1);
    ASSERT_EQ(unit.mGeometryGroup.getGeometryNum(), 2u);
    EXPECT_EQ(sphereX(unit.mGeometryGroup.getShape(1)), 11.0f);

    unit.setResource(nullptr);
    EXPECT_EQ(held.set->getRefCount(), 1);
    EXPECT_EQ(unit.getUseGroup(), nullptr);
}

TEST(Geometry3Unit, ColliderNodeTakesTheGroupsGeometriesAndUserObjects)
{
    HeldGeo3 held;
    const struct {
        uint32_t mode;
        bool geometryUser; // geometry i's user object is the group's geometry i
        bool dataUser;     // ... its data object
    } cases[] = {{uGeometry3::USER_GEOMETRY, true, false},
                 {uGeometry3::USER_NONE, false, false},
                 {uGeometry3::USER_DATA, false, true}};
    for (const auto& c : cases) {
        uGeometry3 unit;
        unit.setResource(held.set);
        unit.mFlgUseGroupID = false;
        unit.setUseGroupIndex(2);
        unit.mUserPtrUseMode = c.mode;
        auto* groupData = new KxObject;
        unit.mGeometryGroup.mpFreeObject = groupData;
        auto* geometryData = new KxObject;
        static_cast<nCollision::cGeometryJoint*>(unit.mGeometryGroup.getGeometry(1))->mpFreeObject = geometryData;
        // A node of five geometries that owns its user object.
        auto* node = new nCollision::cCollisionNodeObject;
        for (uint32_t i = 0; i < 5; ++i) {
            const KxGeomSphere sphere({-1, 0, 0}, 0.5f);
            node->createGeometry(&sphere, true);
        }
        auto* previous = new KxObject;
        node->setUserData(previous);
        node->AutoDelete = true;
        unit.setColliderNode(node);

        unit.move();
        ASSERT_EQ(node->getGeometryNum(), 3u) << c.mode;
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(sphereX(node->getShape(i)), float(20 + i)) << c.mode;
            KxObject* expected = nullptr;
            if (c.geometryUser)
                expected = unit.mGeometryGroup.getGeometry(i);
            else if (c.dataUser && i == 1)
                expected = geometryData;
            EXPECT_EQ(node->getGeometryUserPtr(i), expected) << c.mode << " " << i;
        }
        KxObject* nodeUser = c.mode == uGeometry3::USER_GEOMETRY ? &unit.mGeometryGroup
                             : c.mode == uGeometry3::USER_DATA   ? groupData
                                                                 : previous;
        EXPECT_EQ(node->mpUserDataPtr, nodeUser) << c.mode;
        unit.move(); // a second pass deletes nothing it does not own (the
                     // group owns both data objects)
    }
}

TEST(Geometry3Unit, ZeroOriginPutsTheChosenGroupsShapesBackUnlessAModelCarriesIt)
{
    HeldGeo3 held;
    uModel model;
    uGeometry3 free, carried;
    for (uGeometry3* unit : {&free, &carried}) {
        unit->setResource(held.set);
        unit->setUseGroupID(1); // the first group: one sphere at x 0
    }
    carried.setAttachModel(&model);
    for (uGeometry3* unit : {&free, &carried}) {
        unit->shiftOrigin({0.1f, 0, 0}, 1);
        unit->shiftOrigin({0.2f, 0, 0}, 1);
    }
    EXPECT_FLOAT_EQ(sphereX(free.mGeometryGroup.getShape(0)), 0.3f);
    EXPECT_EQ(sphereX(carried.mGeometryGroup.getShape(0)), 0.0f) << "the model carries it";
    free.shiftOrigin({-0.3f, 0, 0}, 0);
    EXPECT_EQ(sphereX(free.mGeometryGroup.getShape(0)), 0.0f) << "exactly the authored position";
}
