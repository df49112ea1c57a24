#include "engine/ai/navdata/ai_way_point_graph.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/ai/path/ai_quad_tree.h"
#include "engine/math/geometry/geom_obb.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/ai/navdata/nav_test_streams.h"
#include "tests/fixtures/nav_files.h"

namespace {

using namespace kx::test::nav;
using NodeGraph = rAIWayPointGraph::NodeGraph;
using Node = rAIWayPointGraph::Node;

void expectSameGraph(const NodeGraph* a, const NodeGraph* b)
{
    ASSERT_EQ(a != nullptr, b != nullptr);
    if (!a)
        return;
    ASSERT_EQ(a->mNumberOfNode, b->mNumberOfNode);
    for (uint32_t i = 0; i < a->mNumberOfNode; ++i) {
        const Node& x = a->mpNodePtr[i];
        const Node& y = b->mpNodePtr[i];
        EXPECT_EQ(x.mID, y.mID);
        EXPECT_EQ(x.mPos.y, y.mPos.y);
        EXPECT_EQ(x.mCost, y.mCost);
        EXPECT_EQ(x.mType, y.mType);
        ASSERT_EQ(x.mNumberOfAttribute, y.mNumberOfAttribute);
        for (uint32_t k = 0; k < x.mNumberOfAttribute; ++k)
            EXPECT_EQ(x.mpAttribute[k], y.mpAttribute[k]);
        ASSERT_EQ(x.mNumberOfLink, y.mNumberOfLink);
        for (uint32_t k = 0; k < x.mNumberOfLink; ++k) {
            EXPECT_EQ(x.mpLinkPtr[k].mIndex, y.mpLinkPtr[k].mIndex);
            EXPECT_EQ(x.mpLinkPtr[k].mSubIndex, y.mpLinkPtr[k].mSubIndex);
            EXPECT_EQ(x.mpLinkPtr[k].mSize, y.mpLinkPtr[k].mSize);
            ASSERT_EQ(x.mpLinkPtr[k].mNumberOfAttribute, y.mpLinkPtr[k].mNumberOfAttribute);
            for (uint32_t w = 0; w < x.mpLinkPtr[k].mNumberOfAttribute; ++w)
                EXPECT_EQ(x.mpLinkPtr[k].mpAttribute[w], y.mpLinkPtr[k].mpAttribute[w]);
        }
    }
    EXPECT_EQ(a->mTotalNumberOfLinkAttribute, b->mTotalNumberOfLinkAttribute);
    EXPECT_EQ(a->mLowTotalNumberOfNode, b->mLowTotalNumberOfNode);
    EXPECT_EQ(a->mNumberOfValidLowNode, b->mNumberOfValidLowNode);
    ASSERT_EQ(a->mNumberOfLowNode, b->mNumberOfLowNode);
    for (uint32_t i = 0; i < a->mNumberOfLowNode; ++i)
        expectSameGraph(a->mpLowNode[i], b->mpLowNode[i]);
}

// A chain of lower graphs depth levels deep under the root.
GwayDesc nested(uint32_t depth)
{
    GwayDesc s;
    s.root = graphChain(1, 0);
    GraphDesc* at = &s.root;
    for (uint32_t level = 0; level < depth; ++level) {
        at->lower = {std::make_shared<GraphDesc>(graphChain(1, level + 1))};
        at = at->lower[0].get();
    }
    return s;
}

TEST(WayPointGraph, LoadsNestedGraphsAndResolvesTreeEntries)
{
    rAIWayPointGraph graph;
    EXPECT_EQ(graph.getAttr(), 0x16u);
    EXPECT_STREQ(graph.getExtension(), "gway");
    ASSERT_TRUE(loadFrom(graph, gwayFile(wayGraph())));
    NodeGraph* root = graph.mpRootNode;
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->mNumberOfNode, 3u);
    EXPECT_EQ(root->mNumberOfValidLowNode, 2u);
    ASSERT_EQ(root->mNumberOfLowNode, 3u);
    EXPECT_EQ(root->mpLowNode[1], nullptr);
    NodeGraph* a = root->mpLowNode[0];
    NodeGraph* b = root->mpLowNode[2];
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->mpNodePtr[1].mID, 101u);
    ASSERT_EQ(b->mNumberOfLowNode, 1u);
    EXPECT_EQ(b->mpLowNode[0]->mpNodePtr[1].mID, 301u);
    EXPECT_EQ(root->mLowTotalNumberOfNode, 3u);

    const Node& one = root->mpNodePtr[1];
    EXPECT_EQ(one.mCost, 2.0f);
    ASSERT_EQ(one.mNumberOfAttribute, 1u);
    EXPECT_EQ(one.mpAttribute[0], 0xB004u);
    ASSERT_EQ(one.mNumberOfLink, 2u);
    EXPECT_EQ(one.mpLinkPtr[1].mIndex, 0u);
    EXPECT_EQ(one.mpLinkPtr[1].mSubIndex, 7u);
    EXPECT_EQ(one.mpLinkPtr[1].mSize, 0.5f);
    ASSERT_EQ(one.mpLinkPtr[1].mNumberOfAttribute, 2u);
    EXPECT_EQ(one.mpLinkPtr[1].mpAttribute[1], 0x55u);
    auto* box = static_cast<KxGeomOBB*>(one.mpGeometry);
    ASSERT_TRUE(box && box->isKindOf(&KxGeomOBB::DTI()));
    EXPECT_EQ(box->mOBB.coord.m[3][0], 2.0f);
    ASSERT_TRUE(root->mpNodePtr[0].mpGeometry && root->mpNodePtr[0].mpGeometry->isKindOf(&KxGeomSphere::DTI()));
    EXPECT_EQ(root->mpNodePtr[2].mpGeometry, nullptr);

    // Word 2 (the present count) names root nodes, others a lower graph.
    const cAITreeBase::Node* cell = graph.mpQuadTree->getNode(1);
    EXPECT_EQ(cell->mpEntry[0].mpObject, &root->mpNodePtr[0]);
    EXPECT_EQ(cell->mpEntry[1].mpObject, &root->mpNodePtr[2]);
    EXPECT_EQ(cell->mpEntry[1].mValue, 2u);
    EXPECT_EQ(graph.getGraphWord(1, 1), 0x10002u);
    cell = graph.mpQuadTree->getNode(2);
    EXPECT_EQ(cell->mpEntry[0].mpObject, &a->mpNodePtr[1]);
    EXPECT_EQ(cell->mpEntry[1].mpObject, &a->mpNodePtr[0]);
    EXPECT_EQ(cell->mpEntry[1].mValue, 3u);
    cell = graph.mpQuadTree->getNode(4);
    EXPECT_EQ(cell->mpEntry[0].mpObject, &b->mpNodePtr[0]);
    EXPECT_EQ(cell->mpEntry[0].mValue, 5u);
}

TEST(WayPointGraph, SavesTheFileItLoaded)
{
    const GwayDesc cases[] = {wayGraph(), nested(0), nested(5)};
    for (const GwayDesc& desc : cases) {
        const Bytes file = gwayFile(desc);
        rAIWayPointGraph graph;
        ASSERT_TRUE(loadFrom(graph, file));
        EXPECT_EQ(saveOf(graph), file);
    }
}

TEST(WayPointGraph, EntriesThatResolveToNothingLoadEmptyAndSaveANumberNoNodeHas)
{
    GwayDesc desc = wayGraph();
    desc.cells[3] = {{9, 2}, {0, 0x00010000}, {0, 0x00070000}}; // no node 9, graph 1 absent, no graph 7
    rAIWayPointGraph graph;
    ASSERT_TRUE(loadFrom(graph, gwayFile(desc)));
    const cAITreeBase::Node* cell = graph.mpQuadTree->getNode(3);
    ASSERT_EQ(cell->mNumberOfEntry, 3u);
    for (uint32_t j = 0; j < 3; ++j) {
        EXPECT_EQ(cell->mpEntry[j].mpObject, nullptr) << j;
    }
    for (GraphEntry& e : desc.cells[3])
        e.node = rAIWayPointGraph::kNoNode;
    EXPECT_EQ(saveOf(graph), gwayFile(desc));
}

TEST(WayPointGraph, LinkWithoutWordsSavesItsAttributeWord)
{
    rAIWayPointGraph graph;
    ASSERT_TRUE(loadFrom(graph, gwayFile(nested(0))));
    ASSERT_EQ(graph.mpRootNode->mNumberOfNode, 1u);
    Node& node = graph.mpRootNode->mpNodePtr[0];
    node.resizeLinkPtr(1);
    node.mpLinkPtr[0].mAttribute = 5;
    node.mpLinkPtr[0].mIndex = 3;
    rAIWayPointGraph again;
    ASSERT_TRUE(loadFrom(again, saveOf(graph)));
    const Node& loaded = again.mpRootNode->mpNodePtr[0];
    ASSERT_EQ(loaded.mNumberOfLink, 1u);
    ASSERT_EQ(loaded.mpLinkPtr[0].mNumberOfAttribute, 1u);
    EXPECT_EQ(loaded.mpLinkPtr[0].mpAttribute[0], 5u);
    EXPECT_EQ(again.mpRootNode->mTotalNumberOfLinkAttribute, 1u);
}

TEST(WayPointGraph, NodeListIsWrittenInsteadOfTheReadOneWhenNotEmpty)
{
    rAIWayPointGraph graph;
    ASSERT_TRUE(loadFrom(graph, gwayFile(wayGraph())));
    NodeGraph* root = graph.mpRootNode;
    root->resizeNodeEntry(1);
    root->setNodeEntry(&root->mpNodePtr[1], 0);
    // Its links come from the node list's own link list: none.
    root->mpNodeEntry[0].resizeLinkEntry(1);
    root->mpNodeEntry[0].setLinkEntry(&root->mpNodePtr[1].mpLinkPtr[0], 0);
    // The copy owns its lists.
    root->mpNodePtr[1].mpAttribute[0] = 1;
    root->mpNodePtr[1].mpLinkPtr[0].mpAttribute[0] = 1;

    rAIWayPointGraph again;
    const Bytes saved = saveOf(graph);
    ASSERT_TRUE(loadFrom(again, saved));
    ASSERT_EQ(again.mpRootNode->mNumberOfNode, 1u);
    const Node& written = again.mpRootNode->mpNodePtr[0];
    EXPECT_EQ(written.mID, 1u);
    ASSERT_EQ(written.mNumberOfAttribute, 1u);
    EXPECT_EQ(written.mpAttribute[0], 0xB004u);
    ASSERT_EQ(written.mNumberOfLink, 1u);
    EXPECT_EQ(written.mpLinkPtr[0].mpAttribute[0], 1u); // the link's own word, mID 1
}

TEST(WayPointGraph, RandomGraphsLoadBackFieldByField)
{
    std::mt19937 random(16);
    for (int round = 0; round < 20; ++round) {
        GwayDesc desc = wayGraph();
        desc.root = graphChain(1 + random() % 5, 0);
        const uint32_t lower = random() % 4;
        for (uint32_t i = 0; i < lower; ++i)
            desc.root.lower.push_back(random() % 3 ? std::make_shared<GraphDesc>(graphChain(random() % 4, 10 * i))
                                                   : nullptr);
        for (GraphNode& n : desc.root.nodes)
            n.attributes.resize(random() % 4, uint32_t(random()));
        rAIWayPointGraph first;
        ASSERT_TRUE(loadFrom(first, gwayFile(desc)));
        rAIWayPointGraph second;
        ASSERT_TRUE(loadFrom(second, saveOf(first)));
        expectSameGraph(first.mpRootNode, second.mpRootNode);
    }
}

TEST(WayPointGraph, RefusesOtherVersionsAndMagic)
{
    const struct {
        uint32_t magic;
        uint32_t version;
    } cases[] = {{0x00594157, 15}, {0x00594157, 17}, {0x00594157, 37}, {0x0056414E, 16}};
    for (const auto& c : cases) {
        rAIWayPointGraph graph;
        ASSERT_TRUE(loadFrom(graph, gwayFile(wayGraph())));
        GwayDesc bad = nested(1);
        bad.magic = c.magic;
        bad.version = c.version;
        EXPECT_FALSE(loadFrom(graph, gwayFile(bad)));
        EXPECT_EQ(graph.mCoreHeader.version, c.version);
        ASSERT_NE(graph.mpRootNode, nullptr);
        EXPECT_EQ(graph.mpRootNode->mNumberOfNode, 3u);
    }
}

TEST(WayPointGraph, RefusesFilesPastItsBoundsAndEmptiesTheResource)
{
    std::vector<std::pair<const char*, Bytes>> files;
    files.emplace_back("nesting 17 deep", gwayFile(nested(17)));
    GwayDesc deep = wayGraph();
    deep.depth = 9;
    files.emplace_back("tree deeper than 8", gwayFile(deep));
    GwayDesc wide = nested(0);
    wide.depth = 8;
    files.emplace_back("cells past the data", gwayFile(wide));
    Bytes file = gwayFile(nested(0));
    file[8 + 2] = 0x10; // the root's node count
    files.emplace_back("nodes past the data", file);
    file = gwayFile(nested(0));
    file[8 + 4 + 4 + 12 + 4 + 4 + 2] = 0x10; // node 0's link count
    files.emplace_back("links past the data", file);
    GwayDesc entries = wayGraph();
    Bytes many = gwayFile(entries);
    many[many.size() - 8 - 4 + 2] = 0x10; // the last cell's entry count
    files.emplace_back("entries past the data", many);
    for (const auto& [what, bytes] : files) {
        rAIWayPointGraph graph;
        ASSERT_TRUE(loadFrom(graph, gwayFile(wayGraph())));
        EXPECT_FALSE(loadFrom(graph, bytes)) << what;
        EXPECT_EQ(graph.mpRootNode, nullptr) << what;
        EXPECT_EQ(graph.mpQuadTree, nullptr) << what;
    }
    rAIWayPointGraph graph;
    EXPECT_TRUE(loadFrom(graph, gwayFile(nested(16))));
}

TEST(WayPointGraph, PresenceByteCutOffLeavesTheGraphAbsent)
{
    GwayDesc desc = nested(0);
    desc.root.lower = {std::make_shared<GraphDesc>(graphChain(1, 7)), std::make_shared<GraphDesc>(graphChain(1, 8))};
    Bytes file = gwayFile(desc);
    // Cut after the first lower graph's node: the rest of its record, the
    // second presence byte and all that follows read as zero.
    const size_t node = 4 + 12 + 4 + 4 + 4 + 1 + 16;
    file.resize(8 + 4 + node + 12 + 4 + 1 + 4 + node);
    rAIWayPointGraph graph;
    ASSERT_TRUE(loadFrom(graph, file));
    ASSERT_EQ(graph.mpRootNode->mNumberOfLowNode, 2u);
    ASSERT_NE(graph.mpRootNode->mpLowNode[0], nullptr);
    EXPECT_EQ(graph.mpRootNode->mpLowNode[0]->mpNodePtr[0].mID, 7u);
    EXPECT_EQ(graph.mpRootNode->mpLowNode[1], nullptr);
    EXPECT_EQ(graph.mpRootNode->mNumberOfValidLowNode, 0u);
}

TEST(WayPointGraph, HooksMakeZeroFilledListsAndTakeOnlyGraphs)
{
    rAIWayPointGraph graph;
    ASSERT_TRUE(loadFrom(graph, gwayFile(wayGraph())));
    NodeGraph* root = graph.mpRootNode;
    root->mpNodePtr[2].resizeAttribute(3);
    EXPECT_EQ(root->mpNodePtr[2].getAttribute(2), 0u);
    EXPECT_EQ(root->mpNodePtr[2].getAttribute(3), 0u);
    root->mpNodePtr[0].setGeometry(root); // not a shape: refused
    ASSERT_NE(root->mpNodePtr[0].mpGeometry, nullptr);
    root->setLowNode(&root->mpNodePtr[0], 1); // not a graph: refused
    EXPECT_EQ(root->getLowNode(1), nullptr);
    root->setLowNode(new NodeGraph, 1);
    EXPECT_NE(root->getLowNode(1), nullptr);
    EXPECT_EQ(root->getLowNode(3), nullptr);
    root->resizeLowNode(1);
    EXPECT_EQ(root->getLowNode(0), nullptr);
    // A count member raised apart from its list never reaches past it.
    root->mNumberOfLowNode = 40;
    EXPECT_EQ(root->getLowNode(5), nullptr);
    EXPECT_FALSE(saveOf(graph).empty());
}

} // namespace
