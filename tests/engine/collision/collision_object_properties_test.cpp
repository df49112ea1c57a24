// The reflected members of the node and geometry classes: names, types and
// attribute words in registration order, and the accessor values tools see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/collision/collision_node_group.h"
#include "engine/collision/collision_node_object.h"
#include "engine/collision/geometry.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/math/geometry/geom_capsule.h"

namespace {

using P = KxProperty;

class SetupOwner : public KxObject {
public:
    void onSetup() {}
};

struct Entry {
    std::string name;
    uint16_t type;
    uint16_t attr;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> entriesOf(KxObject& object, KxPropertyList& list)
{
    object.registerProperties(&list);
    std::vector<Entry> out;
    for (uint32_t i = 0; i < list.getCount(); ++i) {
        const KxProperty* p = list.getAt(i);
        out.push_back({p->mName, p->mType, p->mAttr});
    }
    return out;
}

void PrintTo(const Entry& e, std::ostream* os)
{
    *os << "{" << e.name << ", " << e.type << ", 0x" << std::hex << e.attr << "}";
}

const std::vector<Entry> kGeometry = {
    {"Type", P::TYPE_U32, 0x82},          {"Active", P::TYPE_BOOL, 0},
    {"LocalAllocate", P::TYPE_BOOL, 0x1}, {"GeometryAABB", P::TYPE_AABB, 0x2000},
    {"Geometry", P::TYPE_CLASSREF, 0x84},
};

std::vector<Entry> joined(std::vector<Entry> a, const std::vector<Entry>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(CollisionObjectProperties, RegisteredInOrderWithTheirAttributes)
{
    const std::vector<Entry> expansion = joined(kGeometry, {
                                                               {"Attribute", P::TYPE_U32, 0},
                                                               {"Attribute(Bit)", P::TYPE_U32, 0x2},
                                                               {"UserPtrAddr", P::TYPE_U32, 0x83},
                                                               {"mpUserPtr", P::TYPE_CLASSREF, 0},
                                                               {"UserID", P::TYPE_U32, 0},
                                                               {"AutoDelete", P::TYPE_BOOL, 0},
                                                           });
    const std::vector<Entry> node = {
        {"Active", P::TYPE_BOOL, 0},
        {"EditDTI", P::TYPE_STRING, 0x83},
        {"GeometryArray", P::TYPE_CLASS, 0},
        {"BoundingAABB", P::TYPE_AABB, 0x2000},
    };
    const std::vector<Entry> nodeObject = joined(node, {
                                                           {"Owner", P::TYPE_CLASSREF, 0x10},
                                                           {"setup", P::TYPE_BOOL, 0x82},
                                                           {"Group", P::TYPE_U32, 0},
                                                           {"Group(Bit)", P::TYPE_U32, 0x2},
                                                           {"Attribute", P::TYPE_U32, 0},
                                                           {"Attribute(Bit)", P::TYPE_U32, 0x2},
                                                           {"KxObject* ", P::TYPE_U32, 0x92},
                                                           {"mpUserDataPtr", P::TYPE_CLASSREF, 0},
                                                           {"u32 ", P::TYPE_U32, 0},
                                                           {"AutoDelete", P::TYPE_BOOL, 0},
                                                       });
    const std::vector<Entry> group = {{"mAreaAABB", P::TYPE_AABB, 0}, {"mGroupNodeArray", P::TYPE_CLASS, 0}};

    struct Case {
        const char* name;
        std::unique_ptr<KxObject> object;
        const std::vector<Entry>& expected;
    };
    Case cases[] = {
        {"geometry", std::make_unique<nCollision::cGeometry>(), kGeometry},
        {"expanded geometry", std::make_unique<nCollision::cGeometryExpansion>(), expansion},
        {"node", std::make_unique<nCollision::cCollisionNode>(), node},
        {"node object", std::make_unique<nCollision::cCollisionNodeObject>(), nodeObject},
        {"node group", std::make_unique<nCollision::cCollisionNodeGroup>(), group},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        KxPropertyList list;
        EXPECT_EQ(entriesOf(*c.object, list), c.expected);
    }
}

TEST(CollisionObjectProperties, AccessorsTellWhatToolsShow)
{
    nCollision::cGeometry geometry;
    KxPropertyList geometryList;
    geometry.registerProperties(&geometryList);
    EXPECT_EQ(geometryList.find("Type")->getU32(), 0u);
    geometryList.find("Type")->setU32(6);
    ASSERT_NE(geometry.Geometry, nullptr) << "the setter builds a default shape";
    EXPECT_EQ(geometry.Geometry->getType(), 6u);
    EXPECT_EQ(geometryList.find("Type")->getU32(), 6u);

    // A shape handed in through "Geometry" (as an object file does) is
    // owned from then on, even by a geometry that only referenced one, so
    // that it is neither lost nor left without an owner.
    const KxGeomCapsule referenced;
    geometry.setGeometry(&referenced, false);
    KxGeomCapsule* capsule = KxGeomCapsule::createInstance();
    geometryList.find("Geometry")->setData(capsule);
    EXPECT_EQ(geometry.Geometry, capsule);
    EXPECT_TRUE(geometry.LocalAllocate);

    nCollision::cCollisionNode plain(&KxObject::DTI());
    KxPropertyList plainList;
    plain.registerProperties(&plainList);
    EXPECT_STREQ(plainList.find("EditDTI")->getString(), "NoRegist");

    nCollision::cCollisionNodeObject node;
    KxPropertyList nodeList;
    node.registerProperties(&nodeList);
    EXPECT_STREQ(nodeList.find("EditDTI")->getString(), "nCollision::cGeometryExpansion");
    EXPECT_EQ(nodeList.find("setup")->getBool(), 0);
    node.mpSetupFunc = static_cast<nCollision::cCollisionNodeObject::SetupFunc>(&SetupOwner::onSetup);
    EXPECT_EQ(nodeList.find("setup")->getBool(), 1);
    nodeList.find("Group(Bit)")->setU32(0x40);
    EXPECT_EQ(node.Group, 0x40u);
}

} // namespace
