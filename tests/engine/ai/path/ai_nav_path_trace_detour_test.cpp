#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/ai/path/ai_nav_path_trace.h"
#include "engine/ai/path/ai_sv_dynamic_path_finding.h"
#include "engine/ai/system/ai_system.h"
#include "engine/collision/collision_system.h"
#include "engine/framework/resource_system.h"
#include "tests/engine/ai/path/nav_trace_world.h"
#include "tests/engine/collision/world_fixture.h"

namespace {

using T = cAIPathTrace;

// A 10 x 10 field of unit squares on y = 0.
ai_test::PlainMeshDesc field()
{
    std::vector<std::array<int, 2>> at;
    for (int z = 0; z < 10; ++z)
        for (int x = 0; x < 10; ++x)
            at.push_back({x, z});
    return ai_test::squares(at);
}

// The AI system with a dynamic path finding holding one obstacle group: the
// box [4, 7] x [4, 6] with its outline (4, 4), (4, 6), (7, 6), (7, 4).
struct DetourWorld {
    sAI ai;
    cAISvDynamicPathFinding* dynamic = nullptr;
    ai_test::NavWorld nav{field()};

    DetourWorld()
    {
        // The path-finding services make sure one exists.
        dynamic = ai.findService<cAISvDynamicPathFinding>();
        if (!dynamic) {
            dynamic = new cAISvDynamicPathFinding;
            ai.addService(dynamic, nullptr);
        }
        auto& groups = dynamic->mGroup;
        groups.mpGroup = new cAISvDynamicPathFinding::GroupManagement::Group[1];
        groups.mNumberOfGroup = 1;
        auto& g = groups.mpGroup[0];
        g.mMin = {4, -1, 4, 0};
        g.mMax = {7, 1, 6, 0};
        g.mpOutline = new KxVector4[4]{{4, 0, 4, 0}, {4, 0, 6, 0}, {7, 0, 6, 0}, {7, 0, 4, 0}};
        g.mNumberOfOutline = 4;
    }
};

// A trace over the field with the given points.
struct PointsTrace {
    cAINavPathTrace trace;
    PointsTrace(DetourWorld& w, const std::vector<KxVector3>& points)
    {
        trace.mpService = &w.nav.service;
        for (const KxVector3& p : points) {
            auto* point = new T::TracePoint;
            point->mPos = p;
            trace.mTracePoints.push(point);
        }
    }
    std::vector<KxVector3> detour() const
    {
        std::vector<KxVector3> out;
        for (KxObject* o : trace.mDetourPoint.elements())
            out.push_back(static_cast<T::TracePoint*>(o)->mPos);
        return out;
    }
};

void expectPoints(const std::vector<KxVector3>& got, const std::vector<KxVector3>& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, expected[i].x, 1e-4f) << i;
        EXPECT_NEAR(got[i].y, expected[i].y, 1e-4f) << i;
        EXPECT_NEAR(got[i].z, expected[i].z, 1e-4f) << i;
    }
}

const std::vector<KxVector3> kThroughTheBox = {{5, 0, 1}, {5, 0, 5}, {5, 0, 9}};

TEST(NavPathTraceDetour, GoesAroundTheCheaperSide)
{
    DetourWorld w;
    PointsTrace t(w, kThroughTheBox);
    const KxVector3 p{5, 0, 1};
    // West: 4 + 10 + 10; east: 4 + 13 + 13. From the corner nearer P.
    EXPECT_EQ(t.trace.buildDetour(1, 0, &p), 2u);
    expectPoints(t.detour(), {{4, 0, 4}, {4, 0, 6}});
}

TEST(NavPathTraceDetour, AWallOnTheCheaperSideSendsItToTheOther)
{
    auto resources = std::make_unique<sResource>();
    auto collision = std::make_unique<sCollision>();
    // A wall across the raised west edge (y 70, x 4, z 4 to 6) at z = 5.
    world_fixture::Mesh wall(1);
    static_mesh::MeshPair pair;
    pair.triangles.push_back({{{3, 60, 5}, {3, 80, 5}, {5, 80, 5}}, 0});
    pair.triangles.push_back({{{3, 60, 5}, {5, 80, 5}, {5, 60, 5}}, 0});
    wall[0].push_back(pair);
    world_fixture::addBody(*collision, wall, world_fixture::kFourWide);
    {
        DetourWorld w;
        PointsTrace t(w, kThroughTheBox);
        const KxVector3 p{5, 0, 1};
        EXPECT_EQ(t.trace.buildDetour(1, 0, &p), 2u);
        expectPoints(t.detour(), {{7, 0, 4}, {7, 0, 6}});
    }
    collision.reset();
    resources.reset();
}

TEST(NavPathTraceDetour, CasesWithoutADetour)
{
    {
        // P inside the outline, nearest to the one crossed edge.
        DetourWorld w;
        PointsTrace t(w, kThroughTheBox);
        const KxVector3 p{5, 0, 5.8f};
        EXPECT_EQ(t.trace.buildDetour(1, 0, &p), 2u);
        EXPECT_TRUE(t.detour().empty());
    }
    {
        // No crossing at all: both points south of the box.
        DetourWorld w;
        PointsTrace t(w, {{5, 0, 1}, {5, 0, 2}});
        const KxVector3 p{5, 0, 1};
        EXPECT_EQ(t.trace.buildDetour(1, 0, &p), 1u);
        EXPECT_TRUE(t.detour().empty());
    }
    {
        // The points run out inside the box: the index passed in.
        DetourWorld w;
        PointsTrace t(w, {{5, 0, 1}, {5, 0, 5}});
        const KxVector3 p{5, 0, 1};
        EXPECT_EQ(t.trace.buildDetour(1, 0, &p), 1u);
        EXPECT_TRUE(t.detour().empty());
    }
    {
        // The whole mesh lies inside the box (a mesh riding the obstacle).
        DetourWorld w;
        w.dynamic->mGroup.mpGroup[0].mMin = {-50, -50, -50, 0};
        w.dynamic->mGroup.mpGroup[0].mMax = {50, 50, 50, 0};
        PointsTrace t(w, kThroughTheBox);
        const KxVector3 p{5, 0, 1};
        EXPECT_EQ(t.trace.buildDetour(1, 0, &p), 0u);
    }
    {
        // No such box; no dynamic path finding at all.
        DetourWorld w;
        PointsTrace t(w, kThroughTheBox);
        const KxVector3 p{5, 0, 1};
        EXPECT_EQ(t.trace.buildDetour(1, 3, &p), 0u);
        EXPECT_EQ(t.trace.buildDetour(1, -1, &p), 0u);
    }
    ai_test::NavWorld nav(field());
    cAINavPathTrace lone;
    lone.mpService = &nav.service;
    const KxVector3 p{5, 0, 1};
    EXPECT_EQ(lone.buildDetour(1, 0, &p), 0u);
}

TEST(NavPathTraceDetour, TheTraceFollowsTheDetourBeforeItsPoints)
{
    DetourWorld w;
    cAINavPathTrace trace;
    EXPECT_TRUE(trace.mDynamicPathEnable);
    trace.mpService = &w.nav.service;
    trace.mEnableCurve = true;
    const KxVector3 start{5.2f, 0, 1.1f}, end{5.2f, 0, 9.1f};
    ASSERT_TRUE(trace.setRoute(&start, &end, 0));
    KxVector3 out;
    ASSERT_EQ(trace.getNextPosition(&out, &start, 0.1f, false), T::NEXT_TARGET);
    EXPECT_EQ(trace.mBoxIndex, 0);
    EXPECT_EQ(trace.mbDetour, 1u);
    EXPECT_NEAR(out.x, 4.0f, 1e-4f);
    EXPECT_NEAR(out.z, 4.0f, 1e-4f);
    const KxVector3 first{4, 0, 4}, second{4, 0, 6};
    ASSERT_EQ(trace.getNextPosition(&out, &first, 0.1f, false), T::NEXT_TARGET);
    ASSERT_EQ(trace.getNextPosition(&out, &second, 0.1f, false), T::NEXT_TARGET);
    EXPECT_EQ(trace.mbDetour, 0u);
    // The detoured box is not entered again; the end is next.
    ASSERT_EQ(trace.getNextPosition(&out, &second, 0.1f, false), T::NEXT_TARGET);
    EXPECT_NEAR(out.z, end.z, 1e-4f);
    // A dropped detour lets the box be entered again: a new detour.
    trace.mbDetourReset = 1;
    ASSERT_EQ(trace.getNextPosition(&out, &second, 0.1f, false), T::NEXT_TARGET);
    EXPECT_EQ(trace.mbDetourReset, 0u);
    EXPECT_EQ(trace.mbDetour, 1u);
    EXPECT_NEAR(out.x, 4.0f, 1e-4f);
}

} // namespace
