#include <gtest/gtest.h>

#include <memory>

#include "engine/collision/collision_resource.h"
#include "engine/collision/collision_system.h"
#include "engine/collision/sbc.h"
#include "engine/collision/sbc_array.h"
#include "engine/framework/main_system.h"
#include "engine/framework/resource_system.h"
#include "tests/engine/collision/static_mesh_writer.h"

namespace {

constexpr uint32_t kBodies = 64;

// Each job queues, through the handle interface, either a move of its body
// or moves of the parts that carry ID 7 (parts 0 and 2 of three).
class Mover : public KxObject {
public:
    void run(uint32_t i)
    {
        sCollision& system = *sCollision::mpInstance;
        types[i] = system.getSbcType(slots[i]);
        const KxVector3 at{float(i) * 10.0f, 0, 0};
        ok[i] = (i % 2) ? system.moveSbc(slots[i], at, KxQuaternion{}, false)
                        : system.moveSbcPartsById(slots[i], 7, at, KxQuaternion{}, false);
    }

    uint32_t slots[kBodies] = {};
    uint32_t types[kBodies] = {};
    bool ok[kBodies] = {};
};

TEST(SbcArrayConcurrency, MovesQueuedByJobWorkersLandInTheNextStep)
{
    auto main = std::make_unique<sMain>();
    main->setJobThreadNum(8);
    main->updateFrameTimer();
    auto resources = std::make_unique<sResource>();
    auto system = std::make_unique<sCollision>();

    static_mesh::SbcFile file;
    file.build();
    const uint32_t ids[] = {7, 8, 7};
    for (uint32_t p = 0; p < 3; ++p)
        file.bytes.putU32(file.partsAt + p * 80 + 68, ids[p]);
    auto* resource = new rCollision;
    ASSERT_TRUE(static_mesh::loadSbc(*resource, file.bytes.data));

    Mover mover;
    for (uint32_t i = 0; i < kBodies; ++i)
        mover.slots[i] = system->registerSbc(resource, 0x100 + i, 0);
    for (uint32_t i = 0; i < kBodies; ++i)
        main->addJob<&Mover::run>(&mover, i);
    main->runJobs();
    // Nothing moves before the step.
    for (uint32_t i = 0; i < kBodies; ++i)
        EXPECT_FALSE(system->getSbcArray().getSbc(mover.slots[i])->mMoveMatrix.mFlgValid);
    system->move();

    sCollision::cSbcArrayBP& array = system->getSbcArray();
    for (uint32_t i = 0; i < kBodies; ++i) {
        EXPECT_TRUE(mover.ok[i]) << i;
        EXPECT_EQ(mover.types[i], 0x100 + i);
        const sCollision::Sbc* body = array.getSbc(mover.slots[i]);
        ASSERT_NE(body->mpLeaf, nullptr) << i;
        if (i % 2) {
            EXPECT_EQ(body->mLeafKind, sCollision::Sbc::kLeafStill);
            EXPECT_FLOAT_EQ(body->mpLeaf->mAABB.minpos.x, resource->mAABBMin.x + float(i) * 10.0f);
        } else {
            EXPECT_EQ(body->mLeafKind, sCollision::Sbc::kLeafStatic);
            EXPECT_EQ(body->mOwnLeafPartsNum, 2u);
            EXPECT_NE(body->getParts(0)->mpLeaf, nullptr);
            EXPECT_EQ(body->getParts(1)->mpLeaf, nullptr);
            EXPECT_EQ(body->getParts(2)->mLeafKind, sCollision::Sbc::kLeafStill);
        }
    }
    EXPECT_EQ(system->getPendingCount(sCollision::REQUEST_MOVE), 0);
    EXPECT_EQ(system->getPendingCount(sCollision::REQUEST_PARTS_MOVE), 0);
    resource->release();
    system.reset();
    resources.reset();
    main.reset();
}

} // namespace
