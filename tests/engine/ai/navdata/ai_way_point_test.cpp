#include "engine/ai/navdata/ai_way_point.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/ai/path/ai_quad_tree.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/ai/navdata/nav_test_streams.h"
#include "tests/fixtures/nav_files.h"

namespace {

using namespace kx::test::nav;
using Node = rAIWayPoint::Node;
using Link = rAIWayPoint::Link;

void expectSameWayPoints(rAIWayPoint& a, rAIWayPoint& b)
{
    EXPECT_EQ(a.mCoreHeader.expansion, b.mCoreHeader.expansion);
    ASSERT_EQ(a.mNumberOfNode, b.mNumberOfNode);
    for (uint32_t i = 0; i < a.mNumberOfNode; ++i) {
        const Node& x = *a.mpNodeTable[i];
        const Node& y = *b.mpNodeTable[i];
        EXPECT_EQ(x.mID, y.mID);
        EXPECT_EQ(x.mPos.x, y.mPos.x);
        EXPECT_EQ(x.mType, y.mType);
        ASSERT_EQ(x.mNumberOfAttribute, y.mNumberOfAttribute);
        for (uint32_t k = 0; k < x.mNumberOfAttribute; ++k)
            EXPECT_EQ(x.mpAttribute[k], y.mpAttribute[k]);
        ASSERT_EQ(x.mNumberOfExpData, y.mNumberOfExpData);
        for (uint32_t k = 0; k < x.mNumberOfExpData; ++k)
            EXPECT_EQ(x.mpExpData[k], y.mpExpData[k]);
        ASSERT_EQ(x.mNumberOfLink, y.mNumberOfLink);
        for (uint32_t k = 0; k < x.mNumberOfLink; ++k) {
            const Link& p = x.mpLinkPtr[k];
            const Link& q = y.mpLinkPtr[k];
            EXPECT_EQ(p.mID, q.mID);
            EXPECT_EQ(p.mCost, q.mCost);
            EXPECT_EQ(p.mHeight, q.mHeight);
            ASSERT_EQ(p.mNumberOfAttribute, q.mNumberOfAttribute);
            for (uint32_t w = 0; w < p.mNumberOfAttribute; ++w)
                EXPECT_EQ(p.mpAttribute[w], q.mpAttribute[w]);
        }
    }
    ASSERT_EQ(a.mNumberOfGroup, b.mNumberOfGroup);
    for (uint32_t g = 0; g < a.mNumberOfGroup; ++g) {
        ASSERT_EQ(a.mpGroup[g].mNumberOfNode, b.mpGroup[g].mNumberOfNode);
        for (uint32_t k = 0; k < a.mpGroup[g].mNumberOfNode; ++k)
            EXPECT_EQ(a.mpGroup[g].mpNodeIndex[k], b.mpGroup[g].mpNodeIndex[k]);
    }
    ASSERT_EQ(a.mpQuadTree->getNodeNum(), b.mpQuadTree->getNodeNum());
    for (uint32_t c = 0; c < a.mpQuadTree->getNodeNum(); ++c) {
        const cAITreeBase::Node* x = a.mpQuadTree->getNode(c);
        const cAITreeBase::Node* y = b.mpQuadTree->getNode(c);
        ASSERT_EQ(x->mNumberOfEntry, y->mNumberOfEntry);
        for (uint32_t j = 0; j < x->mNumberOfEntry; ++j) {
            EXPECT_EQ(x->mpEntry[j].mValue, y->mpEntry[j].mValue);
            ASSERT_EQ(x->mpEntry[j].mpObject != nullptr, y->mpEntry[j].mpObject != nullptr);
        }
    }
}

bool isEmpty(const rAIWayPoint& w)
{
    return w.mNumberOfNode == 0 && !w.mpNodeTable && !w.mpIndexPool && !w.mpQuadTree && w.mNumberOfGroup == 0 &&
           !w.mpGroupIndexPool;
}

TEST(WayPoint, LoadsTheNetworkFieldByField)
{
    rAIWayPoint way;
    EXPECT_EQ(way.getAttr(), 0x16u);
    EXPECT_STREQ(way.getExtension(), "way");
    ASSERT_TRUE(loadFrom(way, wayFile(wayNetwork())));
    EXPECT_EQ(way.mCoreHeader.expansion, 3u);
    ASSERT_EQ(way.mNumberOfNode, 5u);
    EXPECT_EQ(way.mTotalNumberOfLink, 10u);
    EXPECT_EQ(way.mTotalNumberOfLinkAttribute, 5u);

    // Node 3: no attributes, two expansion words, links into the pool.
    const Node& three = *way.mpNodeTable[3];
    EXPECT_EQ(three.mPooled, 1u);
    EXPECT_EQ(three.mpAttribute, nullptr);
    ASSERT_EQ(three.mNumberOfExpData, 2u);
    EXPECT_EQ(three.mpExpData[0], 0xE003u);
    ASSERT_EQ(three.mNumberOfLink, 2u);
    EXPECT_EQ(three.mpLinkPtr[0].mID, 4u);
    EXPECT_EQ(three.mpLinkPtr[0].mpAttribute[0], 0x103u);
    EXPECT_EQ(three.mpLinkPtr[1].mID, 2u);
    EXPECT_EQ(three.mpLinkPtr[1].mNumberOfAttribute, 0u);
    EXPECT_NE(three.mpLinkPtr[1].mpAttribute, nullptr); // even without words
    EXPECT_EQ(three.mpLinkPtr[1].mCost, 7.0f);

    // Node 2: two attribute words, then its links' words in the pool.
    const Node& two = *way.mpNodeTable[2];
    ASSERT_EQ(two.mNumberOfAttribute, 2u);
    EXPECT_EQ(two.mpAttribute[1], 0xA021u);
    EXPECT_EQ(two.mpLinkPtr[0].mpAttribute, two.mpAttribute + 2);
    auto* box = static_cast<KxGeomOBB*>(two.mpGeometry);
    ASSERT_TRUE(box && box->isKindOf(&KxGeomOBB::DTI()));
    EXPECT_EQ(box->mOBB.coord.m[3][0], 8.0f);
    EXPECT_EQ(box->mOBB.extent.x, 2.0f);
    auto* sphere = static_cast<KxGeomSphere*>(way.mpNodeTable[1]->mpGeometry);
    ASSERT_TRUE(sphere && sphere->isKindOf(&KxGeomSphere::DTI()));
    EXPECT_EQ(sphere->mSphere.z, 3.0f);
    EXPECT_EQ(sphere->mSphere.r, 1.5f);
    // Type 3 reads no shape bytes.
    EXPECT_EQ(way.mpNodeTable[4]->mpGeometry, nullptr);
    EXPECT_EQ(way.mpNodeTable[4]->mType, 3u);

    ASSERT_EQ(way.mNumberOfGroup, 2u);
    ASSERT_EQ(way.mpGroup[0].mNumberOfNode, 3u);
    EXPECT_EQ(way.mpGroup[0].mpNodeIndex[2], 2u);
    EXPECT_EQ(way.mpGroup[1].mpNodeIndex[0], 3u);

    ASSERT_EQ(way.mpQuadTree->getNodeNum(), 5u);
    const cAITreeBase::Node* cell = way.mpQuadTree->getNode(4);
    ASSERT_EQ(cell->mNumberOfEntry, 1u);
    EXPECT_EQ(cell->mpEntry[0].mpObject, way.mpNodeTable[3]);
    EXPECT_EQ(cell->mpEntry[0].mValue, 103u);
}

TEST(WayPoint, SavesTheFileItLoaded)
{
    for (uint16_t count : {1, 5, 9}) {
        const Bytes file = wayFile(wayNetwork(count));
        rAIWayPoint way;
        ASSERT_TRUE(loadFrom(way, file));
        EXPECT_EQ(saveOf(way), file) << count;
    }
}

TEST(WayPoint, TreeDepthGivesItsCellRecords)
{
    for (const auto& [depth, cells] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{3, 21}}) {
        WayDesc desc = wayNetwork();
        desc.depth = uint8_t(depth);
        desc.cells.assign(size_t(cells), {});
        if (cells)
            desc.cells.back() = {{1, 9}};
        const Bytes file = wayFile(desc);
        rAIWayPoint way;
        ASSERT_TRUE(loadFrom(way, file)) << depth;
        EXPECT_EQ(way.mpQuadTree->getNodeNum(), uint32_t(cells));
        EXPECT_EQ(way.mNumberOfGroup, 2u) << depth; // the groups follow the cells
        EXPECT_EQ(saveOf(way), file) << depth;
    }
}

TEST(WayPoint, EntryOfNoNodeLoadsEmptyAndSavesANumberNoNodeHas)
{
    WayDesc desc = wayNetwork();
    desc.cells[0] = {{77, 5}};
    rAIWayPoint way;
    ASSERT_TRUE(loadFrom(way, wayFile(desc)));
    ASSERT_EQ(way.mpQuadTree->getNode(0)->mNumberOfEntry, 1u);
    EXPECT_EQ(way.mpQuadTree->getNode(0)->mpEntry[0].mpObject, nullptr);
    EXPECT_EQ(way.mpQuadTree->getNode(0)->mpEntry[0].mValue, 5u);
    desc.cells[0][0].node = 0xFFFF;
    EXPECT_EQ(saveOf(way), wayFile(desc));
}

TEST(WayPoint, LegacyVersionSavesTheSecondListsUnderVersion37)
{
    rAIWayPoint way;
    ASSERT_TRUE(loadFrom(way, wayFile(wayNetwork())));
    way.mCoreHeader.version = 35;
    // Legacy lists: node 0 keeps one link, copied from its second one
    // (mSize and mHeight stay default); one legacy group.
    Node& zero = *way.mpNodeTable[0];
    zero.resizeLink(1);
    zero.setLink(&zero.mpLinkPtr[1], 0);
    way.resizeLegacyGroup(1);
    way.getLegacyGroup(0)->resizeNodeIndex(1);
    way.getLegacyGroup(0)->setNodeIndex(4, 0);

    WayDesc expected = wayNetwork();
    for (WayNode& n : expected.nodes)
        n.links.clear();
    expected.nodes[0].links = {{4, {}, 4.0f, 0.0f, 0.0f}};
    expected.groups = {{4}};
    EXPECT_EQ(saveOf(way), wayFile(expected));
    // Above 35 the loaded lists are written again.
    way.mCoreHeader.version = 36;
    EXPECT_EQ(saveOf(way), wayFile(wayNetwork()));
}

TEST(WayPoint, RandomNetworksLoadBackFieldByField)
{
    std::mt19937 random(37);
    for (int round = 0; round < 20; ++round) {
        WayDesc desc = wayNetwork(uint16_t(1 + random() % 12));
        desc.expansion = uint32_t(random());
        for (WayNode& n : desc.nodes) {
            n.attributes.resize(random() % 4, uint32_t(random()));
            n.expansion.resize(random() % 3, uint32_t(random()));
            for (WayLink& l : n.links)
                l.attributes.resize(random() % 3, uint32_t(random()));
        }
        desc.groups.push_back(std::vector<uint32_t>(random() % 5, uint32_t(random())));
        rAIWayPoint first;
        ASSERT_TRUE(loadFrom(first, wayFile(desc)));
        rAIWayPoint second;
        ASSERT_TRUE(loadFrom(second, saveOf(first)));
        expectSameWayPoints(first, second);
    }
}

TEST(WayPoint, RefusesOtherVersionsAndMagicChangingOnlyTheHeader)
{
    const struct {
        uint32_t magic;
        uint32_t version;
    } cases[] = {{0x00594157, 36}, {0x00594157, 38}, {0x0056414E, 37}};
    for (const auto& c : cases) {
        rAIWayPoint way;
        ASSERT_TRUE(loadFrom(way, wayFile(wayNetwork(3))));
        WayDesc bad = wayNetwork();
        bad.magic = c.magic;
        bad.version = c.version;
        bad.expansion = 99;
        EXPECT_FALSE(loadFrom(way, wayFile(bad)));
        EXPECT_EQ(way.mCoreHeader.magic, c.magic);
        EXPECT_EQ(way.mCoreHeader.version, c.version);
        EXPECT_EQ(way.mCoreHeader.expansion, 99u);
        EXPECT_EQ(way.mNumberOfNode, 3u);
        EXPECT_EQ(way.mNumberOfGroup, 2u);
    }
}

TEST(WayPoint, RefusesFilesPastItsBoundsAndEmptiesTheResource)
{
    struct Case {
        const char* what;
        WayDesc desc;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, auto change) {
        WayDesc desc = wayNetwork();
        change(desc);
        cases.push_back({what, desc});
    };
    add("lists overrun the attribute pool", [](WayDesc& s) { s.indexCount = 4; });
    add("attribute pool larger than the data", [](WayDesc& s) { s.indexCount = 1 << 24; });
    add("group lists overrun their pool", [](WayDesc& s) { s.groupIndexCount = 2; });
    add("group pool larger than the data", [](WayDesc& s) { s.groupIndexCount = 1 << 24; });
    add("tree deeper than 8", [](WayDesc& s) { s.depth = 9; });
    add("cells past the data", [](WayDesc& s) {
        s.depth = 8;
        s.groups.clear();
    });
    std::vector<std::pair<const char*, Bytes>> files;
    for (const Case& c : cases)
        files.emplace_back(c.what, wayFile(c.desc));
    {
        Bytes file = wayFile(wayNetwork());
        file[20 + 2] = 0x10; // the node count
        files.emplace_back("nodes past the data", file);
        file = wayFile(wayNetwork());
        file[40 + 2 + 12 + 2 + 1] = 0x40; // node 0's link count
        files.emplace_back("links past the data", file);
    }
    {
        WayDesc desc = wayNetwork();
        desc.groups = {{1, 2}};
        Bytes file = wayFile(desc);
        file[file.size() - 16 + 2] = 0x10; // the group count
        files.emplace_back("groups past the data", file);
    }
    for (const auto& [what, file] : files) {
        rAIWayPoint way;
        ASSERT_TRUE(loadFrom(way, wayFile(wayNetwork(3))));
        EXPECT_FALSE(loadFrom(way, file)) << what;
        EXPECT_TRUE(isEmpty(way)) << what;
    }
}

TEST(WayPoint, TruncatedFileReadsZerosAndLoads)
{
    Bytes file = wayFile(wayNetwork());
    file.resize(file.size() - 8); // into the last group
    rAIWayPoint way;
    ASSERT_TRUE(loadFrom(way, file));
    ASSERT_EQ(way.mNumberOfGroup, 2u);
    EXPECT_EQ(way.mpGroup[1].mpNodeIndex[0], 0u);
}

TEST(WayPoint, HooksGivePooledListsTheirOwnAndSettersCopy)
{
    rAIWayPoint way;
    ASSERT_TRUE(loadFrom(way, wayFile(wayNetwork())));
    Node& two = *way.mpNodeTable[2];
    const uint32_t* pooled = two.mpAttribute;
    two.resizeAttribute(3);
    EXPECT_NE(two.mpAttribute, pooled);
    EXPECT_EQ(two.getAttribute(0), 0u); // old words are not kept
    EXPECT_EQ(pooled[0], 0xA020u);      // the pool is untouched
    two.setAttribute(9, 2);
    two.setAttribute(9, 3); // out of range
    EXPECT_EQ(two.getAttribute(2), 9u);
    EXPECT_EQ(two.getAttribute(3), 0u);

    rAIWayPoint::Group& group = way.mpGroup[0];
    group.resizeNodeIndex(5);
    EXPECT_EQ(group.mNumberOfNode, 5u);
    EXPECT_EQ(group.getNodeIndex(4), 0u);
    group.setNodeIndex(3, 4);
    EXPECT_EQ(way.mpGroup[1].mpNodeIndex[0], 3u); // the next group's words stay

    // setLinkPtr copies id, words and cost, not size and height.
    Node& zero = *way.mpNodeTable[0];
    zero.setLinkPtr(&way.mpNodeTable[3]->mpLinkPtr[0], 1);
    const Link& copied = zero.mpLinkPtr[1];
    EXPECT_EQ(copied.mID, 4u);
    ASSERT_EQ(copied.mNumberOfAttribute, 1u);
    EXPECT_EQ(copied.mpAttribute[0], 0x103u);
    EXPECT_NE(copied.mpAttribute, way.mpNodeTable[3]->mpLinkPtr[0].mpAttribute);
    EXPECT_EQ(copied.mCost, 7.0f);
    EXPECT_EQ(copied.mHeight, 2.5f);
    EXPECT_EQ(zero.getLinkPtr(2), nullptr);

    zero.resizeLinkPtr(0);
    EXPECT_EQ(zero.mpLinkPtr, nullptr);
    EXPECT_EQ(zero.mNumberOfLink, 0u);
    zero.resizeExpData(1);
    EXPECT_EQ(zero.getExpData(0), 0u);
}

} // namespace
