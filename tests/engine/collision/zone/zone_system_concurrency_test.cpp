#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "engine/collision/zone/shape_info_base.h"
#include "engine/collision/zone/zone.h"
#include "engine/collision/zone/zone_layout.h"
#include "engine/collision/zone/zone_listener.h"
#include "engine/collision/zone/zone_system.h"
#include "engine/framework/main_system.h"
#include "tests/fixtures/zone_writer.h"

namespace {

using namespace kx::test;

constexpr uint32_t kZoneConcurrencyElements = 64;

// A listener at one point that keeps what it was told.
class cZoneConcurrencyListener : public cZoneListener {
public:
    void notify(nZone::cLayoutElement* element) override { mHits.push_back(element->mUniqueID); }
    KxVector3 getPosition() override { return mPosition; }

    KxVector3 mPosition{0, 0, 0};
    std::vector<uint32_t> mHits;
};

// Overlapping boxes along x (each point lies in two or three of them), the
// even ones static in the grid, the odd ones made dynamic.
ZoneDesc concurrencyDesc()
{
    ZoneDesc d;
    d.kind = rZone::KIND_LAYOUT;
    d.grid = ZoneGridDesc{{-10, -10, -10}, {1000, 10, 10}, 8, 1, 0, true, {}, {}, {}};
    d.grid.cells.resize(8);
    for (uint32_t i = 0; i < kZoneConcurrencyElements; ++i) {
        const float x = float(i) * 10.0f;
        ZoneElementDesc e;
        e.shape = boxShape({x - 6, -1, -1}, {x + 6, 1, 1});
        e.uniqueId = i;
        e.index = i;
        e.priority = int32_t(i % 3);
        d.elements.push_back(e);
        d.bounds.push_back({{x - 6, -1, -1}, -1, {x + 6, 1, 1}});
        // Cells are 126.25 wide: the box's cells.
        for (uint32_t c = 0; c < 8; ++c) {
            const float lo = -10 + 126.25f * float(c);
            if (x - 6 <= lo + 126.25f && x + 6 >= lo)
                d.grid.cells[c].push_back(i);
        }
    }
    return d;
}

// Checks every listener on the job's slot and queues its element again.
class cZoneConcurrencyWorker : public KxObject {
public:
    void run(uint32_t job)
    {
        mpSystem->check(&mListeners[job]);
        if (job % 2 == 1)
            mpLayout->requestDynamicUpdate(mpLayout->getLayoutElement(job));
    }

    sZone* mpSystem = nullptr;
    cZoneLayout* mpLayout = nullptr;
    std::vector<cZoneConcurrencyListener> mListeners;
};

TEST(sZoneConcurrency, ChecksOnJobSlotsWhileOthersQueueUpdates)
{
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(sMain::kMaxJobThreads);
    main->updateFrameTimer();
    sZone system;
    rZone* resource = loadZone(concurrencyDesc());
    ASSERT_NE(resource, nullptr);
    const uint32_t index = system.createZoneLayout(resource, nullptr);
    resource->release();
    cZoneLayout* layout = system.getZoneLayout(index);
    for (uint32_t i = 1; i < kZoneConcurrencyElements; i += 2)
        layout->getLayoutElement(i)->setDynamic(true);
    system.update();

    cZoneConcurrencyWorker worker;
    worker.mpSystem = &system;
    worker.mpLayout = layout;
    worker.mListeners.resize(kZoneConcurrencyElements);
    for (uint32_t i = 0; i < kZoneConcurrencyElements; ++i) {
        // On the dynamic boxes: with half the elements in the tree the grid
        // is not searched.
        worker.mListeners[i].mPosition = {float(i | 1) * 10.0f + 3.0f, 0, 0};
        worker.mListeners[i].mPriorityRuleType = i % 3;
        ASSERT_TRUE(system.bindListener(&worker.mListeners[i], index));
    }
    // The sequential answers.
    std::vector<std::vector<uint32_t>> expected(kZoneConcurrencyElements);
    for (uint32_t i = 0; i < kZoneConcurrencyElements; ++i) {
        system.check(&worker.mListeners[i]);
        expected[i] = worker.mListeners[i].mHits;
        worker.mListeners[i].mHits.clear();
        EXPECT_FALSE(expected[i].empty()) << i;
    }

    for (uint32_t i = 0; i < kZoneConcurrencyElements; ++i)
        main->addJob<&cZoneConcurrencyWorker::run>(&worker, i);
    // A thread the job system does not know queues meanwhile.
    std::thread foreign([&] {
        for (uint32_t i = 1; i < kZoneConcurrencyElements; i += 4)
            layout->requestDynamicUpdate(layout->getLayoutElement(i));
    });
    main->runJobs();
    foreign.join();
    EXPECT_EQ(layout->getDynamicBvhMaster()->getPendingNum(),
              int32_t(kZoneConcurrencyElements / 2 + kZoneConcurrencyElements / 4));
    for (uint32_t i = 0; i < kZoneConcurrencyElements; ++i)
        EXPECT_EQ(worker.mListeners[i].mHits, expected[i]) << i;

    // The flush after the frame: the same tree a sequential run builds.
    for (uint32_t i = 1; i < kZoneConcurrencyElements; i += 2)
        layout->getLayoutElement(i)->mpShapeInfo->translate({0, 0, 2});
    system.update();
    EXPECT_EQ(layout->getDynamicBvhMaster()->getPendingNum(), 0);
    EXPECT_EQ(layout->getDynamicBvhMaster()->mDynamicBVH.mLeafNum, kZoneConcurrencyElements / 2);
    for (uint32_t i = 1; i < kZoneConcurrencyElements; i += 2) {
        const cDynamicBVHCollision::Node* leaf = layout->getLayoutElement(i)->mpLeaf;
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf->mAABB.minpos.z, 1.0f) << i;
    }
    system.clear();
}

} // namespace
