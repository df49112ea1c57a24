#pragma once
#include <cstdint>
#include <vector>

#include "engine/model/base_model.h"

// The model unit with joints and motions. So far its place in the class
// tree (other subsystems find model units by this type record), a move that
// updates its matrices, the joints by index and by number, and the motion
// state that collision reads: motion-list slots and motion layers with their
// sequence words. Loading and playing motions come with the model unit.
class uModel : public uBaseModel {
    KX_DTI_DECLARE(uModel)

public:
    static constexpr uint32_t kJointNumberNum = 256;
    static constexpr uint8_t kNoJoint = 255;
    static constexpr uint32_t kMotionListNum = 16;
    static constexpr uint32_t kMotionLayerNum = 16;
    static constexpr uint32_t kSequencePageNum = 4;

    struct Joint {
        KxMatrix44 mWmat;
        KxQuaternion mQuat = KxQuaternion::IDENTITY;
    };

    // One segment of a sequence page: its bits hold for mFrames frames.
    struct SequenceEntry {
        uint32_t mBits;
        int32_t mFrames;
    };

    // A motion layer: the motion it plays, where it stands, the sequence
    // words of its current frame and the sequence tables of the motion.
    struct Motion {
        uint16_t mMotionNo = 0;
        float mFrame = 0.0f;
        uint32_t mSequence[kSequencePageNum] = {};
        std::vector<SequenceEntry> mSequenceTable[kSequencePageNum];

        // The OR of the bits of every segment of the page that ends after
        // frame from, up to and including the first that ends after frame
        // to; 0 for a page without a table.
        uint32_t getSequenceBits(uint32_t page, int32_t from, int32_t to) const;
    };

    uModel();
    ~uModel() override;

    // The motion update (none yet), then the local and world matrices.
    void move() override;

    // The world matrix of the joint with this number, through the joint
    // number table; the model's own world matrix for a negative or unmapped
    // number.
    virtual const KxMatrix44* getJointMatrix(int32_t number);
    // The joint the low byte of the number names; null when it names none.
    Joint* getJointFromNo(uint32_t number);
    uint32_t getJointNum() const { return uint32_t(mJoints.size()); }
    Joint* getJoint(uint32_t index) { return index < mJoints.size() ? &mJoints[index] : nullptr; }

    // Slot i holds a motion list (slot 0: the model has one at all).
    bool hasMotionList(uint32_t slot) const { return slot < kMotionListNum && mpMotionList[slot]; }
    const Motion& getMotion(uint32_t layer) const { return mMotion[layer]; }

    // Joint number to joint index (kNoJoint: none) and the joints in index
    // order; filled once joints come with the model's data.
    uint8_t mJointNumberTable[kJointNumberNum];
    std::vector<Joint> mJoints;
    // The motion lists by slot; not owned.
    const void* mpMotionList[kMotionListNum] = {};
    Motion mMotion[kMotionLayerNum];
};
