#include "engine/collision/geometry/geometry2_group_resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/collision/geometry/collider_param.h"
#include "engine/collision/scr_geometry_param.h"
#include "engine/collision/scroll/geometry2.h"
#include "tests/engine/collision/convex/hull_writer.h"
#include "tests/engine/collision/geometry/geometry_sets.h"
#include "tests/fuzz/seed_file.h"

using geometry_sets::fillGroup;
using geometry_sets::sphereX;
using hull_file::Bytes;
using hull_file::loadBytes;
using hull_file::saveBytes;

// The fuzz target's seeds are files of this test: run it with
// KX_GEOG_SEED_DIR set to fuzz/corpus/geog_fuzz to write them again.
TEST(Geometry2GroupResource, SaveLoadGivesTheSetsBackOwnedByTheGroupAndSavesTheSameBytes)
{
    rGeometry2Group source;
    fillGroup(source, 3);
    // Parameter records ride along: a collider record with an owned user
    // object on the first set's array, a scroll record on a geometry.
    auto* collider = new cColliderNodeParam;
    collider->mGroup = 7;
    collider->mpUserDataPtr = new cColliderGeometryParam;
    collider->mFlgAutoDeleteUserDataPtr = true;
    source.getGeometry(0)->getGeometryArray()->setAddonObject(collider);
    auto* scroll = new nCollision::cScrGeometryParam;
    scroll->mAttr = 0x55;
    geometry_sets::setGeometryParam(*source.getGeometry(2), 1, scroll);
    const Bytes bytes = saveBytes(source);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(0, std::memcmp(bytes.data(), "geog", 4));
    EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24, rGeometry2Group::kVersion);
    EXPECT_EQ(std::string(source.getExtension()), "geog");

    rGeometry2Group loaded;
    ASSERT_TRUE(loadBytes(loaded, bytes));
    EXPECT_EQ(loaded.mMagic, rGeometry2Group::kMagic);
    EXPECT_EQ(loaded.mVersion, rGeometry2Group::kVersion);
    ASSERT_EQ(loaded.getGeometryNum(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        const rGeometry2* set = loaded.getGeometry(i);
        ASSERT_NE(set, nullptr) << i;
        EXPECT_EQ(set->mpParentResource, &loaded) << "the set knows its group";
        ASSERT_EQ(set->getGeometryNum(), i + 1) << i;
        EXPECT_EQ(sphereX(set->getGeometryArray()->getGeometryShape(i)), float(11 * i)) << i;
        EXPECT_TRUE(set->getGeometryArray()->getGeometry(0)->LocalAllocate) << "a loaded shape is owned";
    }
    EXPECT_EQ(loaded.getGeometry(3), nullptr);
    const KxObject* record = loaded.getGeometry(0)->getGeometryArray()->getAddonObject();
    ASSERT_TRUE(record && record->isKindOf(&cColliderNodeParam::DTI()));
    EXPECT_EQ(static_cast<const cColliderNodeParam*>(record)->mGroup, 7u);
    const KxObject* geometryRecord = loaded.getGeometry(2)->getGeometryArray()->getGeometryAddonObject(1);
    ASSERT_TRUE(geometryRecord && geometryRecord->isKindOf(&nCollision::cScrGeometryParam::DTI()));
    EXPECT_EQ(static_cast<const nCollision::cScrGeometryParam*>(geometryRecord)->mAttr, 0x55u);
    EXPECT_EQ(saveBytes(loaded), bytes);

    rGeometry2Group empty;
    const Bytes emptyBytes = saveBytes(empty);
    rGeometry2Group emptyLoaded;
    ASSERT_TRUE(loadBytes(emptyLoaded, emptyBytes)) << "a new group saves a loadable file";
    EXPECT_EQ(emptyLoaded.getGeometryNum(), 0u);

    if (const char* dir = fuzz_seed::seedFolder("KX_GEOG_SEED_DIR")) {
        for (const auto& [name, seed] : {std::pair{"three_sets", &bytes}, std::pair{"empty", &emptyBytes}})
            EXPECT_TRUE(fuzz_seed::writeSeed(dir, name, {reinterpret_cast<const char*>(seed->data()), seed->size()}));
    }
}

TEST(Geometry2GroupResource, RefusesBadHeadersAndBrokenBodiesLeavingItEmptyAndSavable)
{
    rGeometry2Group good;
    fillGroup(good, 2);
    const Bytes bytes = saveBytes(good);
    const std::vector<hull_file::NamedBytes> cases = hull_file::qfsRefusalCases(bytes, rGeometry2Group::kVersion, '2');
    for (const auto& c : cases) {
        rGeometry2Group resource;
        fillGroup(resource, 1);
        EXPECT_FALSE(loadBytes(resource, c.data)) << c.name;
        EXPECT_EQ(resource.getGeometryNum(), 0u) << c.name;
        // What a refused load leaves saves a file that loads.
        rGeometry2Group again;
        EXPECT_TRUE(loadBytes(again, saveBytes(resource))) << c.name;
    }
}

TEST(Geometry2GroupResource, ElementsThatAreNoSetsAreOwnedButNeverHandedOut)
{
    rGeometry2Group source;
    fillGroup(source, 1);
    source.mGeometryResourceArray.push(new rGeometry2::cGeometryArray);
    rGeometry2Group loaded;
    ASSERT_TRUE(loadBytes(loaded, saveBytes(source)));
    ASSERT_EQ(loaded.getGeometryNum(), 2u);
    EXPECT_NE(loaded.getGeometry(0), nullptr);
    EXPECT_EQ(loaded.getGeometry(1), nullptr);

    // One set under two entries would be freed twice.
    rGeometry2Group shared;
    fillGroup(shared, 1);
    shared.mGeometryResourceArray.push(shared.getGeometry(0));
    rGeometry2Group refused;
    EXPECT_FALSE(loadBytes(refused, saveBytes(shared)));
    EXPECT_EQ(refused.getGeometryNum(), 0u);
    shared.mGeometryResourceArray.setAutoDelete(false);
    shared.mGeometryResourceArray.removeAt(1);
    shared.mGeometryResourceArray.setAutoDelete(true);
}
