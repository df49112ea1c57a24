#include "engine/ai/path/ai_nav_multi_path_trace.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/ai/path/ai_sv_path_manager.h"
#include "tests/engine/ai/path/nav_trace_world.h"

namespace {

using T = cAIPathTrace;

// Two parts of three unit squares each in a row; the second placed at
// x + 3 by its transform; the last cell of the first linked to the first
// cell of the second both ways.
struct TwoParts {
    cAISvNavPathManager manager;
    cAIGraph::Link cross[2] = {};

    TwoParts()
    {
        manager.allocateServices(2);
        uint32_t base = 0;
        for (uint8_t k = 0; k < 2; ++k) {
            rNavigationMesh mesh;
            kx::test::nav::loadFrom(
                mesh, kx::test::nav::navFile(ai_test::plainMesh(ai_test::squares({{0, 0}, {1, 0}, {2, 0}}))));
            auto* service = new cAISvNavPathFinding;
            service->build(&mesh);
            service->mpTransform = nAI::newArray<KxMatrix44>(cAISvPathFinding::DTI(), 1);
            service->mpTransform[0].m[3][0] = 3.0f * k;
            service->mNumberOfTransform = 1;
            manager.mpServiceInfo[k]->mpPath = service;
            auto* part = new cAISvPathManager::PartsInfo;
            part->mServiceID = k;
            part->mMatrixID = 0;
            part->mpGraph = new cAIGraph;
            cAIGraph& g = *part->mpGraph;
            g.setNodeNum(service->mNodeNum);
            uint32_t links = 0;
            for (uint32_t i = 0; i < service->mNodeNum; ++i) {
                g.setNode(&service->mpNode[i], i);
                links += service->mpNode[i].mNumberOfLink;
            }
            g.setNodeLinkPool(links);
            g.buildNodeLinks(&cAISvPathFinding::nodeLinkCallback, service);
            g.mIndexBase = uint16_t(base);
            g.mGraphIndex = k;
            base += service->mNodeNum;
            manager.mPartsArray.push(part);
        }
        manager.mTotalNumberOfNode = base;
        cross[0] = {node(1, 0), 1.0f, nullptr, 0, 1, 0, 0};
        cross[1] = {node(0, 2), 1.0f, nullptr, 0, 1, 0, 0};
        manager.getPart(0)->mpGraph->appendLink(node(0, 2), &cross[0]);
        manager.getPart(1)->mpGraph->appendLink(node(1, 0), &cross[1]);
    }
    ~TwoParts()
    {
        manager.getPart(0)->mpGraph->removeLink(node(0, 2), &cross[0]);
        manager.getPart(1)->mpGraph->removeLink(node(1, 0), &cross[1]);
    }
    cAIGraph::Node* node(uint32_t part, uint32_t i) { return manager.getPart(part)->mpGraph->getNode(i); }
};

// A trace routed from cell (part, i) at start to cell (part, i) at end.
void route(cAINavMultiPathTrace& t, TwoParts& w, uint32_t sp, uint32_t si, KxVector3 start, uint32_t ep, uint32_t ei,
           KxVector3 end)
{
    t.mpPathManager = &w.manager;
    t.reset(true);
    t.mpStartNode = w.node(sp, si);
    t.mpEndNode = w.node(ep, ei);
    t.mStartPos = start;
    t.mEndPos = end;
    t.runAll();
}

TEST(NavMultiPathTrace, SectionsPerPartEndAtTheExitAndPlaceThroughTheirPart)
{
    TwoParts w;
    cAINavMultiPathTrace t;
    route(t, w, 0, 0, {0.7f, 0, 0.3f}, 1, 2, {5.7f, 0, 0.3f});
    ASSERT_EQ(t.getState(), T::STATE_FOUND);
    ASSERT_EQ(t.getPathNum(), 6u);
    struct Expected {
        KxVector3 local;
        uint8_t part;
    };
    const Expected expected[] = {
        {{0.7f, 0, 0.3f}, 0}, {{1, 0, 0.3f + 0.2f * 0.3f / 1.8f}, 0}, {{2, 0, 0.3f + 0.2f * 1.3f / 1.8f}, 0},
        {{2.5f, 0, 0.5f}, 0}, {{1, 0, 0.5f - 0.2f * 0.5f / 2.2f}, 1}, {{2, 0, 0.5f - 0.2f * 1.5f / 2.2f}, 1},
        {{2.7f, 0, 0.3f}, 1}};
    ASSERT_EQ(t.getPointNum(), std::size(expected));
    for (uint32_t i = 0; i < t.getPointNum(); ++i) {
        SCOPED_TRACE(i);
        const auto* p = static_cast<const cAINavMultiPathTrace::MultiTracePoint*>(t.getPoint(i));
        EXPECT_EQ(p->mPartIndex, expected[i].part);
        EXPECT_NEAR(p->mPos.x, expected[i].local.x, 1e-4f);
        EXPECT_NEAR(p->mPos.z, expected[i].local.z, 1e-4f);
        KxVector4 world;
        t.getPointPosition(&world, i);
        EXPECT_NEAR(world.x, expected[i].local.x + 3.0f * expected[i].part, 1e-4f);
    }
    KxVector4 past{1, 1, 1, 1};
    t.getPointPosition(&past, 7);
    EXPECT_EQ(past.x, 0.0f);
    EXPECT_EQ(past.w, 0.0f);

    // With curve on flat ground: the start, the section ends and the end.
    cAINavMultiPathTrace curved;
    curved.mEnableCurve = true;
    route(curved, w, 0, 0, {0.7f, 0, 0.3f}, 1, 2, {5.7f, 0, 0.3f});
    EXPECT_EQ(curved.getPointNum(), 3u);

    // The walk hands out world targets.
    KxVector3 out;
    const KxVector3 here{2.5f, 0, 0.5f};
    t.mProgressIndex = 3;
    ASSERT_EQ(t.getNextPosition(&out, &here, 0.1f, true), T::NEXT_TARGET);
    EXPECT_NEAR(out.x, 4.0f, 1e-4f);
}

TEST(NavMultiPathTrace, OneElementRoutesAndHooksOnWorkCopies)
{
    TwoParts w;
    cAINavMultiPathTrace t;
    route(t, w, 1, 1, {1.7f, 0, 0.3f}, 1, 1, {1.9f, 0, 0.2f});
    ASSERT_EQ(t.getState(), T::STATE_FOUND);
    ASSERT_EQ(t.getPointNum(), 2u);
    EXPECT_EQ(static_cast<const cAINavMultiPathTrace::MultiTracePoint*>(t.getPoint(1))->mPartIndex, 1u);

    // The link filter sees work copies of the cells and can turn the
    // crossing between the parts away.
    struct Filter {
        static bool noCrossing(void*, void* node, void* from)
        {
            const auto* a = static_cast<const cAISvPathFinding::Node*>(node);
            const auto* b = static_cast<const cAISvPathFinding::Node*>(from);
            return !((a->mID == 0 && b->mID == 2) || (a->mID == 2 && b->mID == 0));
        }
    };
    int object = 0;
    cAINavMultiPathTrace blocked;
    blocked.mLinkFilterCallback = {&object, &Filter::noCrossing};
    route(blocked, w, 0, 0, {0.7f, 0, 0.3f}, 1, 2, {5.7f, 0, 0.3f});
    EXPECT_EQ(blocked.getState(), uint32_t(T::STATE_FAILED));
}

} // namespace
