#include "engine/collision/scroll/geometry3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/collision/geometry.h"
#include "engine/collision/geometry_joint.h"
#include "engine/collision/geometry_joint_group.h"
#include "engine/collision/scroll_collision_geometry.h"
#include "engine/math/geometry/geom_capsule.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/collision/convex/hull_writer.h"
#include "tests/fuzz/seed_file.h"

using hull_file::Bytes;
using hull_file::loadBytes;
using hull_file::saveBytes;
using nCollision::cGeometryJointGroup;

namespace {

// A group with one sphere of the given centre x and, when asked, a capsule
// and a motion-sequence rule; Free0 tells the groups apart.
cGeometryJointGroup* makeGroup(uint32_t tag, float x, bool full)
{
    auto* group = new cGeometryJointGroup;
    group->Free0 = tag;
    const KxGeomSphere sphere({x, 2, 3}, 0.5f);
    group->createGeometry(&sphere, true);
    if (full) {
        const KxGeomCapsule capsule({0, 0, 0}, {0, -2, 0}, 0.25f);
        group->createGeometry(&capsule, true);
        auto* rule = new nCollision::cMotionSequenceSupport;
        rule->Rule = 3;
        rule->mTargetSequenceBit = 0x40;
        group->mpMotionSequenceSupport = rule;
    }
    return group;
}

// Three groups, the unique-id table (2, 0, 1) and the sequence flag.
void fillResource(rGeometry3& resource)
{
    resource.addGroup(makeGroup(10, 1, false));
    resource.addGroup(makeGroup(11, 5, true));
    resource.addGroup(makeGroup(12, 9, false));
    resource.resizeUniqueID(3);
    resource.setUniqueID(2, 0);
    resource.setUniqueID(0, 1);
    resource.setUniqueID(1, 2);
    resource.mFlgEnableMotionSequence = true;
}

float sphereX(const KxGeometry* shape)
{
    return static_cast<const KxGeomSphere*>(shape)->mSphere.x;
}

} // namespace

// The fuzz target's seeds are files of this test: run it with
// KX_GEO3_SEED_DIR set to fuzz/corpus/geo3_fuzz to write them again.
TEST(Geometry3Resource, SaveLoadRestoresGroupsTableAndFlagAndSavesTheSameBytes)
{
    rGeometry3 source;
    fillResource(source);
    const Bytes bytes = saveBytes(source);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(0, std::memcmp(bytes.data(), "geo3", 4));
    EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24, rGeometry3::kVersion);
    EXPECT_EQ(std::string(source.getExtension()), "geo3");

    rGeometry3 loaded;
    ASSERT_TRUE(loadBytes(loaded, bytes));
    ASSERT_EQ(loaded.getGroupNum(), 3u);
    EXPECT_TRUE(loaded.mFlgEnableMotionSequence);
    ASSERT_EQ(loaded.getUniqueIDNum(), 3u);
    const cGeometryJointGroup* second = loaded.getGroup(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Free0, 11u);
    ASSERT_EQ(loaded.getGeometryNum(1), 2u);
    EXPECT_EQ(sphereX(loaded.getGeometry(1, 0)), 5.0f);
    EXPECT_EQ(loaded.getGeometry(1, 1)->getType(), uint32_t(KxGeomType::CAPSULE));
    EXPECT_EQ(loaded.getGeometry(1, 2), nullptr);
    ASSERT_NE(second->mpMotionSequenceSupport, nullptr);
    EXPECT_EQ(second->mpMotionSequenceSupport->Rule, 3u);
    EXPECT_EQ(second->mpMotionSequenceSupport->mTargetSequenceBit, 0x40u);
    EXPECT_TRUE(second->getGeometry(0)->LocalAllocate) << "a loaded shape is owned";

    // Unique ids through the table.
    const struct {
        uint32_t id;
        int32_t free0; // -1: no group
    } ids[] = {{0, 12}, {1, 10}, {2, 11}, {3, -1}, {0xFFFFFFFF, -1}};
    for (const auto& c : ids) {
        const cGeometryJointGroup* group = loaded.getGroupByUniqueID(c.id);
        if (c.free0 < 0)
            EXPECT_EQ(group, nullptr) << c.id;
        else
            EXPECT_EQ(group ? int32_t(group->Free0) : -1, c.free0) << c.id;
    }
    loaded.setUniqueID(7, 1);
    EXPECT_EQ(loaded.getGroupByUniqueID(1), nullptr) << "a table entry past the groups";
    EXPECT_EQ(loaded.getGroup(3), nullptr);
    EXPECT_EQ(loaded.getGeometryNum(3), 0u);
    EXPECT_EQ(loaded.getGeometry(3, 0), nullptr);
    loaded.setUniqueID(0, 1);

    EXPECT_EQ(saveBytes(loaded), bytes);

    rGeometry3 empty;
    const Bytes emptyBytes = saveBytes(empty);
    rGeometry3 emptyLoaded;
    ASSERT_TRUE(loadBytes(emptyLoaded, emptyBytes)) << "a set without groups is a valid file";
    EXPECT_EQ(emptyLoaded.getGroupNum(), 0u);
    EXPECT_FALSE(emptyLoaded.mFlgEnableMotionSequence);

    if (const char* dir = fuzz_seed::seedFolder("KX_GEO3_SEED_DIR")) {
        for (const auto& [name, seed] : {std::pair{"three_groups", &bytes}, std::pair{"empty", &emptyBytes}})
            EXPECT_TRUE(fuzz_seed::writeSeed(dir, name, {reinterpret_cast<const char*>(seed->data()), seed->size()}));
    }
}

TEST(Geometry3Resource, RefusesBadHeadersAndBrokenBodiesLeavingItEmpty)
{
    rGeometry3 good;
    fillResource(good);
    const Bytes bytes = saveBytes(good);
    const std::vector<hull_file::NamedBytes> cases = hull_file::qfsRefusalCases(bytes, rGeometry3::kVersion, '2');
    for (const auto& c : cases) {
        rGeometry3 resource;
        fillResource(resource);
        EXPECT_FALSE(loadBytes(resource, c.data)) << c.name;
        EXPECT_EQ(resource.getGroupNum(), 0u) << c.name;
        EXPECT_EQ(resource.getUniqueIDNum(), 0u) << c.name;
        EXPECT_FALSE(resource.mFlgEnableMotionSequence) << c.name;
        EXPECT_EQ(resource.getGroupByUniqueID(0), nullptr) << c.name;
    }
}

TEST(Geometry3Resource, ElementsThatAreNoGroupsAndSharedObjectsAreNotTrusted)
{
    // A file may put a plain node among the groups, and an array that says
    // it does not own its elements: they load, owned (the leak check at the
    // end of the run sees to that), but are no groups.
    rGeometry3 source;
    fillResource(source);
    source.mGroupArray.push(new nCollision::cCollisionNode);
    nCollision::cGeometryJoint loose;
    auto* notOwning = new KxArray;
    notOwning->push(&loose);
    source.mGroupArray.push(notOwning);
    source.setUniqueID(3, 0);
    rGeometry3 loaded;
    ASSERT_TRUE(loadBytes(loaded, saveBytes(source)));
    ASSERT_EQ(loaded.getGroupNum(), 5u);
    EXPECT_NE(loaded.mGroupArray.get(3), nullptr);
    EXPECT_EQ(loaded.getGroup(3), nullptr);
    EXPECT_EQ(loaded.getGroup(4), nullptr);
    EXPECT_EQ(loaded.getGroupByUniqueID(0), nullptr);
    EXPECT_EQ(loaded.getGeometryNum(3), 0u);
    auto* array = static_cast<KxArray*>(loaded.mGroupArray.get(4));
    ASSERT_TRUE(array->isKindOf(&KxArray::DTI()));
    EXPECT_TRUE(array->isAutoDelete());
    EXPECT_EQ(array->getLength(), 1u);

    // One shape under two groups' geometries would be freed twice.
    rGeometry3 shared;
    fillResource(shared);
    nCollision::cGeometry* first = shared.getGroup(0)->getGeometry(0);
    nCollision::cGeometry* third = shared.getGroup(2)->getGeometry(0);
    third->setGeometry(first->Geometry, false);
    rGeometry3 refused;
    EXPECT_FALSE(loadBytes(refused, saveBytes(shared)));
    EXPECT_EQ(refused.getGroupNum(), 0u);
    third->releaseGeometry();
}

// A geometry unit whose set came from one group of a "geo3" source takes
// that group's shapes back when the world scroll restores it.
TEST(Geometry3Resource, UnitRestoresItsGroupFromTheSource)
{
    rGeometry3 source;
    fillResource(source);
    const uint32_t record[uScrollCollisionGeometry::kAttributeWords] = {1, 0, 0, 0, 0};
    const struct {
        uint32_t group;
        float restoredX; // after a translate by 10, then a zero-origin scroll
                         // (nothing to restore from a missing group)
    } cases[] = {{1, 5.0f}, {2, 9.0f}, {7, 11.0f}};
    for (const auto& c : cases) {
        uScrollCollisionGeometry unit;
        unit.setGeometryNum(0);
        const uint32_t copied = c.group < source.getGroupNum() ? c.group : 0;
        for (uint32_t i = 0; i < source.getGeometryNum(copied); ++i)
            unit.addGeometry(source.getGeometry(copied, i), record);
        unit.setSourceResource(&source, c.group);
        unit.shiftOrigin({10, 0, 0}, 1);
        unit.shiftOrigin({10, 0, 0}, 0);
        EXPECT_EQ(sphereX(unit.getGeometry(0)), c.restoredX) << "group " << c.group;
        unit.setSourceResource(nullptr, 0);
    }
}
