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
        if (Joint* joint = getJointFromNo(uint32_t(number)))
            return &joint->mWmat;
    }
    return &getWorldMatrixRef();
}

uModel::Joint* uModel::getJointFromNo(uint32_t number)
{
    const uint8_t index = mJointNumberTable[number & 0xFF];
    return index == kNoJoint ? nullptr : getJoint(index);
}

uint32_t uModel::Motion::getSequenceBits(uint32_t page, int32_t from, int32_t to) const
{
    if (page >= kSequencePageNum)
        return 0;
    uint32_t bits = 0;
    int64_t end = 0;
    for (const SequenceEntry& entry : mSequenceTable[page]) {
        end += entry.mFrames;
        if (end > from)
            bits |= entry.mBits;
        if (end > to)
            break;
    }
    return bits;
}
