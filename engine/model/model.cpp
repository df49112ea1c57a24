#include "engine/model/model.h"

#include <algorithm>
#include <iterator>

KX_DTI_DEFINE(uModel, uBaseModel, 0, 0)

uModel::uModel()
{
    std::fill(std::begin(mJointNumberTable), std::end(mJointNumberTable), kNoJoint);
}

uModel::~uModel() = default;

void uModel::move()
{
    updateLocalMatrix();
    updateWorldMatrix();
}

const KxMatrix44* uModel::getJointMatrix(int32_t number)
{
    if (number >= 0 && uint32_t(number) < kJointNumberNum) {
        const uint8_t index = mJointNumberTable[number];
        if (index != kNoJoint && index < mJointWorldMatrix.size()) {
            return &mJointWorldMatrix[index];
        }
    }
    return &getWorldMatrixRef();
}
