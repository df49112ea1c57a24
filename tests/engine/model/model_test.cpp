#include "engine/model/model.h"
#include "tests/fixtures/lmt_writer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A model with two joints, as its data would give them: number 3 is joint
// 1, number 7 joint 0, number 9 names a joint the model does not have.
class JointedTestModel : public uModel {
public:
    JointedTestModel()
    {
        mJoints.resize(2);
        mJoints[0].mWmat.m[3][0] = 10.0f;
        mJoints[1].mWmat.m[3][0] = 20.0f;
        mJointNumberTable[3] = 1;
        mJointNumberTable[7] = 0;
        mJointNumberTable[9] = 2;
    }
};

TEST(Model, JointMatricesByNumberAndTheModelsOwnOtherwise)
{
    JointedTestModel model;
    const KxMatrix44* own = &model.getWorldMatrixRef();
    struct Case {
        int32_t number;
        float x; // translation x, or NaN for the model's own matrix
    };
    const Case cases[] = {{3, 20.0f}, {7, 10.0f}, {0, NAN}, {9, NAN}, {-1, NAN}, {256, NAN}, {255, NAN}};
    for (const Case& c : cases) {
        const KxMatrix44* m = model.getJointMatrix(c.number);
        if (std::isnan(c.x)) {
            EXPECT_EQ(m, own) << c.number;
        } else {
            ASSERT_NE(m, own) << c.number;
            EXPECT_EQ(m->m[3][0], c.x) << c.number;
        }
    }
    uModel plain;
    EXPECT_EQ(plain.getJointMatrix(3), &plain.getWorldMatrixRef()) << "no joints: every number";

    // By number the low byte counts; an unmapped or missing joint is none.
    EXPECT_EQ(model.getJointFromNo(0x103), &model.mJoints[1]);
    EXPECT_EQ(model.getJointFromNo(0xFFFFFFFF), nullptr);
    EXPECT_EQ(model.getJointFromNo(9), nullptr);
}

TEST(Model, SequenceBitsPassedBetweenTwoFrames)
{
    // Segments: 0x1 for frames 0-9, 0x2 for 10-14, 0x4 for 15-29, 0x8 after.
    rMotionList* list =
        kx::test::loadMotionList(kx::test::sequenceMotion(1, {{0x1, 10}, {0x2, 5}, {0x4, 15}, {0x8, 100}}));
    ASSERT_NE(list, nullptr);
    uModel::Motion motion;
    motion.mpSequence[1] = &list->getMotion(0)->getSequenceBlock(1);
    struct Case {
        int32_t from;
        int32_t to;
        uint32_t bits;
    };
    const Case cases[] = {{0, 0, 0x1},   {0, 12, 0x3},  {9, 10, 0x3},   {10, 10, 0x2},
                          {12, 20, 0x6}, {14, 15, 0x6}, {20, 500, 0xC}, {-5, 3, 0x1}};
    for (const Case& c : cases)
        EXPECT_EQ(motion.getSequence(1, c.from, c.to), c.bits) << c.from << ".." << c.to;
    EXPECT_EQ(motion.getSequence(0, 0, 100), 0u) << "a page without a table";
    EXPECT_EQ(motion.getSequence(4, 0, 100), 0u) << "a page beyond the four";
    list->release();
}

} // namespace
