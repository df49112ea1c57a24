#pragma once
#include <cstdint>
#include <vector>

#include "engine/model/cns_tiny_chain.h"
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
    // Every joint's world matrix (and the hooks on them), in order.
    void evaluate() { updateJointMatrices(getCalcOrder(), getJointNum(), 0); }
};

// A model with `chains` strands of `length` joints hanging down from a root
// joint (number 1) in steps of `segment`, numbered 10, 11, ... for the first
// strand, 40, 41, ... for the second and so on; strand k starts at x = 20k.
class StrandModel : public JointTreeModel {
public:
    StrandModel(uint32_t chains, uint32_t length, float segment = 10.0f)
        : JointTreeModel(parents(chains, length), numbers(chains, length))
    {
        for (uint32_t c = 0; c < chains; ++c) {
            for (uint32_t i = 0; i < length; ++i) {
                Joint& j = joint(number(c, i));
                j.mTrans = i == 0 ? KxVector3{20.0f * float(c), 0.0f, 0.0f} : KxVector3{0.0f, -segment, 0.0f};
                j.mOffset = j.mTrans;
            }
        }
        evaluate();
    }
    static uint8_t number(uint32_t chain, uint32_t i) { return uint8_t(10 + 30 * chain + i); }

private:
    static std::vector<uint8_t> parents(uint32_t chains, uint32_t length)
    {
        std::vector<uint8_t> p{255};
        for (uint32_t c = 0; c < chains; ++c) {
            for (uint32_t i = 0; i < length; ++i)
                p.push_back(i == 0 ? 0 : uint8_t(p.size() - 1));
        }
        return p;
    }
    static std::vector<uint8_t> numbers(uint32_t chains, uint32_t length)
    {
        std::vector<uint8_t> n{1};
        for (uint32_t c = 0; c < chains; ++c) {
            for (uint32_t i = 0; i < length; ++i)
                n.push_back(number(c, i));
        }
        return n;
    }
};

// A chain unit with one group per strand of the model, its first node
// pinned to the strand's first joint, attached to the model.
inline void buildStrandChains(uCnsTinyChain& unit, StrandModel& model, uint32_t chains, uint32_t length)
{
    unit.setGroupNum(chains);
    for (uint32_t c = 0; c < chains; ++c) {
        uCnsTinyChain::cChainGroup& group = *unit.getGroup(c);
        group.setNodeNum(length);
        for (uint32_t i = 0; i < length; ++i)
            group.node(i)->mJointNo = StrandModel::number(c, i);
    }
    unit.setModelAndAttach(&model);
}

// One frame: the unit's move, then the model's joints (which run the step).
inline void runFrame(uCnsTinyChain& unit, JointTreeModel& model)
{
    unit.move();
    model.evaluate();
}

} // namespace kx::test
