#include "engine/ai/navdata/ai_way_point_expand.h"

#include <gtest/gtest.h>

#include "engine/core/property/property_list.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/ai/navdata/expand_way_point_builder.h"
#include "tests/engine/core/serial/qfs_test_files.h"

// A game's cover record: the base word and its own members.
class cEwyTestCoverInfo : public rAIWayPointExpand::ExpandInfo {
    KX_DTI_DECLARE(cEwyTestCoverInfo)

public:
    void registerProperties(KxPropertyList* list) override
    {
        ExpandInfo::registerProperties(list);
        list->addProperty(KxProperty::member<KxProperty::TYPE_F32>(this, "mHeight", mHeight));
        list->addProperty(KxProperty::member<KxProperty::TYPE_STRING>(this, "mTag", mTag));
    }

    float mHeight = 0.0f;
    KxString mTag;
};
KX_DTI_DEFINE(cEwyTestCoverInfo, rAIWayPointExpand::ExpandInfo, 0, 0)

namespace {

using kx::test::ewy::fillNodes;
using qfs_test::Bytes;
using qfs_test::ByteStream;

rAIWayPoint::Node* nodeOf(rAIWayPointExpand::WayPoint* way, uint32_t i)
{
    return static_cast<rAIWayPoint::Node*>(way->getNode(i));
}

// Three nodes (the second with a sphere) and two records, the second a
// cover record.
void fill(rAIWayPointExpand& source)
{
    auto* way = new rAIWayPointExpand::WayPoint;
    fillNodes(*way, {{0, {1, 0, 2}, {0x00010000u | 2u, 7u}}, {1, {5, 1, 2}, {9u}}, {2, {9, 0, -4}, {}}});
    nodeOf(way, 1)->setGeometry(new KxGeomSphere(KxVector3{5, 1, 2}, 1.5f));
    source.mpWayPoint.set(way);
    ASSERT_TRUE(source.mExpandInfoList.resize(2));
    auto* plain = new rAIWayPointExpand::ExpandInfo;
    plain->mNodeAttribute = 0x11;
    auto* cover = new cEwyTestCoverInfo;
    cover->mNodeAttribute = 0x22;
    cover->mHeight = 1.25f;
    cover->mTag = "low wall";
    source.mExpandInfoList.set(0, plain);
    source.mExpandInfoList.set(1, cover);
}

TEST(AIWayPointExpand, LoadsNetworkAndRecordsWrittenByTheObjectWriter)
{
    rAIWayPointExpand source;
    fill(source);
    const Bytes bytes = qfs_test::saveBytes(&source, rAIWayPointExpand::kFormat);
    ASSERT_FALSE(bytes.empty());

    rAIWayPointExpand loaded;
    EXPECT_EQ(loaded.getAttr(), 0x12u);
    EXPECT_STREQ(loaded.getExtension(), "ewy");
    ByteStream stream(bytes);
    ASSERT_TRUE(loaded.load(stream.stream()));
    rAIWayPointExpand::WayPoint* way = loaded.getWayPoint();
    ASSERT_NE(way, nullptr);
    EXPECT_EQ(way->getAttr(), 0x8u);
    EXPECT_STREQ(way->getExtension(), "ewy_dummy.xml");
    ASSERT_EQ(way->mNumberOfNode, 3u);
    EXPECT_EQ(way->mpNodeArray, nullptr);
    EXPECT_EQ(way->mpQuadTree, nullptr);
    const rAIWayPoint::Node* second = nodeOf(way, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->mID, 1u);
    EXPECT_EQ(second->mPos.x, 5.0f);
    EXPECT_EQ(second->mPos.y, 1.0f);
    ASSERT_EQ(second->attributeCount(), 1u);
    EXPECT_EQ(second->mpAttribute[0], 9u);
    ASSERT_NE(second->mpGeometry, nullptr);
    EXPECT_TRUE(second->mpGeometry->testPoint(KxVector3{5.5f, 1, 2}));
    EXPECT_EQ(nodeOf(way, 0)->attributeCount(), 2u);
    EXPECT_EQ(nodeOf(way, 0)->mpAttribute[0], 0x00010002u);

    ASSERT_EQ(loaded.getNumberOfExpandInfo(), 2u);
    EXPECT_EQ(loaded.getExpandInfo(0)->mNodeAttribute, 0x11u);
    const auto* cover = static_cast<cEwyTestCoverInfo*>(loaded.getExpandInfo(1)->castTo(&cEwyTestCoverInfo::DTI()));
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->mNodeAttribute, 0x22u);
    EXPECT_EQ(cover->mHeight, 1.25f);
    EXPECT_STREQ(cover->mTag.getText(), "low wall");
    EXPECT_EQ(loaded.getExpandInfo(2), nullptr);
    EXPECT_FALSE(loaded.save(stream.stream()));

    // Loading again replaces the contents.
    ByteStream again(bytes);
    ASSERT_TRUE(loaded.load(again.stream()));
    EXPECT_EQ(loaded.getWayPoint()->mNumberOfNode, 3u);
}

TEST(AIWayPointExpand, AnObjectReachedTwiceRefusesTheLoad)
{
    enum class Shared { Record, Node, Shape };
    for (const Shared shared : {Shared::Record, Shared::Node, Shared::Shape}) {
        SCOPED_TRACE(int(shared));
        rAIWayPointExpand source;
        fill(source);
        rAIWayPointExpand::WayPoint* way = source.getWayPoint();
        // Write the shared form, then take the second reference back so the
        // source gives each object up once.
        KxObject* keep = nullptr;
        switch (shared) {
            case Shared::Record:
                keep = source.mExpandInfoList.take(1);
                source.mExpandInfoList.set(1, source.getExpandInfo(0));
                break;
            case Shared::Node:
                keep = way->getNode(2);
                way->mpNodeTable[2] = nodeOf(way, 0);
                break;
            case Shared::Shape:
                nodeOf(way, 2)->mpGeometry = nodeOf(way, 1)->mpGeometry;
                break;
        }
        const Bytes bytes = qfs_test::saveBytes(&source, rAIWayPointExpand::kFormat);
        ASSERT_FALSE(bytes.empty());
        switch (shared) {
            case Shared::Record:
                source.mExpandInfoList.take(1);
                source.mExpandInfoList.set(1, keep);
                break;
            case Shared::Node:
                way->mpNodeTable[2] = static_cast<rAIWayPoint::Node*>(keep);
                break;
            case Shared::Shape:
                nodeOf(way, 2)->mpGeometry = nullptr;
                break;
        }

        rAIWayPointExpand loaded;
        ByteStream stream(bytes);
        EXPECT_FALSE(loaded.load(stream.stream()));
        EXPECT_EQ(loaded.getWayPoint(), nullptr);
        EXPECT_EQ(loaded.getNumberOfExpandInfo(), 0u);
    }
}

TEST(AIWayPointExpand, TruncatedOrForeignFilesFailCleanly)
{
    rAIWayPointExpand source;
    fill(source);
    const Bytes bytes = qfs_test::saveBytes(&source, rAIWayPointExpand::kFormat);
    for (size_t size = 0; size < bytes.size(); ++size) {
        rAIWayPointExpand loaded;
        ByteStream stream(Bytes(bytes.begin(), bytes.begin() + long(size)));
        loaded.load(stream.stream());
    }
    rAIWayPointExpand loaded;
    ByteStream other(qfs_test::saveBytes(&source, 1));
    EXPECT_FALSE(loaded.load(other.stream()));
}

TEST(AIWayPointExpand, NodeEntriesKeepToTheirCount)
{
    rAIWayPointExpand::WayPoint way;
    fillNodes(way, {{0, {}, {}}, {1, {}, {}}});
    KxPropertyList list;
    way.registerProperties(&list);
    KxProperty* entry = list.find("mpNode");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->mAttr, 0x00A0);
    EXPECT_EQ(entry->getCount(), 2u);
    // Entry i at the count changes nothing; a value that is no node is refused.
    auto* extra = new rAIWayPoint::Node;
    entry->mIndex = 2;
    entry->setData(extra);
    EXPECT_EQ(way.mNumberOfNode, 2u);
    EXPECT_EQ(entry->getData(), nullptr);
    delete extra;
    entry->mIndex = 0;
    rAIWayPointExpand::ExpandInfo wrong;
    entry->setData(&wrong);
    EXPECT_EQ(nodeOf(&way, 0)->mID, 0u);
    entry->setCount(4);
    EXPECT_EQ(way.mNumberOfNode, 4u);
    EXPECT_EQ(way.getNode(0), nullptr);
}

TEST(AIWayPointExpand, CopyFromCopiesTheReflectedMembers)
{
    cEwyTestCoverInfo source;
    source.mNodeAttribute = 5;
    source.mHeight = 2.5f;
    source.mTag = "crate";
    cEwyTestCoverInfo target;
    target.copyFrom(source);
    EXPECT_EQ(target.mNodeAttribute, 5u);
    EXPECT_EQ(target.mHeight, 2.5f);
    // A text is copied as a text, not as the source's storage.
    ASSERT_STREQ(target.mTag.getText(), "crate");
    EXPECT_NE(target.mTag.getText(), source.mTag.getText());
    // Another class is left alone.
    rAIWayPointExpand::ExpandInfo plain;
    plain.mNodeAttribute = 9;
    target.copyFrom(plain);
    EXPECT_EQ(target.mNodeAttribute, 5u);
}

} // namespace
