#include <gtest/gtest.h>

#include <vector>

#include "engine/model/actor_model.h"
#include "game/chara/vyr_model_montage.h"

namespace {

// Notes each apply with the unit's world position at that moment.
class RecordingMontage : public rVyrModelMontage {
public:
    struct Call {
        uActorModel* model;
        uint32_t no;
        KxVector4 at;
    };
    void apply(uActorModel& model, uint32_t no) override
    {
        mCalls.push_back({&model, no, model.getWorldMatrixRef().getRow(3)});
    }
    std::vector<Call> mCalls;
};

TEST(VyrModelMontage, ActorAppliesItOncePerMoveAfterTheMatrices)
{
    auto* montage = new RecordingMontage;
    std::vector<RecordingMontage::Call> calls;
    {
        uActorModel actor;
        actor.setMontage(montage);
        actor.mMontageNo = 7;
        actor.mOffsetPos = {0, 1, 0};
        for (float x : {2.0f, 5.0f}) {
            actor.mPos = {x, 0, 0};
            actor.move();
        }
        calls = montage->mCalls;
        // The actor's reference and the test's.
        EXPECT_EQ(montage->getRefCount(), 2);
    }
    EXPECT_EQ(montage->getRefCount(), 1) << "the actor let its reference go";
    ASSERT_EQ(calls.size(), 2u);
    const float xs[] = {2.0f, 5.0f};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].no, 7u);
        // This move's matrices, built at the offset.
        EXPECT_EQ(calls[i].at.x, xs[i]) << i;
        EXPECT_EQ(calls[i].at.y, 1.0f) << i;
    }
    montage->release();
}

} // namespace
