#include "engine/ai/path/ai_sv_dynamic_path_finding.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/ai/path/ai_path_trace.h"
#include "engine/ai/path/ai_sv_way_path_finding.h"
#include "engine/ai/system/ai_system.h"
#include "engine/framework/coord.h"
#include "engine/framework/resource.h"

namespace {

using GM = cAISvDynamicPathFinding::GroupManagement;

// Obstacle units with unit-cube boxes at the given x positions.
struct Obstacles {
    std::vector<std::unique_ptr<uCoord>> units;
    cAISvDynamicPathFinding service;

    explicit Obstacles(const std::vector<float>& xs)
    {
        service.mGroup.setUnitNum(uint32_t(xs.size()));
        for (size_t i = 0; i < xs.size(); ++i) {
            units.push_back(std::make_unique<uCoord>());
            move(i, xs[i]);
            GM::Unit& u = service.mGroup.mpUnit[i];
            u.mpObject = units.back().get();
            u.mExtent = {1, 1, 1};
            u.mTracked = 1;
            u.mLastPos = {xs[i], 0, 0, 0};
        }
        // The first grouping, as a newly set range forces it.
        service.mGroup.mRangeChanged = true;
    }
    void move(size_t i, float x)
    {
        units[i]->mPos = {x, 0, 0};
        units[i]->updateLocalMatrix();
        units[i]->updateWorldMatrix();
    }
    std::vector<int32_t> labels() const
    {
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < service.mGroup.mNumberOfUnit; ++i)
            out.push_back(service.mGroup.mpUnit[i].mGroupIndex);
        return out;
    }
};

TEST(AISvDynamicPathFinding, GroupsUnitsWhoseWidenedBoxesTouch)
{
    struct Case {
        const char* name;
        std::vector<float> xs;
        uint32_t groups;
        std::vector<int32_t> labels;
    };
    const Case cases[] = {
        {"102 apart touch", {0, 102}, 1, {0, 0}},
        {"103 apart do not", {0, 103}, 2, {0, 1}},
        // The outer two touch only through the middle one, listed last: the
        // single pass joins all three under label 0 and leaves group 1
        // without units.
        {"chain of three in scrambled order", {0, 200, 100}, 2, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Obstacles o(c.xs);
        ASSERT_TRUE(o.service.mGroup.update());
        EXPECT_EQ(o.service.mGroup.mNumberOfGroup, c.groups);
        EXPECT_EQ(o.labels(), c.labels);
    }
}

TEST(AISvDynamicPathFinding, OutlineOfOneBoxHasFourPointsAtTheTop)
{
    Obstacles o({10});
    ASSERT_TRUE(o.service.mGroup.update());
    const GM::Group* g = o.service.getGroup(0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(o.service.getGroup(1), nullptr);
    EXPECT_EQ(g->mMin.x, 9.0f);
    EXPECT_EQ(g->mMax.y, 1.0f);
    ASSERT_EQ(g->mNumberOfOutline, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g->mpOutline[i].y, 1.0f);
        EXPECT_EQ(std::abs(g->mpOutline[i].x - 10.0f), 1.0f);
        EXPECT_EQ(std::abs(g->mpOutline[i].z), 1.0f);
    }
    // Fewer than three distinct points are kept as they are.
    GM::Group small;
    const KxVector4 two[3] = {{0, 0, 0, 1}, {0, 0, 0.001f, 1}, {4, 2, 0, 1}};
    GM::buildOutline(&small, 0, two, 3);
    EXPECT_EQ(small.mNumberOfOutline, 2u);
    delete[] small.mpOutline;
}

TEST(AISvDynamicPathFinding, RegroupsOnMovesAndRangeAndResetsDetours)
{
    Obstacles o({0, 300});
    ASSERT_TRUE(o.service.mGroup.update());
    EXPECT_FALSE(o.service.mGroup.update()) << "nothing moved";
    o.move(1, 300.0005f);
    EXPECT_FALSE(o.service.mGroup.update()) << "below the move threshold";

    cAIPathTrace near, far, idle;
    o.service.registerTrace(&near);
    o.service.registerTrace(&near);
    o.service.registerTrace(&far);
    o.service.registerTrace(&idle);
    EXPECT_EQ(o.service.mGroup.mNumberOfTrace, 3u) << "registered once";
    near.mDynamicPathEnable = far.mDynamicPathEnable = idle.mDynamicPathEnable = true;
    near.mBoxIndex = 1;
    far.mBoxIndex = 0;
    idle.mBoxIndex = -1;
    o.move(1, 310.0f);
    ASSERT_TRUE(o.service.mGroup.update());
    EXPECT_EQ(near.mbDetourReset, 1u);
    EXPECT_EQ(far.mbDetourReset, 0u) << "its group did not change";
    EXPECT_EQ(idle.mbDetourReset, 0u);

    o.service.mGroup.setRange(200.0f);
    ASSERT_TRUE(o.service.mGroup.update()) << "a new range regroups though nothing moved";
    EXPECT_EQ(o.service.mGroup.mNumberOfGroup, 1u);

    o.service.unregisterTrace(&near);
    o.service.unregisterTrace(&near);
    o.service.unregisterTrace(&far);
    o.service.unregisterTrace(&idle);
    EXPECT_EQ(o.service.mGroup.mNumberOfTrace, 0u);
}

TEST(AISvDynamicPathFinding, StepCountsDownAndTheFirstServiceBringsIt)
{
    cAISvDynamicPathFinding service;
    service.step();
    EXPECT_EQ(service.mGroup.mTimer, 30.0f);
    service.step();
    EXPECT_EQ(service.mGroup.mTimer, 29.0f);

    auto ai = std::make_unique<sAI>();
    auto* first = new cAISvWayPathFinding;
    ai->addService(first, "WayPathFinding_00");
    auto* second = new cAISvWayPathFinding;
    ai->addService(second, "WayPathFinding_01");
    auto* dynamic = ai->findService<cAISvDynamicPathFinding>("DynamicPathFinding");
    ASSERT_NE(dynamic, nullptr);
    {
        cAIPathTrace trace;
        EXPECT_EQ(dynamic->mGroup.mNumberOfTrace, 1u) << "a trace registers for its life";
    }
    EXPECT_EQ(dynamic->mGroup.mNumberOfTrace, 0u);
    ai.reset();
}

} // namespace

// The service holds one reference to its path resource and gives it back
// when it goes; its collision settings are the all-types search.
TEST(AISvDynamicPathFinding, ReleasesItsPathResourceAndKeepsTheSearchMasks)
{
    auto* resource = new cResource;
    {
        cAISvDynamicPathFinding service;
        resource->addRef();
        service.mpDynamicPath = resource;
        EXPECT_EQ(resource->getRefCount(), 2);
        EXPECT_EQ(service.mCollisionParam.mTypeMask, 0x7FFFFFFFu);
        EXPECT_EQ(service.mCollisionParam.mAttributeMask, 0x3FFFFFFFu);
        EXPECT_EQ(service.mCollisionParam.mGroupMask, 1u);
        EXPECT_EQ(service.mCollisionParam.mMaxIterations, 10);
    }
    EXPECT_EQ(resource->getRefCount(), 1);
    resource->release();
}
