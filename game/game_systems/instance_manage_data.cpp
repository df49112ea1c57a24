#include "game/game_systems/instance_manage_data.h"

#include <cstring>

#include "engine/framework/little_endian.h"

KX_DTI_DEFINE(cInstanceManageData, KxObject, 0, 0)

namespace {

// Field offsets of the saved block.
constexpr uint32_t kOffStateA = 0;
constexpr uint32_t kOffUserFlags = 1;
constexpr uint32_t kOffStateB = 2;
constexpr uint32_t kOffPad3 = 3;
constexpr uint32_t kOffSerial = 4;
constexpr uint32_t kOffClassId = 8;
constexpr uint32_t kOffMoveLine = 12;
constexpr uint32_t kOffRestore = 13;
constexpr uint32_t kOffByte14 = 14;
constexpr uint32_t kOffPad15 = 15;
constexpr uint32_t kOffGroup = 16;
constexpr uint32_t kOffId = 18;
constexpr uint32_t kOffStage = 20;
constexpr uint32_t kOffLoadStage = 22;
constexpr uint32_t kOffLoadBlock = 24;
constexpr uint32_t kOffPad26 = 26;

} // namespace

void cInstanceManageData::Block::write(std::span<uint8_t, kBlockSize> out) const
{
    using namespace nLittleEndian;
    uint8_t* p = out.data();
    p[kOffStateA] = mStateA;
    p[kOffUserFlags] = mUserFlags;
    p[kOffStateB] = mStateB;
    p[kOffPad3] = mPad3;
    write32(p + kOffSerial, uint32_t(mSerialNo));
    write32(p + kOffClassId, mClassId);
    p[kOffMoveLine] = mMoveLine;
    p[kOffRestore] = mRestoreFlags;
    p[kOffByte14] = mByte14;
    p[kOffPad15] = mPad15;
    write16(p + kOffGroup, mGroup);
    write16(p + kOffId, uint16_t(mId));
    write16(p + kOffStage, uint16_t(mStageNo));
    write16(p + kOffLoadStage, uint16_t(mLoadStage));
    write16(p + kOffLoadBlock, uint16_t(mLoadBlock));
    p[kOffPad26] = mPad26[0];
    p[kOffPad26 + 1] = mPad26[1];
    std::memcpy(p + kStateOffset, mState, kStateSize);
}

cInstanceManageData::Block cInstanceManageData::Block::read(std::span<const uint8_t, kBlockSize> in)
{
    using namespace nLittleEndian;
    const uint8_t* p = in.data();
    Block block;
    block.mStateA = p[kOffStateA];
    block.mUserFlags = p[kOffUserFlags];
    block.mStateB = p[kOffStateB];
    block.mPad3 = p[kOffPad3];
    block.mSerialNo = int32_t(read32(p + kOffSerial));
    block.mClassId = read32(p + kOffClassId);
    block.mMoveLine = p[kOffMoveLine];
    block.mRestoreFlags = p[kOffRestore];
    block.mByte14 = p[kOffByte14];
    block.mPad15 = p[kOffPad15];
    block.mGroup = read16(p + kOffGroup);
    block.mId = int16_t(read16(p + kOffId));
    block.mStageNo = int16_t(read16(p + kOffStage));
    block.mLoadStage = int16_t(read16(p + kOffLoadStage));
    block.mLoadBlock = int16_t(read16(p + kOffLoadBlock));
    block.mPad26[0] = p[kOffPad26];
    block.mPad26[1] = p[kOffPad26 + 1];
    std::memcpy(block.mState, p + kStateOffset, kStateSize);
    return block;
}
