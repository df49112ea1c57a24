#pragma once
#include <cstdint>
#include <span>

#include "engine/core/object/object.h"
#include "engine/framework/unit_ref.h"

class sVyrModel;

// The record of one placed model that outlives its unit: while its stage
// block is unloaded and loaded again, across checkpoints and in saves it
// keeps the model's class, placement, move line, state bytes and a block of
// state the model writes into it. Owned by its model system's list.
class cInstanceManageData : public KxObject {
    KX_DTI_DECLARE(cInstanceManageData)

public:
    static constexpr uint32_t kBlockSize = 64;
    static constexpr uint32_t kStateOffset = 28;
    static constexpr uint32_t kStateSize = kBlockSize - kStateOffset;
    static constexpr uint32_t kNoClass = 0xFFFFFFFF;

    // Restore flag bits.
    static constexpr uint8_t RESTORE_GONE = 0x1;
    static constexpr uint8_t RESTORE_STATE = 0x2;
    static constexpr uint8_t RESTORE_KEEP = 0x4;

    // The saved block: what saves and checkpoints copy, in stored order.
    // The bytes the game never writes are kept so that a block read back
    // is written out unchanged.
    struct Block {
        uint8_t mStateA = 0;
        uint8_t mUserFlags = 0;
        uint8_t mStateB = 0;
        uint8_t mPad3 = 0;
        int32_t mSerialNo = 0;
        uint32_t mClassId = kNoClass;
        uint8_t mMoveLine = 0;
        uint8_t mRestoreFlags = 0;
        uint8_t mByte14 = 1;
        uint8_t mPad15 = 0;
        uint16_t mGroup = 255;
        int16_t mId = -1;
        int16_t mStageNo = -1;
        int16_t mLoadStage = -1;
        int16_t mLoadBlock = -1;
        uint8_t mPad26[2] = {};
        uint8_t mState[kStateSize] = {};

        // Writes the 64 bytes field by field.
        void write(std::span<uint8_t, kBlockSize> out) const;
        static Block read(std::span<const uint8_t, kBlockSize> in);
    };

    cInstanceManageData() = default;
    ~cInstanceManageData() override = default;

    bool hasLayoutId() const { return mBlock.mGroup != 255 || mBlock.mId != -1; }

    sVyrModel* mpOwner = nullptr;
    uint8_t mPersist = 1;
    uint8_t mWritten = 0;
    uint8_t mApplied = 0;
    cUnitRef mModel;
    Block mBlock;
};
