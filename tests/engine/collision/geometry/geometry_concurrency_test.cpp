// Geometry group members moved as delay jobs, and geometry colliders whose
// contacts arrive from the job workers of a parallel collider step: the
// results must be those of a run on one thread.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "engine/collision/collider.h"
#include "engine/collision/geometry/collider_param.h"
#include "engine/collision/geometry/geometry2_collider.h"
#include "engine/collision/geometry/geometry2_group.h"
#include "engine/collision/geometry/geometry2_group_resource.h"
#include "engine/collision/geometry/geometry2_unit.h"
#include "engine/framework/main_system.h"
#include "engine/math/geometry/geom_sphere.h"
#include "tests/engine/collision/geometry/geometry_sets.h"

namespace {

// Shapes of every member, in order.
std::vector<float> memberShapes(const uGeometry2Group& group)
{
    std::vector<float> xs;
    for (uint32_t i = 0; i < group.getMemberNum(); ++i) {
        const uGeometry2* member = group.getMember(i);
        for (uint32_t k = 0; k < member->getGeometryNum(); ++k)
            xs.push_back(geometry_sets::sphereX(member->getGeometryShape(k)));
    }
    return xs;
}

} // namespace

TEST(GeometryConcurrency, GroupMembersMoveAsDelayJobsAndTheGroupWaitsForAll)
{
    auto main = std::make_unique<sMain>();
    auto* resource = new rGeometry2Group;
    geometry_sets::fillGroup(*resource, 24);
    uGeometry2Group sequential, parallel;
    sequential.mFlgMultiThread = false;
    sequential.setResource(resource);
    parallel.setResource(resource);
    for (uint32_t frame = 0; frame < 20; ++frame) {
        // Unowned members put back on a zero origin: every member's move
        // writes its own array.
        for (uGeometry2Group* group : {&sequential, &parallel}) {
            for (uint32_t i = 0; i < group->getMemberNum(); ++i)
                group->getMember(i)->shiftOrigin({0.5f, 0, 0}, frame % 3);
            group->move();
        }
        ASSERT_EQ(memberShapes(parallel), memberShapes(sequential)) << frame;
    }
    sequential.setResource(nullptr);
    parallel.setResource(nullptr);
    resource->release();
    main.reset();
}

TEST(GeometryConcurrency, CollidersCollectContactsFromJobWorkersInTheirOwnSlots)
{
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(8);
    main->updateFrameTimer();

    // A row of 16 active colliders over a row of passive ones: each active
    // sphere touches the passive spheres beside it.
    constexpr uint32_t kCount = 16;
    std::vector<std::unique_ptr<uGeometry2>> units;
    std::vector<std::unique_ptr<uGeometry2Collider>> colliders;
    for (uint32_t i = 0; i < 2 * kCount; ++i) {
        auto* param = new cColliderNodeParam;
        const bool active = i < kCount;
        param->mFlgUseActive = active;
        param->mFlgUsePassive = !active;
        param->mColliderType = 1;
        rGeometry2* set = geometry_sets::makeSet({float(i % kCount) * 1.5f}, param);
        units.push_back(std::make_unique<uGeometry2>());
        units.back()->setResource(set);
        set->release();
        colliders.push_back(std::make_unique<uGeometry2Collider>());
        colliders.back()->setAttachGeometry(units.back().get());
    }

    auto runFrame = [&](bool parallel) {
        sCollision system;
        sCollision::Collider& collider = system.getCollider();
        collider.mbParallelUpdate = collider.mbParallelTest = collider.mbParallelFinish = parallel;
        system.updateBegin();
        for (auto& c : colliders)
            c->move();
        collider.update();
        std::vector<uint32_t> counts;
        std::set<uint32_t> slots;
        for (uint32_t i = 0; i < kCount; ++i) {
            uint32_t n = 0;
            for (uint32_t s = 0; s < uint32_t(sCollision::kThreadSlotNum); ++s) {
                const KxArray* list = colliders[i]->getContactList(0, s);
                if (list && list->getLength()) {
                    n += list->getLength();
                    slots.insert(s);
                }
            }
            counts.push_back(n);
        }
        return std::make_pair(counts, slots);
    };
    const auto [sequentialCounts, sequentialSlots] = runFrame(false);
    EXPECT_EQ(sequentialCounts.front(), 2u) << "itself and the next one";
    EXPECT_EQ(sequentialCounts[1], 3u);
    for (uint32_t frame = 0; frame < 5; ++frame) {
        const auto [counts, slots] = runFrame(true);
        EXPECT_EQ(counts, sequentialCounts) << frame;
        EXPECT_FALSE(slots.count(uint32_t(sCollision::kSharedSlot))) << "workers have slots of their own";
    }
    colliders.clear();
    units.clear();
    main.reset();
}
