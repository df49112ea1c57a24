#include "engine/ai/navdata/ai_navigation_mesh.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/ai/path/ai_quad_tree.h"
#include "engine/math/geometry/geom_aabb.h"
#include "tests/engine/ai/navdata/nav_test_streams.h"
#include "tests/fixtures/nav_files.h"

namespace {

using namespace kx::test::nav;
using Node = rNavigationMesh::nodeData;

// Every field of two meshes, as loading fills them.
void expectSameMesh(rNavigationMesh& a, rNavigationMesh& b)
{
    EXPECT_EQ(a.mCoreHeader.type, b.mCoreHeader.type);
    EXPECT_STREQ(a.mName.getText(), b.mName.getText());
    ASSERT_EQ(a.mNumberOfVertex, b.mNumberOfVertex);
    for (uint32_t v = 0; v < a.mNumberOfVertex; ++v) {
        EXPECT_EQ(a.mpVertex[v].x, b.mpVertex[v].x);
        EXPECT_EQ(a.mpVertex[v].z, b.mpVertex[v].z);
        EXPECT_EQ(a.mpVertexFlag[v], b.mpVertexFlag[v]);
        EXPECT_EQ(a.mpVertexTag[v], b.mpVertexTag[v]);
    }
    ASSERT_EQ(a.mNumberOfNode, b.mNumberOfNode);
    for (uint32_t i = 0; i < a.mNumberOfNode; ++i) {
        const Node& x = *a.getNode(i);
        const Node& y = *b.getNode(i);
        EXPECT_EQ(x.mIndex, y.mIndex);
        EXPECT_EQ(x.mFlag, y.mFlag);
        EXPECT_EQ(x.mPos.x, y.mPos.x);
        EXPECT_EQ(x.mParam, y.mParam);
        ASSERT_EQ(x.mNumberOfAttribute, y.mNumberOfAttribute);
        for (uint32_t k = 0; k < x.mNumberOfAttribute; ++k)
            EXPECT_EQ(x.mpAttribute[k], y.mpAttribute[k]);
        ASSERT_EQ(x.mNumberOfExtra, y.mNumberOfExtra);
        for (uint32_t k = 0; k < x.mNumberOfExtra; ++k)
            EXPECT_EQ(x.mpExtra[k], y.mpExtra[k]);
        ASSERT_EQ(x.mNumberOfVertexIndex, y.mNumberOfVertexIndex);
        for (uint32_t k = 0; k < x.mNumberOfVertexIndex; ++k)
            EXPECT_EQ(x.mpVertexIndex[k], y.mpVertexIndex[k]);
        ASSERT_EQ(x.mNumberOfLink, y.mNumberOfLink);
        for (uint32_t k = 0; k < x.mNumberOfLink; ++k) {
            EXPECT_EQ(x.getLink(k).mTarget, y.getLink(k).mTarget);
            EXPECT_EQ(x.getLink(k).mSubIndex, y.getLink(k).mSubIndex);
            EXPECT_EQ(x.getLink(k).mHeight, y.getLink(k).mHeight);
        }
    }
    ASSERT_EQ(a.mNumberOfNodeInfo, b.mNumberOfNodeInfo);
    for (uint32_t i = 0; i < a.mNumberOfNodeInfo; ++i) {
        EXPECT_EQ(a.getNodeInfo(i)->mNodeOffset, b.getNodeInfo(i)->mNodeOffset);
        EXPECT_EQ(a.getNodeInfo(i)->mAABB.maxpos.z, b.getNodeInfo(i)->mAABB.maxpos.z);
    }
    EXPECT_EQ(a.mNumberOfArea, b.mNumberOfArea);
    ASSERT_EQ(a.mpQuadTree != nullptr, b.mpQuadTree != nullptr);
    if (a.mpQuadTree) {
        ASSERT_EQ(a.mpQuadTree->getNodeNum(), b.mpQuadTree->getNodeNum());
        for (uint32_t c = 0; c < a.mpQuadTree->getNodeNum(); ++c) {
            const cAITreeBase::Node* x = a.mpQuadTree->getNode(c);
            const cAITreeBase::Node* y = b.mpQuadTree->getNode(c);
            ASSERT_EQ(x->mNumberOfEntry, y->mNumberOfEntry);
            for (uint32_t j = 0; j < x->mNumberOfEntry; ++j) {
                EXPECT_EQ(x->mpEntry[j].mValue, y->mpEntry[j].mValue);
                const auto* nx = static_cast<const Node*>(x->mpEntry[j].mpObject);
                const auto* ny = static_cast<const Node*>(y->mpEntry[j].mpObject);
                ASSERT_EQ(nx != nullptr, ny != nullptr);
                if (nx) {
                    EXPECT_EQ(nx->mIndex, ny->mIndex);
                }
            }
        }
    }
}

bool isEmptyMesh(const rNavigationMesh& m)
{
    return m.mNumberOfNode == 0 && !m.mpNode && m.mNumberOfVertex == 0 && !m.mpIndexPool && !m.mpQuadTree &&
           m.mNumberOfArea == 0 && m.mNumberOfNodeInfo == 0;
}

TEST(NavigationMesh, LoadsTheGridFixtureFieldByField)
{
    rNavigationMesh mesh;
    EXPECT_EQ(mesh.getAttr(), 0x16u);
    EXPECT_STREQ(mesh.getExtension(), "nav");
    ASSERT_TRUE(loadFrom(mesh, navFile(gridMesh(2, 2))));
    EXPECT_STREQ(mesh.mName.getText(), "grid");
    ASSERT_EQ(mesh.mNumberOfVertex, 9u);
    EXPECT_EQ(mesh.mpVertex[4].x, 1.0f);
    EXPECT_EQ(mesh.mpVertexFlag[1], 1u);
    EXPECT_EQ(mesh.mpVertexTag[8], 8u);
    ASSERT_EQ(mesh.mNumberOfNode, 8u);
    EXPECT_EQ(mesh.mNumberOfArea, 3u);
    EXPECT_EQ(mesh.mTotalNumberOfNodeLink, 16u);

    // Node 5: two attribute words, one extra, three corners, one link.
    const Node* node = mesh.getNode(5);
    EXPECT_EQ(node->mPooled, 1u);
    ASSERT_EQ(node->mNumberOfAttribute, 2u);
    EXPECT_EQ(node->mpAttribute[1], 51u);
    ASSERT_EQ(node->mNumberOfExtra, 1u);
    EXPECT_EQ(node->mpExtra[0], 0xE5u);
    EXPECT_EQ(mesh.getVertexIndex(node, 1), 7);
    EXPECT_EQ(mesh.getVertexIndex(node, 2), 6);
    EXPECT_EQ(mesh.getVertexIndex(node, 3), -1);
    EXPECT_EQ(node->mFlag, 1u);
    EXPECT_EQ(node->mParam, 2.5f);
    ASSERT_EQ(node->mNumberOfLink, 1u);
    const rNavigationMesh::nodeLink diagonal = node->getLink(0);
    EXPECT_EQ(diagonal.mTarget, 4);
    EXPECT_EQ(diagonal.mAttribute, 0x100u);
    EXPECT_EQ(diagonal.mSize, 1.5f);
    EXPECT_EQ(node->getLink(1).mTarget, -1);
    // The lists follow each other in the pool.
    EXPECT_EQ(node->mpExtra, node->mpAttribute + 2);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(node->mpVertexIndex), node->mpExtra + 1);
    EXPECT_EQ(node->mpLink, node->mpExtra + 4);

    // Node 0 has no attribute or extra words: null lists, but its corners
    // and links still point into the pool.
    EXPECT_EQ(mesh.getNode(0)->mpAttribute, nullptr);
    EXPECT_EQ(mesh.getNode(0)->mpExtra, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(mesh.getNode(0)->mpVertexIndex), mesh.mpIndexPool);

    KxVector3 centre;
    mesh.getNodeCenter(&centre, 1);
    EXPECT_FLOAT_EQ(centre.x, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(centre.z, 2.0f / 3.0f);

    // The run-time tree spans the file's box grown by a unit diagonal; each
    // node sits in the level-1 cell of its centre.
    ASSERT_NE(mesh.mpQuadTree, nullptr);
    KxGeomAABB box;
    mesh.mpQuadTree->getBox(&box);
    const float d = 1.0f / std::sqrt(9.0f);
    EXPECT_FLOAT_EQ(box.mAABB.minpos.x, -2.0f * d);
    EXPECT_FLOAT_EQ(box.mAABB.maxpos.y, 1.0f + d);
    EXPECT_EQ(mesh.mTreeBoxMax.x, 2.0f);
    const KxVector3 corner{1.6f, 0.0f, 1.8f};
    const cAITreeBase::Node* cell = mesh.mpQuadTree->getCell(1, &corner);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->mNumberOfEntry, 2u);
    EXPECT_EQ(static_cast<const Node*>(cell->mpEntry[0].mpObject), mesh.getNode(6));
}

TEST(NavigationMesh, SavesTheFileItLoaded)
{
    for (const auto& [cols, rows] : {std::pair{1u, 1u}, std::pair{2u, 2u}, std::pair{3u, 2u}}) {
        const Bytes file = navFile(gridMesh(cols, rows));
        rNavigationMesh mesh;
        ASSERT_TRUE(loadFrom(mesh, file));
        EXPECT_EQ(saveOf(mesh), file) << cols << "x" << rows;
        // And again: the tree box does not drift.
        rNavigationMesh again;
        ASSERT_TRUE(loadFrom(again, saveOf(mesh)));
        EXPECT_EQ(saveOf(again), file);
    }
}

TEST(NavigationMesh, RandomMeshesLoadBackFieldByField)
{
    std::mt19937 random(34);
    for (int round = 0; round < 20; ++round) {
        NavMeshDesc desc = gridMesh(1 + random() % 4, 1 + random() % 3);
        desc.type = random() % 3;
        for (NavNode& n : desc.nodes) {
            n.attributes.resize(random() % 4, uint32_t(random()));
            n.extras.resize(random() % 3, uint32_t(random()));
            n.param = float(random() % 1000) / 8.0f;
        }
        for (NavVertex& v : desc.vertices)
            v.tag = uint16_t(random());
        rNavigationMesh first;
        ASSERT_TRUE(loadFrom(first, navFile(desc)));
        rNavigationMesh second;
        ASSERT_TRUE(loadFrom(second, saveOf(first)));
        expectSameMesh(first, second);
    }
}

TEST(NavigationMesh, RefusesOtherVersionsAndMagicChangingOnlyTheHeader)
{
    const struct {
        uint32_t magic;
        uint32_t version;
    } cases[] = {{0x0056414E, 32}, {0x0056414E, 34}, {0x00594157, 33}};
    for (const auto& c : cases) {
        rNavigationMesh mesh;
        ASSERT_TRUE(loadFrom(mesh, navFile(gridMesh(1, 1))));
        NavMeshDesc bad = gridMesh(2, 2);
        bad.magic = c.magic;
        bad.version = c.version;
        bad.type = 7;
        EXPECT_FALSE(loadFrom(mesh, navFile(bad)));
        EXPECT_EQ(mesh.mCoreHeader.magic, c.magic);
        EXPECT_EQ(mesh.mCoreHeader.version, c.version);
        EXPECT_EQ(mesh.mCoreHeader.type, 7u);
        EXPECT_EQ(mesh.mNumberOfNode, 2u);
        EXPECT_EQ(mesh.mNumberOfArea, 3u);
        ASSERT_NE(mesh.mpQuadTree, nullptr);
    }
}

TEST(NavigationMesh, RefusesFilesPastItsBoundsAndEmptiesTheMesh)
{
    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, auto change) {
        NavMeshDesc desc = gridMesh(2, 1);
        change(desc);
        cases.push_back({what, navFile(desc)});
    };
    add("lists overrun the pool", [](NavMeshDesc& m) { m.indexCount = 10; });
    add("pool larger than the data", [](NavMeshDesc& m) { m.indexCount = 1 << 24; });
    add("tree deeper than 8", [](NavMeshDesc& m) { m.depth = 9; });
    add("cells past the data", [](NavMeshDesc& m) { m.cellCount = 1 << 20; });
    {
        Bytes file = navFile(gridMesh(2, 1));
        file[4 * 6 + 1 + 4] = 0xFF; // the vertex count
        cases.push_back({"vertices past the data", file});
        file = navFile(gridMesh(2, 1));
        file[4 * 6 + 1 + 4 + 4 + 2] = 0x10; // the node count
        cases.push_back({"nodes past the data", file});
    }
    {
        // The last cell names more entries than there are bytes for.
        Bytes file = navFile(gridMesh(2, 1));
        const size_t lastCell = file.size() - 4 - 8 * gridMesh(2, 1).cells[4].size();
        file[lastCell + 2] = 1;
        cases.push_back({"entry count past the data", file});
    }
    for (const Case& c : cases) {
        rNavigationMesh mesh;
        ASSERT_TRUE(loadFrom(mesh, navFile(gridMesh(1, 1))));
        EXPECT_FALSE(loadFrom(mesh, c.file)) << c.what;
        EXPECT_TRUE(isEmptyMesh(mesh)) << c.what;
    }
}

TEST(NavigationMesh, VertexDataFlagZeroReadsTwelveBytesAndSavesZeroFlags)
{
    NavMeshDesc desc = gridMesh(1, 1);
    desc.vertexData = 0;
    rNavigationMesh mesh;
    ASSERT_TRUE(loadFrom(mesh, navFile(desc)));
    ASSERT_NE(mesh.mpVertexFlag, nullptr);
    EXPECT_EQ(mesh.mpVertex[3].z, 1.0f);
    EXPECT_EQ(mesh.getNode(1)->mIndex, 1);
    // Saved with flag 1 and zero flags and tags.
    desc.vertexData = 1;
    for (NavVertex& v : desc.vertices)
        v.flag = 0, v.tag = 0;
    EXPECT_EQ(saveOf(mesh), navFile(desc));
}

TEST(NavigationMesh, OddValuesAsTheFormatReadsThem)
{
    NavMeshDesc desc = gridMesh(1, 1);
    desc.nodes[0].flag = 2;
    desc.vertices[0].flag = 2;
    desc.nodes[1].links[0].target = -5; // dropped by the saver
    desc.cells[1].push_back({77, 9});   // no such node
    desc.nodes[1].index = 40;           // entries still save its position
    for (float& f : desc.box)
        f = 3.0f; // a point
    rNavigationMesh mesh;
    ASSERT_TRUE(loadFrom(mesh, navFile(desc)));
    EXPECT_EQ(mesh.getNode(0)->mFlag, 0u);
    EXPECT_EQ(mesh.mpVertexFlag[0], 0u);
    KxGeomAABB box;
    mesh.mpQuadTree->getBox(&box);
    EXPECT_EQ(box.mAABB.minpos.x, 3.0f);
    EXPECT_EQ(box.mAABB.maxpos.z, 3.0f);
    const cAITreeBase::Node* cell = mesh.mpQuadTree->getNode(1);
    ASSERT_EQ(cell->mNumberOfEntry, 1u);
    EXPECT_EQ(cell->mpEntry[0].mpObject, nullptr);
    EXPECT_EQ(cell->mpEntry[0].mValue, 9u);

    // Saved: the flags as 0, the node's own records bar the dropped one and
    // their count, the empty entry under a number no node has.
    desc.nodes[0].flag = 0;
    desc.vertices[0].flag = 0;
    desc.nodes[1].links.erase(desc.nodes[1].links.begin());
    desc.cells[1].back().node = rNavigationMesh::kNoNode;
    ASSERT_EQ(desc.cells[3].size(), 1u);
    EXPECT_EQ(desc.cells[3][0].node, 1u);
    const Bytes saved = saveOf(mesh);
    EXPECT_EQ(saved, navFile(desc));
    rNavigationMesh again;
    ASSERT_TRUE(loadFrom(again, saved));
    EXPECT_EQ(again.mpQuadTree->getNode(1)->mpEntry[0].mpObject, nullptr);
    EXPECT_EQ(again.getNode(1)->mNumberOfLink, desc.nodes[1].links.size());
}

TEST(NavigationMesh, PropertyHooksCopyAndDetachLists)
{
    rNavigationMesh mesh;
    ASSERT_TRUE(loadFrom(mesh, navFile(gridMesh(3, 1))));
    // A pooled list gets its own block; the pool stays whole.
    Node* node = mesh.getNode(2);
    const uint32_t* pooled = node->mpAttribute;
    node->resizeAttribute(4);
    EXPECT_NE(node->mpAttribute, pooled);
    EXPECT_EQ(node->getAttribute(1), 21u);
    EXPECT_EQ(node->getAttribute(3), 0u);
    EXPECT_EQ(pooled[0], 20u);
    node->setAttribute(5, 3);
    node->setAttribute(6, 4); // out of range
    EXPECT_EQ(node->getAttribute(3), 5u);
    EXPECT_EQ(node->getAttribute(4), 0u);

    // The setter copies the lists: changing the source leaves the target.
    mesh.setNode(mesh.getNode(5), 0);
    Node* copy = mesh.getNode(0);
    EXPECT_EQ(copy->mPooled, 0u);
    EXPECT_NE(copy->mpAttribute, mesh.getNode(5)->mpAttribute);
    mesh.getNode(5)->mpAttribute[0] = 999;
    EXPECT_EQ(copy->mpAttribute[0], 50u);
    ASSERT_EQ(copy->mNumberOfLink, 2u);
    EXPECT_EQ(copy->getLink(1).mTarget, mesh.getNode(5)->getLink(1).mTarget);
    // Not for a mesh of another type.
    mesh.mCoreHeader.type = 1;
    mesh.setNode(mesh.getNode(3), 1);
    EXPECT_EQ(mesh.getNode(1)->mIndex, 1);

    mesh.resizeNodeInfo(2);
    EXPECT_EQ(mesh.mNumberOfNodeInfo, 2u);
    EXPECT_EQ(mesh.getNodeInfo(1)->mNodeOffset, 1u);
    rNavigationMesh::nodeInfo info;
    info.mNodeOffset = 9;
    info.mAABB.maxpos = KxVector3{1, 2, 3};
    info.mAABB.maxpos.w = 4.0f;
    mesh.setNodeInfo(&info, 0);
    mesh.setNodeInfo(&info, 2); // out of range
    EXPECT_EQ(mesh.getNodeInfo(0)->mNodeOffset, 9u);
    EXPECT_EQ(mesh.getNodeInfo(0)->mAABB.maxpos.z, 3.0f);
    EXPECT_EQ(mesh.getNodeInfo(0)->mAABB.maxpos.w, 0.0f);
    mesh.resizeNode(3);
    EXPECT_EQ(mesh.mNumberOfNode, 3u);
    EXPECT_EQ(mesh.getNode(0)->mIndex, -1);
    // The tree no longer names the old nodes.
    const Bytes saved = saveOf(mesh);
    rNavigationMesh again;
    ASSERT_TRUE(loadFrom(again, saved));
    for (uint32_t c = 0; c < again.mpQuadTree->getNodeNum(); ++c)
        for (uint32_t j = 0; j < again.mpQuadTree->getNode(c)->mNumberOfEntry; ++j)
            EXPECT_EQ(again.mpQuadTree->getNode(c)->mpEntry[j].mpObject, nullptr);
    mesh.resizeNode(0);
    EXPECT_EQ(mesh.mpNode, nullptr);
}

} // namespace
