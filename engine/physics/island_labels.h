#pragma once

#include <cstdint>

// Union-find over at most 256 labels that groups the movable bodies touching
// or jointed to each other into islands. Fixed bodies (the entries after the
// movable ones) carry a label only during one join, so they never connect two
// islands. The label array belongs to the caller and is reused every step.
namespace nPhysics {

class IslandLabels {
public:
    static constexpr uint32_t kLabelCount = 256;
    // Handed out to every new set once labels 0-254 are used.
    static constexpr uint32_t kLastLabel = 255;
    static constexpr int32_t kNoLabel = -1;

    // Fills the movableCount + extraCount entries of labels with kNoLabel.
    IslandLabels(int32_t* labels, uint32_t movableCount, uint32_t extraCount);

    // Records that bodies i and j belong to the same island. Nothing happens
    // when j is not movable; i may be any entry.
    void join(uint32_t i, uint32_t j);

    uint32_t getIslandCount() const { return mIslandCount; }
    uint32_t getNextLabel() const { return mNextLabel; }
    // The root label of a label's set.
    uint32_t getRoot(uint32_t label) const { return mRoot[label & (kLabelCount - 1)]; }

private:
    // A new set of one label for a pair of unlabelled bodies.
    uint32_t newLabel();
    void merge(uint32_t rootA, uint32_t rootB);

    int32_t* mpLabels;
    uint32_t mIslandCount = 0;
    uint32_t mNextLabel = 0;
    uint32_t mMovableCount;
    uint32_t mExtraCount;
    uint8_t mRoot[kLabelCount];
    uint8_t mNext[kLabelCount];
    // Label 255 was handed out: later new pairs join its set instead of
    // resetting it, which would cut the chains that already run through it.
    bool mLastLabelUsed = false;
};

} // namespace nPhysics
