#include "engine/ai/navdata/ai_path_base.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/math/geometry/geom_aabb.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/ai/navdata/nav_test_streams.h"
#include "tests/fixtures/nav_files.h"

namespace {

using kx::test::ByteWriter;
using namespace kx::test::nav;

bool readBlock(rAIPathBase& base, Bytes bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    KxStreamReader reader(&stream, 4096);
    return base.readArea(&reader);
}

Bytes writeBlock(rAIPathBase& base)
{
    KxMemoryStream stream(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    {
        KxStreamWriter writer(&stream, 4096, 4096);
        base.writeArea(&writer);
    }
    const auto* p = static_cast<const uint8_t*>(stream.getBuffer());
    return {p, p + stream.tell()};
}

Bytes fixtureBlock()
{
    ByteWriter w;
    writeAreaBlock(w, areaFixture());
    return w.take();
}

TEST(PathBaseArea, ReadsEveryFieldOfTheFixture)
{
    rAIPathBase base;
    EXPECT_EQ(base.getAttr(), 0x10u);
    ASSERT_TRUE(readBlock(base, fixtureBlock()));
    ASSERT_EQ(base.mNumberOfArea, 3u);
    EXPECT_EQ(base.mTotalNumberOfChild, 2u);
    EXPECT_EQ(base.mTotalNumberOfLink, 2u);

    rAIPathBase::HierarchyArea* root = base.getArea(0);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->mName.getText(), "stage");
    EXPECT_EQ(root->mAttribute, 0x11u);
    EXPECT_EQ(root->mLastIndex, 9u);
    EXPECT_EQ(root->mParentID, -1);
    ASSERT_EQ(root->mNumberOfChild, 2u);
    EXPECT_EQ(root->getChild(0), 1);
    EXPECT_EQ(root->getChild(1), 2);
    auto* box = static_cast<KxGeomAABB*>(root->getGeometry(0));
    ASSERT_TRUE(box && box->isKindOf(&KxGeomAABB::DTI()));
    EXPECT_EQ(box->mAABB.minpos.x, -8.0f);
    EXPECT_EQ(box->mAABB.maxpos.y, 4.0f);

    // The extent comes before the matrix rows.
    auto* obb = static_cast<KxGeomOBB*>(base.getArea(1)->getGeometry(0));
    ASSERT_TRUE(obb && obb->isKindOf(&KxGeomOBB::DTI()));
    EXPECT_EQ(obb->mOBB.extent.x, 2.0f);
    EXPECT_EQ(obb->mOBB.extent.z, 4.0f);
    EXPECT_EQ(obb->mOBB.coord.m[0][0], 1.0f);
    EXPECT_EQ(obb->mOBB.coord.m[3][0], -4.0f);
    EXPECT_EQ(base.getArea(1)->getLink(0), 2);

    // The radius comes before the centre.
    rAIPathBase::HierarchyArea* east = base.getArea(2);
    EXPECT_TRUE(east->mName.isEmpty());
    auto* sphere = static_cast<KxGeomSphere*>(east->getGeometry(0));
    ASSERT_TRUE(sphere && sphere->isKindOf(&KxGeomSphere::DTI()));
    EXPECT_EQ(sphere->mSphere.r, 3.0f);
    EXPECT_EQ(sphere->mSphere.x, 4.0f);
    EXPECT_EQ(east->mFirstIndex, 4u);
    EXPECT_EQ(east->mParentID, 0);
}

TEST(PathBaseArea, WritesBackTheBytesItRead)
{
    const Bytes block = fixtureBlock();
    rAIPathBase base;
    ASSERT_TRUE(readBlock(base, block));
    EXPECT_EQ(writeBlock(base), block);
}

TEST(PathBaseArea, EmptySetIsSixZeroBytes)
{
    rAIPathBase base;
    EXPECT_EQ(writeBlock(base), Bytes(6, 0));
    ASSERT_TRUE(readBlock(base, Bytes(6, 0)));
    EXPECT_EQ(base.mNumberOfArea, 0u);
    EXPECT_EQ(base.mpHierarchyArea, nullptr);
}

TEST(PathBaseArea, OutOfRangeAccessorsAndEmptyResizes)
{
    rAIPathBase base;
    ASSERT_TRUE(readBlock(base, fixtureBlock()));
    rAIPathBase::HierarchyArea* root = base.getArea(0);
    EXPECT_EQ(base.getArea(3), nullptr);
    EXPECT_EQ(root->getChild(2), -1);
    EXPECT_EQ(root->getLink(0), -1);
    EXPECT_EQ(root->getGeometry(1), nullptr);
    root->setChild(7, 2); // ignored
    root->resizeChild(3);
    EXPECT_EQ(root->mNumberOfChild, 3u);
    EXPECT_EQ(root->getChild(2), 0); // zero-filled
    root->resizeGeometry(0);
    EXPECT_EQ(root->mpGeometryList, nullptr);
    EXPECT_EQ(root->mNumberOfGeometry, 0u);
    // A count member raised apart from its list never reaches past it.
    root->mNumberOfLink = 9;
    EXPECT_EQ(root->getLink(0), -1);
    base.resizeArea(0);
    EXPECT_EQ(base.mpHierarchyArea, nullptr);
    EXPECT_EQ(base.mNumberOfArea, 0u);
}

TEST(PathBaseArea, UnknownShapeKindLeavesAnEmptySlotAndTheRecordGoesOn)
{
    std::vector<AreaDesc> areas = areaFixture();
    areas[0].shapes = {{7, {}}, {2, {1, 2, 3, 4}}};
    ByteWriter w;
    writeAreaBlock(w, areas);
    rAIPathBase base;
    ASSERT_TRUE(readBlock(base, w.take()));
    EXPECT_EQ(base.getArea(0)->getGeometry(0), nullptr);
    ASSERT_NE(base.getArea(0)->getGeometry(1), nullptr);
    EXPECT_EQ(base.getArea(0)->getChild(1), 2);
    // The empty slot is not written: one shape remains.
    rAIPathBase again;
    ASSERT_TRUE(readBlock(again, writeBlock(base)));
    EXPECT_EQ(again.getArea(0)->mNumberOfGeometry, 1u);
}

TEST(PathBaseArea, LongNameKeepsItsFirst255Characters)
{
    std::vector<AreaDesc> areas = areaFixture();
    areas[1].name = std::string(300, 'n');
    ByteWriter w;
    writeAreaBlock(w, areas);
    rAIPathBase base;
    ASSERT_TRUE(readBlock(base, w.take()));
    EXPECT_EQ(base.getArea(1)->mName.getLength(), 255u);
    EXPECT_EQ(base.getArea(1)->getLink(0), 2); // the rest was consumed
    EXPECT_EQ(base.getArea(2)->mFirstIndex, 4u);
}

TEST(PathBaseArea, RefusesBadCountsAndLeavesNoAreas)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    ByteWriter tooManyShapes;
    tooManyShapes.u16(1);
    tooManyShapes.u16(0);
    tooManyShapes.u32(0);
    tooManyShapes.text("");
    tooManyShapes.u32(0);
    tooManyShapes.u32(256);
    tooManyShapes.fill(9, 300);
    ByteWriter tooManyAreas;
    tooManyAreas.u16(0xFFFF);
    tooManyAreas.fill(0, 64);
    ByteWriter shapesPastEnd;
    shapesPastEnd.u16(1);
    shapesPastEnd.u16(0);
    shapesPastEnd.u32(0);
    shapesPastEnd.text("");
    shapesPastEnd.u32(0);
    shapesPastEnd.u32(200);
    shapesPastEnd.fill(0, 20);
    const Case cases[] = {{"shape count above 255", tooManyShapes.take()},
                          {"area count past the data", tooManyAreas.take()},
                          {"shape count past the data", shapesPastEnd.take()}};
    for (const Case& c : cases) {
        rAIPathBase base;
        ASSERT_TRUE(readBlock(base, fixtureBlock()));
        EXPECT_FALSE(readBlock(base, c.bytes)) << c.what;
        EXPECT_EQ(base.mNumberOfArea, 0u) << c.what;
        EXPECT_EQ(base.mpHierarchyArea, nullptr) << c.what;
    }
}

TEST(PathBaseArea, TruncatedBlockReadsZeros)
{
    Bytes block = fixtureBlock();
    block.resize(block.size() - 12); // into the last area's span
    rAIPathBase base;
    ASSERT_TRUE(readBlock(base, block));
    rAIPathBase::HierarchyArea* east = base.getArea(2);
    ASSERT_NE(east, nullptr);
    EXPECT_EQ(east->mParentID, 0);
    EXPECT_EQ(east->mNumberOfLink, 0u);
    EXPECT_EQ(base.mTotalNumberOfLink, 0u);
}

TEST(PathBaseXml, SavesAndLoadsTheAreasAsXml)
{
    rAIPathBaseXml source;
    EXPECT_EQ(source.getAttr(), 0x8u);
    EXPECT_STREQ(source.getExtension(), "are.xml");
    ASSERT_TRUE(readBlock(source, fixtureBlock()));
    const Bytes text = saveOf(source);
    ASSERT_FALSE(text.empty());

    rAIPathBaseXml loaded;
    ASSERT_TRUE(loadFrom(loaded, text));
    ASSERT_EQ(loaded.mNumberOfArea, 3u);
    EXPECT_STREQ(loaded.getArea(0)->mName.getText(), "stage");
    EXPECT_EQ(loaded.getArea(0)->getChild(1), 2);
    EXPECT_EQ(loaded.getArea(2)->mParentID, 0);
    auto* sphere = static_cast<KxGeomSphere*>(loaded.getArea(2)->getGeometry(0));
    ASSERT_TRUE(sphere && sphere->isKindOf(&KxGeomSphere::DTI()));
    EXPECT_EQ(sphere->mSphere.r, 3.0f);
    // The binary block of what the XML gave is the original block.
    EXPECT_EQ(writeBlock(loaded), fixtureBlock());
}

TEST(PathBaseXml, ReportsTheReadersAndWritersFailure)
{
    rAIPathBaseXml loaded;
    const std::string junk = "<class name=\"rAIPathBaseXml\"><unclosed";
    EXPECT_FALSE(loadFrom(loaded, Bytes(junk.begin(), junk.end())));
    Bytes block(64);
    KxMemoryStream readOnly(block.data(), uint32_t(block.size()), KxMemoryStream::FLAG_READ);
    EXPECT_FALSE(loaded.save(&readOnly));
}

TEST(PathBaseXml, RefusesObjectsOfTheWrongClassAndCountsApartFromTheirLists)
{
    const std::string text = R"(<?xml version="1.0" encoding="utf-8"?>
<class name="rAIPathBaseXml" type="rAIPathBaseXml">
  <u16 name="mNumberOfArea" value="9"/>
  <array name="mpHierarchyArea" type="classref" count="2">
    <classref type="KxGeomSphere"><f32 name="mSphere.r" value="1.0"/></classref>
    <classref type="rAIPathBase::HierarchyArea">
      <string name="mName" value="a"/>
      <u8 name="mNumberOfLink" value="4"/>
      <array name="mpGeometryList" type="classref" count="1">
        <classref type="rAIPathBase::HierarchyArea"/>
      </array>
    </classref>
  </array>
</class>
)";
    rAIPathBaseXml loaded;
    ASSERT_TRUE(loadFrom(loaded, Bytes(text.begin(), text.end())));
    ASSERT_EQ(loaded.mNumberOfArea, 2u);
    EXPECT_EQ(loaded.getArea(0), nullptr);
    ASSERT_NE(loaded.getArea(1), nullptr);
    EXPECT_STREQ(loaded.getArea(1)->mName.getText(), "a");
    EXPECT_EQ(loaded.getArea(1)->mNumberOfGeometry, 1u);
    EXPECT_EQ(loaded.getArea(1)->getGeometry(0), nullptr);
    // Counts given apart from their lists follow the lists.
    EXPECT_EQ(loaded.getArea(1)->mNumberOfLink, 0u);
}

} // namespace
