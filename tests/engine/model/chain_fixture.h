#pragma once
#include <cstdint>
#include <vector>

#include "engine/model/model.h"

namespace kx::test {

// An active model with joints given by their parents (255: root) and
// numbers; every joint starts at the identity.
class JointTreeModel : public uModel {
public:
    JointTreeModel(const std::vector<uint8_t>& parents, const std::vector<uint8_t>& numbers)
    {
        mJoints.resize(parents.size());
        for (size_t i = 0; i < parents.size(); ++i) {
            mJoints[i].mParent = parents[i];
            mJoints[i].mNo = numbers[i];
            mJoints[i].mpOwner = this;
            mJointNumberTable[numbers[i]] = uint8_t(i);
        }
        setState(STATE_ACTIVE);
        updateJointOrder();
    }
    Joint& joint(uint32_t no) { return *getJointFromNo(no); }
};

} // namespace kx::test
