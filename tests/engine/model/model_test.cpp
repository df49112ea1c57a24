#include "engine/model/model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A model with two joints, as its data would give them: number 3 is joint
// 1, number 7 joint 0, number 9 names a joint the model does not have.
class JointedTestModel : public uModel {
public:
    JointedTestModel()
    {
        mJointWorldMatrix.resize(2);
        mJointWorldMatrix[0].m[3][0] = 10.0f;
        mJointWorldMatrix[1].m[3][0] = 20.0f;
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
}

} // namespace
