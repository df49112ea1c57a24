#include <gtest/gtest.h>

#include <memory>

#include "engine/collision/collision_resource.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_array.h"
#include "engine/collision/scroll_collision_sbc.h"
#include "engine/framework/coord.h"
#include "engine/framework/main_system.h"

namespace {

constexpr uint32_t kUnits = 48;
constexpr int kFrames = 4;

// Each job steps one scrolled static unit, as a parallel move line does.
class Line : public KxObject {
public:
    void run(uint32_t i) { units[i]->move(); }
    uScrollCollisionSbc* units[kUnits] = {};
};

// Units stepped as jobs queue their moves on their workers' own slots at
// once; the system's step then leaves every body where a sequential run
// would: at its owner's last position, moving.
TEST(ScrollSbcConcurrency, ParallelUnitsQueueAsASequentialRunDoes)
{
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(8);
    main->updateFrameTimer();
    auto system = std::make_unique<sCollision>();
    std::unique_ptr<uCoord> owners[kUnits];
    std::unique_ptr<uScrollCollisionSbc> units[kUnits];
    Line line;
    for (uint32_t i = 0; i < kUnits; ++i) {
        owners[i] = std::make_unique<uCoord>();
        owners[i]->setMoveLine(5);
        owners[i]->setState(cUnit::STATE_ACTIVE);
        owners[i]->setMove(true);
        owners[i]->mPos = {float(i), -1, 0};
        units[i] = std::make_unique<uScrollCollisionSbc>();
        units[i]->setMoveLine(10);
        units[i]->setState(cUnit::STATE_ACTIVE);
        auto* resource = new rCollision;
        units[i]->setResource(resource);
        resource->release();
        units[i]->setOwner(owners[i].get());
        line.units[i] = units[i].get();
    }
    for (int frame = 0; frame < kFrames; ++frame) {
        for (uint32_t i = 0; i < kUnits; ++i) {
            owners[i]->mPos.y = float(frame);
            main->addJob<&Line::run>(&line, i);
        }
        main->runJobs();
        system->move();
    }
    for (uint32_t i = 0; i < kUnits; ++i) {
        const sCollision::Sbc* body = system->getSbcArray().getSbc(uint32_t(units[i]->getSbcHandle()));
        ASSERT_NE(body, nullptr) << i;
        ASSERT_TRUE(body->mMoveMatrix.mFlgValid) << i;
        EXPECT_EQ(body->mMoveMatrix.getMatrix(0)->m[3][0], float(i)) << i;
        EXPECT_EQ(body->mMoveMatrix.getMatrix(0)->m[3][1], float(kFrames - 1)) << i;
        EXPECT_EQ(body->mMoveMatrix.mFlgStill, 0) << i;
    }
    EXPECT_EQ(system->getPendingCount(sCollision::REQUEST_MOVE), 0);
    for (auto& unit : units)
        unit.reset();
    system.reset();
    main.reset();
}

} // namespace
