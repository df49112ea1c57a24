#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <vector>

#include "engine/collision/collision_resource.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_array.h"
#include "engine/framework/main_system.h"
#include "engine/math/collision_util/dynamic_bvh.h"
#include "engine/math/geometry/geom_aabb.h"

namespace {

constexpr uint32_t kBodies = 96;
constexpr uint32_t kLeaves = 300;

// What each job does: queue two moves of its body, grow and free a pool
// run, and query the shared tree, checking the count against brute force.
class Worker : public KxObject {
public:
    void run(uint32_t body)
    {
        sCollision& system = *sCollision::mpInstance;
        KxMatrix44 m;
        m.m[3][0] = float(body);
        queued[body] += system.reserveMoveSbc(slots[body], m, false) ? 1 : 0;
        m.m[3][1] = 0.5f;
        queued[body] += system.reserveMoveSbc(slots[body], m, false) ? 1 : 0;

        cWorkPool::Holder holder;
        bool pooled = system.allocWork(&holder, 0, 64);
        if (pooled) {
            static_cast<uint8_t*>(holder.mpBuffer)[63] = uint8_t(body);
            pooled = system.allocWork(&holder, 64, 2000) && static_cast<uint8_t*>(holder.mpBuffer)[63] == uint8_t(body);
            sCollision::freeWork(&holder);
        }
        poolOk[body] = pooled && holder.mpBuffer == nullptr;

        const KxGeomAABB box({float(body), 0, 0}, {float(body) + 20, 30, 30});
        int32_t count = 0;
        tree->query(&box, &count, &Worker::count, nullptr);
        found[body] = count;
    }

    static int32_t count(void* context, const KxGeometry*, void*, void*)
    {
        ++*static_cast<int32_t*>(context);
        return 1;
    }

    const cDynamicBVHCollision* tree = nullptr;
    uint32_t slots[kBodies] = {};
    int32_t queued[kBodies] = {};
    bool poolOk[kBodies] = {};
    int32_t found[kBodies] = {};
};

TEST(CollisionConcurrency, JobWorkersQueueAllocateAndQueryOnTheirOwnSlots)
{
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(8);
    main->updateFrameTimer();
    auto system = std::make_unique<sCollision>();

    cDynamicBVHCollision tree;
    std::vector<KxAABB> boxes;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(0, 120);
    for (uint32_t i = 0; i < kLeaves; ++i) {
        const KxVector3 min(pos(rng), pos(rng) * 0.25f, pos(rng) * 0.25f);
        const KxVector3 max(min.x + 2, min.y + 2, min.z + 2);
        boxes.push_back({min, max});
        tree.insertLeaf(min, max, nullptr);
    }

    Worker worker;
    worker.tree = &tree;
    for (uint32_t i = 0; i < kBodies; ++i) {
        // The system keeps its own reference.
        auto* resource = new rCollision;
        worker.slots[i] = system->registerSbc(resource, 1, 0);
        resource->release();
    }
    for (uint32_t i = 0; i < kBodies; ++i)
        main->addJob<&Worker::run>(&worker, i);
    main->runJobs();
    system->move();

    for (uint32_t i = 0; i < kBodies; ++i) {
        EXPECT_EQ(worker.queued[i], 2) << i;
        EXPECT_TRUE(worker.poolOk[i]) << i;
        int32_t expected = 0;
        for (const KxAABB& b : boxes) {
            const bool apart =
                b.maxpos.x < float(i) || b.minpos.x > float(i) + 20 || b.minpos.y > 30 || b.minpos.z > 30;
            expected += apart ? 0 : 1;
        }
        EXPECT_EQ(worker.found[i], expected) << i;
        // As a sequential run: the body's second move is current, its first
        // previous.
        const sCollision::Sbc* body = system->getSbcArray().getSbc(worker.slots[i]);
        ASSERT_TRUE(body->mMoveMatrix.mFlgValid);
        EXPECT_EQ(body->mMoveMatrix.getMatrix(0)->m[3][1], 0.5f) << i;
        EXPECT_EQ(body->mMoveMatrix.getMatrix(0)->m[3][0], float(i)) << i;
    }
    EXPECT_EQ(system->getPendingCount(sCollision::REQUEST_MOVE), 0);
    const cWorkPool& pool = system->getWorkPool();
    for (uint32_t page = 0; page < pool.getPageCount(); page += pool.getRun(page).mLength)
        EXPECT_EQ(pool.getRun(page).mInUse, 0u) << "every run was given back";
    system.reset();
    main.reset();
}

} // namespace
