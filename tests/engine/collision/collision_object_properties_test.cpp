// The reflected members of the node and geometry classes: names, types and
// attribute words in registration order, and the accessor values tools see.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/collision/collision_node_group.h"
#include "engine/collision/collision_node_object.h"
#include "engine/collision/geometry.h"
#include "engine/collision/geometry_joint.h"
#include "engine/collision/geometry_joint_group.h"
#include "engine/collision/scr_geometry_param.h"
#include "engine/collision/scroll/geometry2.h"
#include "engine/collision/scroll_collision_geometry.h"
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

// A parameter object hung on a geometry or group shows its members inline
// for tools, after the holder's own, never to be written to object files;
// holders whose "Geometry" shape is theirs alone mark it accordingly.
TEST(CollisionObjectProperties, ParameterObjectsShowInlineAndGeometryEntriesAreMarked)
{
    nCollision::cScrGeometryParam shape;
    KxPropertyList paramList;
    const std::vector<Entry> param = entriesOf(shape, paramList);
    ASSERT_EQ(param.size(), 5u);

    rGeometry2::cGeometry addonHolder;
    nCollision::cGeometryJoint joint;
    nCollision::cGeometryJointGroup group;
    struct Case {
        const char* name;
        KxObject& holder;
        std::function<void(nCollision::cScrGeometryParam*)> hang;
        uint16_t geometryAttr; // 0: no "Geometry" entry of its own
    };
    const Case cases[] = {
        {"geo2 geometry", addonHolder, [&](auto* p) { addonHolder.setAddonObject(p); }, 0x80},
        {"joint geometry", joint, [&](auto* p) { joint.mpFreeObject = p; }, 0x80},
        {"joint group", group, [&](auto* p) { group.mpFreeObject = p; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KxPropertyList bare;
        const std::vector<Entry> without = entriesOf(c.holder, bare);
        if (c.geometryAttr) {
            const KxProperty* geometry = bare.find("Geometry");
            ASSERT_NE(geometry, nullptr);
            EXPECT_EQ(geometry->mAttr, c.geometryAttr);
        }

        auto* hung = new nCollision::cScrGeometryParam;
        hung->mUserAttr[2] = 0x55;
        c.hang(hung);
        KxPropertyList list;
        const std::vector<Entry> with = entriesOf(c.holder, list);
        ASSERT_EQ(with.size(), without.size() + param.size());
        for (size_t i = 0; i < param.size(); ++i) {
            const Entry& e = with[without.size() + i];
            EXPECT_EQ(e.name, param[i].name);
            EXPECT_EQ(e.type, param[i].type);
            EXPECT_EQ(e.attr, param[i].attr | 0x2002);
        }
        EXPECT_EQ(list.getAt(uint32_t(without.size() + 3))->getU32(), 0x55u) << "reads the hung object";
        list.getAt(uint32_t(without.size()))->setU32(7);
        EXPECT_EQ(hung->mAttr, 7u);
    }

    uScrollCollisionGeometry unit;
    KxPropertyList entryList;
    unit.getGeometryInfo(0)->registerProperties(&entryList);
    EXPECT_EQ(entryList.find("Geometry")->mAttr, 0x84) << "the entry's shape is its own";
}

} // namespace
