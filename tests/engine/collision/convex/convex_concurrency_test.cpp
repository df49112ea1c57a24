#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/collision/bvh_collision.h"
#include "engine/collision/convex/convex_hull.h"
#include "engine/collision/convex/geom_convex_hull.h"
#include "engine/framework/main_system.h"
#include "engine/math/collision/gjk.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/collision/convex/hull_writer.h"
#include "tests/engine/collision/static_mesh_writer.h"

namespace {

constexpr uint32_t kJobs = 64;

// One job: refits its own run-time tree over moving boxes and runs
// penetration stages of a sphere against hull shapes that every job shares.
struct ConvexJob {
    std::vector<cBVHCollision::Box> boxes;
    cBVHCollision tree;
    float depthSum = 0.0f;
    float rootMax = 0.0f;

    void run(uint32_t i, const cGeomConvexHull* const* hulls)
    {
        for (int step = 0; step < 10; ++step) {
            for (auto& b : boxes) {
                b.min[0] += 0.5f;
                b.max[0] += 0.5f;
            }
            tree.build({-1000, -1000, -1000}, {1000, 1000, 1000}, boxes.data(), false);
            const float t = float(i % 8) * 0.1f + float(step) * 0.01f;
            const KxGeomSphere sphere({0.5f + t, 0.4f, 1.3f - t}, 0.6f);
            for (int h = 0; h < 2; ++h) {
                KxCollisionGjk gjk;
                KxContactInfo a, b;
                if (gjk.contactConvex(sphere, *hulls[h], &a, &b))
                    depthSum += a.depth;
                depthSum += hulls[h]->getSupport({t, 1.0f, -t}).y;
            }
        }
        rootMax = tree.getNodes0()[0].mBox.max[0];
    }
};

struct ConvexJobs : KxObject {
    ConvexJob jobs[kJobs];
    const cGeomConvexHull* hulls[2] = {};
    void run(uint32_t i) { jobs[i].run(i, hulls); }
};

void prepare(ConvexJobs& set)
{
    for (uint32_t i = 0; i < kJobs; ++i) {
        ConvexJob& j = set.jobs[i];
        j.boxes = static_mesh::randomBoxes(40 + i, i);
        j.tree.setPrimitiveCount(uint32_t(j.boxes.size()), true, true);
        j.tree.build({-1000, -1000, -1000}, {1000, 1000, 1000}, j.boxes.data(), false);
    }
}

} // namespace

TEST(ConvexConcurrency, WorkersRunStagesOnSharedHullsAndRefitTheirOwnTrees)
{
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(8);
    main->updateFrameTimer();

    auto* hull = new rConvexHull;
    ASSERT_TRUE(hull_file::loadBytes(*hull, hull_file::unitCube().build()));
    cGeomConvexHull plain, turned;
    plain.setResource(hull);
    turned.setResource(hull);
    KxMatrix44 m;
    m.setEulerTranslation({0.3f, 0.2f, 0.1f}, {0.1f, 0, 0.2f});
    turned.setTransform(m);

    auto parallel = std::make_unique<ConvexJobs>();
    auto sequential = std::make_unique<ConvexJobs>();
    for (ConvexJobs* set : {parallel.get(), sequential.get()}) {
        set->hulls[0] = &plain;
        set->hulls[1] = &turned;
        prepare(*set);
    }
    for (uint32_t i = 0; i < kJobs; ++i)
        sequential->run(i);
    for (uint32_t i = 0; i < kJobs; ++i)
        main->addJob<&ConvexJobs::run>(parallel.get(), i);
    main->runJobs();
    for (uint32_t i = 0; i < kJobs; ++i) {
        EXPECT_EQ(parallel->jobs[i].depthSum, sequential->jobs[i].depthSum) << i;
        EXPECT_EQ(parallel->jobs[i].rootMax, sequential->jobs[i].rootMax) << i;
        EXPECT_NE(sequential->jobs[i].depthSum, 0.0f) << i;
    }
    plain.setResource(nullptr);
    turned.setResource(nullptr);
    hull->release();
    main.reset();
}
