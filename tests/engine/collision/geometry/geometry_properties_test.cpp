// What tools and object files reach through the registered names: display
// labels (Japanese ones and those padded with spaces) reach the same
// members as the member names, and the accessors act on the units.
#include <gtest/gtest.h>

#include "engine/collision/geometry/collider_param.h"
#include "engine/collision/geometry/geometry2_collider.h"
#include "engine/collision/geometry/geometry2_group.h"
#include "engine/collision/geometry/geometry2_group_resource.h"
#include "engine/collision/geometry/geometry2_unit.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "tests/engine/collision/geometry/geometry_sets.h"

namespace {

KxProperty* entry(KxObject& object, KxPropertyList& list, const char* name)
{
    if (list.getCount() == 0)
        object.registerProperties(&list);
    KxProperty* p = list.find(name);
    EXPECT_NE(p, nullptr) << name;
    return p;
}

} // namespace

TEST(GeometryProperties, LabelsReachTheMembersAndRecordsReadVersionOne)
{
    cColliderNodeParam node;
    KxPropertyList nodeList;
    EXPECT_EQ(entry(node, nodeList, "ver")->getU16(), 1u);
    EXPECT_TRUE(entry(node, nodeList, "ver")->mAttr & KX_PROP_READONLY);
    const struct {
        const char* label;
        uint32_t* member;
    } words[] = {{"ColliderType", &node.mColliderType},
                 {"Group    ", &node.mGroup},
                 {"Attribute", &node.mAttribute},
                 {"ActiveFunc", &node.mActiveUseFunctionID}};
    for (const auto& w : words) {
        entry(node, nodeList, w.label)->setU32(0x1234);
        EXPECT_EQ(*w.member, 0x1234u) << w.label;
    }
    // A user object that arrives through the list (an object file) belongs
    // to the record even with the delete flag clear (the leak check sees it).
    entry(node, nodeList, "mpUserDataPtr")->setData(new cColliderGeometryParam);
    entry(node, nodeList, "mpUserDataPtr")->setData(new cColliderGeometryParam);
    EXPECT_FALSE(node.mFlgAutoDeleteUserDataPtr);
    entry(node, nodeList, "ColliderPush")->setBool(1);
    EXPECT_TRUE(node.mFlgUsePush);
    EXPECT_TRUE(node.mFlgUsePassive) << "the default";

    cColliderGeometryParam geometry;
    KxPropertyList geometryList;
    EXPECT_EQ(entry(geometry, geometryList, "ver")->getU16(), 1u);
    entry(geometry, geometryList, "Attribute")->setU32(5);
    EXPECT_EQ(geometry.mAttribute, 5u);

    uGeometry2Collider::cContactInfo contact;
    KxPropertyList contactList;
    EXPECT_EQ(entry(contact, contactList, "distance     ")->getF32(), 3.4028235e38f);
    entry(contact, contactList, "normal(Y)    ")->setF32(1.0f);
    EXPECT_EQ(contact.mNormal.y, 1.0f);
    EXPECT_EQ(entry(contact, contactList, "bFind        ")->getBool(), 0);
}

TEST(GeometryProperties, UnitAccessorsActOnTheUnits)
{
    rGeometry2* set = geometry_sets::makeSet({1, 2, 3});
    uGeometry2 unit;
    KxPropertyList unitList;
    entry(unit, unitList, "rGeometry2")->setData(set);
    set->release();
    EXPECT_EQ(unit.getResource(), set);
    EXPECT_EQ(entry(unit, unitList, "Num")->getU32(), 3u);
    entry(unit, unitList, "Active")->setBool(0);
    EXPECT_FALSE(unit.isGeometryActive());
    entry(unit, unitList, "Disp")->setBool(1);
    EXPECT_EQ(entry(unit, unitList, "Disp")->getBool(), 0) << "nothing to show";

    auto* resource = new rGeometry2Group;
    geometry_sets::fillGroup(*resource, 2);
    uGeometry2Group group;
    KxPropertyList groupList;
    entry(group, groupList, "Resource")->setData(resource);
    resource->release();
    EXPECT_EQ(group.getMemberNum(), 2u);
    entry(group, groupList, "最小グループ数")->setU32(3);
    EXPECT_EQ(group.mMinGroupNum, 3u);
    entry(group, groupList, "マルチスレッドON/OFF")->setBool(0);
    EXPECT_FALSE(group.mFlgMultiThread);
    // The reload button matches the members to a resource that changed.
    geometry_sets::fillGroup(*resource, 1);
    entry(group, groupList, "リロード")->callEvent();
    EXPECT_EQ(group.getMemberNum(), 3u);
}
