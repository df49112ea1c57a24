#include "engine/physics/island_labels.h"

namespace nPhysics {

IslandLabels::IslandLabels(int32_t* labels, uint32_t movableCount, uint32_t extraCount)
    : mpLabels(labels), mMovableCount(movableCount), mExtraCount(extraCount)
{
    for (uint32_t i = 0; i < movableCount + extraCount; ++i) {
        labels[i] = kNoLabel;
    }
}

uint32_t IslandLabels::newLabel()
{
    const uint32_t label = mNextLabel;
    if (label < kLastLabel) {
        mRoot[label] = static_cast<uint8_t>(label);
        mNext[label] = static_cast<uint8_t>(label);
        ++mIslandCount;
        ++mNextLabel;
    } else if (!mLastLabelUsed) {
        mRoot[label] = static_cast<uint8_t>(label);
        mNext[label] = static_cast<uint8_t>(label);
        mLastLabelUsed = true;
    }
    return label;
}

void IslandLabels::merge(uint32_t rootA, uint32_t rootB)
{
    --mIslandCount;
    const uint32_t small = rootA < rootB ? rootA : rootB;
    const uint32_t big = rootA < rootB ? rootB : rootA;
    uint32_t label = big;
    while (true) {
        mRoot[label] = static_cast<uint8_t>(small);
        if (mNext[label] == label) {
            break;
        }
        label = mNext[label];
    }
    label = small;
    while (mNext[label] != label) {
        label = mNext[label];
    }
    mNext[label] = static_cast<uint8_t>(big);
}

void IslandLabels::join(uint32_t i, uint32_t j)
{
    if (j >= mMovableCount) {
        return;
    }
    int32_t& li = mpLabels[i];
    int32_t& lj = mpLabels[j];
    if (li == kNoLabel) {
        if (lj == kNoLabel) {
            li = lj = static_cast<int32_t>(newLabel());
        } else {
            li = lj;
        }
    } else if (lj == kNoLabel) {
        lj = li;
    } else {
        const uint32_t rootI = mRoot[li];
        const uint32_t rootJ = mRoot[lj];
        if (rootI != rootJ) {
            merge(rootI, rootJ);
        }
    }
    for (uint32_t e = mMovableCount; e < mMovableCount + mExtraCount; ++e) {
        mpLabels[e] = kNoLabel;
    }
}

} // namespace nPhysics
