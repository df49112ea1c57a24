#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/area/set_info_coord.h"
#include "game/area/vyr_layout.h"
#include "game/bgload/bg_load.h"
#include "game/chara/pl/player.h"
#include "game/chara/pl/player_system.h"
#include "game/chara/vyr_model.h"
#include "game/game_systems/game_man.h"
#include "game/game_systems/instance_manage_data.h"
#include "game/game_systems/vyr_model.h"
#include "game/info/info_man.h"

namespace {

using LayoutID = uVyrModel::LayoutID;
using Block = cInstanceManageData::Block;
constexpr uint32_t kBlockSize = cInstanceManageData::kBlockSize;

// A model that writes a marker into its record and notes what it read.
class ImTestModel : public uVyrModel {
    KX_DTI_DECLARE(ImTestModel)

public:
    ImTestModel() { setState(STATE_ACTIVE); }
    void writeInstanceState(cInstanceManageData& record) override { record.mBlock.mState[0] = mMarker; }
    void readInstance(cInstanceManageData& record) override { mRead = record.mBlock.mState[0]; }
    uint8_t mMarker = 0x5A;
    uint8_t mRead = 0;
};
KX_DTI_DEFINE(ImTestModel, uVyrModel, 0x03001F10, 0)

class ImTestSystem : public sVyrModel {
public:
    uint32_t instanceCapacity() override { return mCapacity; }
    uint32_t mCapacity = 4;
};

class VyrModelInstances : public ::testing::Test {
protected:
    void SetUp() override { setStage(100); }
    void setStage(int32_t stage) { info.getGameInfo().mTempData.mBase.mStageNo = stage; }
    cInstanceManageData* add(int32_t stage, uint16_t group, int16_t id)
    {
        return system.findOrAddInstance({stage, group, id});
    }

    sInfoMan info;
    sGameMan gameMan;
    ImTestSystem system;
};

// The block's fields sit at fixed offsets, little-endian; the bytes the
// game never writes come back as they were read.
TEST(InstanceBlock, FieldsAtTheirOffsets)
{
    std::array<uint8_t, kBlockSize> bytes{};
    for (uint32_t i = 0; i < kBlockSize; ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    const Block block = Block::read(bytes);
    EXPECT_EQ(block.mStateA, bytes[0]);
    EXPECT_EQ(block.mUserFlags, bytes[1]);
    EXPECT_EQ(block.mStateB, bytes[2]);
    auto word = [&](uint32_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(uint32_t(block.mSerialNo), word(4));
    EXPECT_EQ(block.mClassId, word(8));
    EXPECT_EQ(block.mMoveLine, bytes[12]);
    EXPECT_EQ(block.mRestoreFlags, bytes[13]);
    EXPECT_EQ(block.mGroup, uint16_t(bytes[16] | bytes[17] << 8));
    EXPECT_EQ(block.mId, int16_t(bytes[18] | bytes[19] << 8));
    EXPECT_EQ(block.mStageNo, int16_t(bytes[20] | bytes[21] << 8));
    EXPECT_EQ(block.mLoadStage, int16_t(bytes[22] | bytes[23] << 8));
    EXPECT_EQ(block.mLoadBlock, int16_t(bytes[24] | bytes[25] << 8));
    EXPECT_EQ(block.mState[0], bytes[28]);
    EXPECT_EQ(block.mState[35], bytes[63]);
    std::array<uint8_t, kBlockSize> again{};
    block.write(again);
    EXPECT_EQ(again, bytes);

    // A new block: class none, layout none, byte 14 set.
    const std::array<uint8_t, 28> initial = {0, 0, 0,    0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0, 0,
                                             1, 0, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    Block().write(again);
    EXPECT_TRUE(std::equal(initial.begin(), initial.end(), again.begin()));
}

TEST_F(VyrModelInstances, FindsRecordsByLayout)
{
    cInstanceManageData* a = add(100, 2, 7);
    cInstanceManageData* anyStage = add(-1, 3, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(add(100, 2, 7), a) << "an existing record is reused";
    EXPECT_EQ(system.getInstanceCount(), 2u);
    EXPECT_EQ(anyStage->mBlock.mLoadStage, 100) << "the current stage stands in for any stage";
    EXPECT_EQ(a->mBlock.mLoadBlock, -1);
    const struct {
        LayoutID id;
        cInstanceManageData* expected;
    } cases[] = {
        {{100, 2, 7}, a}, {{-1, 2, 7}, a}, {{200, 2, 7}, nullptr}, {{500, 3, 1}, anyStage}, {{100, 2, 8}, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(system.findInstance(c.id), c.expected) << c.id.mStageNo << " " << c.id.mId;
    cInstanceManageData* none = add(100, 255, 4);
    EXPECT_EQ(system.findInstance({100, 255, 4}), nullptr) << "group 255 has no record to find";
    EXPECT_EQ(system.findModelByLayout({100, 255, 4}), none);
    EXPECT_EQ(system.getInstance(3), nullptr);
}

TEST_F(VyrModelInstances, FlagsAndStateNumbers)
{
    gameMan.mOnlineStateNo = 9;
    gameMan.mOfflineStateNo = 4;
    ImTestModel model;
    model.mLayoutID = {100, 1, 1};
    ImTestModel stranger;
    stranger.mLayoutID = {100, 1, 2};
    cInstanceManageData* record = add(100, 1, 1);
    EXPECT_EQ(record->mBlock.mStateA, 4) << "offline stamp";
    EXPECT_TRUE(system.isCurrentState(&model));
    EXPECT_TRUE(system.isCurrentState(&stranger));

    system.setInstanceFlag(model, 0);
    system.setInstanceFlag(model, 5);
    system.clearInstanceFlag(model, 0);
    EXPECT_EQ(system.getInstanceFlags(model), 0x20);
    EXPECT_FALSE(system.claimInstanceFlags(model, 3));
    system.clearInstanceFlag(model, 5);
    EXPECT_TRUE(system.claimInstanceFlags(model, 3));
    EXPECT_EQ(system.getInstanceFlags(model), 3);
    EXPECT_TRUE(system.claimInstanceFlags(stranger, 3));
    EXPECT_EQ(system.getInstanceFlags(stranger), 0);

    system.setEntryByte(model, 7);
    system.setStateB(model, 8);
    EXPECT_EQ(system.getStateA(model), 7);
    EXPECT_FALSE(system.isCurrentState(&model));
    system.copyStateB(model);
    EXPECT_EQ(system.getStateA(model), 8);
    EXPECT_EQ(system.getStateA(stranger), 9) << "online stamp without a record";

    // The bulk setters reach the first capacity records only.
    system.mCapacity = 1;
    add(100, 1, 3);
    system.setAllStateA(2);
    system.setAllStateB(6);
    EXPECT_EQ(system.getInstance(0)->mBlock.mStateA, 2);
    EXPECT_EQ(system.getInstance(1)->mBlock.mStateA, 4);
    EXPECT_EQ(system.getInstance(1)->mBlock.mStateB, 4);
}

TEST_F(VyrModelInstances, RemovalByLayoutSerialAndStage)
{
    add(100, 1, 1)->mBlock.mSerialNo = 11;
    add(100, 1, 2)->mBlock.mRestoreFlags = cInstanceManageData::RESTORE_KEEP;
    add(1200, 1, 3)->mBlock.mRestoreFlags = cInstanceManageData::RESTORE_KEEP;
    add(1200, 1, 4);
    add(1200, 1, 5)->mBlock.mSerialNo = 15;
    system.removeInstanceBySerial(15);
    system.removeInstanceBySerial(-1);
    EXPECT_EQ(system.getInstanceCount(), 4u);
    system.removeStageInstances(1200);
    ASSERT_EQ(system.getInstanceCount(), 3u) << "a kept record survives its game stage";
    EXPECT_EQ(system.getInstance(2)->mBlock.mId, 3);
    system.removeStageInstances(100);
    ASSERT_EQ(system.getInstanceCount(), 1u) << "outside game stages nothing is kept";
    system.removeInstance({-1, 1, 3});
    EXPECT_EQ(system.getInstanceCount(), 0u);
}

TEST_F(VyrModelInstances, SaveWritesPersistentRecordsOutsideGameStages)
{
    ImTestModel live;
    live.mSerialNo = 77;
    cInstanceManageData* a = add(100, 1, 1);
    system.attachInstance(a, &live);
    cInstanceManageData* transient = add(100, 1, 2);
    transient->mPersist = 0;
    add(100, 1, 3)->mBlock.mClassId = 0x07000102;
    add(100, 1, 4);

    std::vector<uint8_t> out(kBlockSize * 3, 0xEE);
    setStage(1100);
    EXPECT_EQ(system.saveInstances(out, 3), 0u);
    EXPECT_EQ(out, std::vector<uint8_t>(kBlockSize * 3, 0xEE)) << "inside a game stage nothing is touched";

    setStage(100);
    ASSERT_EQ(system.saveInstances(out, 2), 2u);
    EXPECT_EQ(a->mWritten, 1);
    EXPECT_TRUE(a->mBlock.mRestoreFlags & cInstanceManageData::RESTORE_STATE);
    const Block first = Block::read(std::span<const uint8_t>(out).first<kBlockSize>());
    EXPECT_EQ(first.mSerialNo, 77);
    EXPECT_EQ(first.mClassId, ImTestModel::DTI().getID());
    EXPECT_EQ(first.mState[0], 0x5A);
    const Block second = Block::read(std::span<const uint8_t>(out).subspan(kBlockSize).first<kBlockSize>());
    EXPECT_EQ(second.mId, 3);
    EXPECT_EQ(out[2 * kBlockSize], 0xEE) << "a slot beyond the count keeps its old bytes";

    // Loading the saved bytes back skips the classless blocks and keeps
    // every byte of the others.
    system.mCapacity = 3;
    EXPECT_EQ(system.loadInstances(std::span<const uint8_t>(out).first(2 * kBlockSize)), 2u);
    std::vector<uint8_t> again(kBlockSize * 2);
    ASSERT_EQ(system.saveInstances(again, 2), 2u);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), out.begin()));
    EXPECT_EQ(system.getInstance(0)->mWritten, 1);
    EXPECT_EQ(system.getInstance(0)->mpOwner, &system);
}

TEST_F(VyrModelInstances, LoadSkipsEmptyClassesAndKeepsToCapacity)
{
    std::vector<uint8_t> in(kBlockSize * 5);
    const uint32_t classes[] = {0, 0x06001852, 0xFFFFFFFF, 0x03001F10, 0x07000001};
    for (uint32_t i = 0; i < 5; ++i) {
        Block block;
        block.mClassId = classes[i];
        block.mId = int16_t(i);
        block.write(std::span<uint8_t>(in).subspan(i * kBlockSize).first<kBlockSize>());
    }
    add(100, 9, 9);
    system.mCapacity = 4;
    EXPECT_EQ(system.loadInstances(in), 2u);
    ASSERT_EQ(system.getInstanceCount(), 2u);
    EXPECT_EQ(system.getInstance(0)->mBlock.mId, 1);
    EXPECT_EQ(system.getInstance(1)->mBlock.mId, 3);
    system.mCapacity = 100;
    EXPECT_EQ(system.loadInstances(std::span<const uint8_t>(in).first(kBlockSize * 2 + 5)), 1u)
        << "a cut block is not read";
}

TEST_F(VyrModelInstances, InstancePassReadsRecordsBackOnce)
{
    ImTestModel model;
    cInstanceManageData* record = add(100, 1, 1);
    system.attachInstance(record, &model);
    record->mBlock.mState[0] = 0x33;
    system.instancePass();
    EXPECT_EQ(model.mRead, 0) << "not written yet";
    record->mWritten = 1;
    record->mBlock.mRestoreFlags = cInstanceManageData::RESTORE_STATE;
    model.setState(cUnit::STATE_INIT);
    system.instancePass();
    EXPECT_EQ(model.mRead, 0) << "only once the model is active";
    model.setState(cUnit::STATE_ACTIVE);
    system.instancePass();
    EXPECT_EQ(model.mRead, 0x33);
    EXPECT_EQ(record->mApplied, 1);
    record->mBlock.mState[0] = 0x44;
    system.instancePass();
    EXPECT_EQ(model.mRead, 0x33);
}

} // namespace

namespace {

TEST(VyrModelInstanceClass, Class1280)
{
    const struct {
        uint32_t id;
        bool is1280;
    } cases[] = {
        {0x06001280, true}, {0x06AB1280, true}, {0x06002280, false}, {0x06001281, false}, {0x07001280, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sVyrModel::isClass1280(c.id), c.is1280) << std::hex << c.id;
}

// Whether a record's data is loaded: a set model's placement archives, an
// enemy only in the local player's stage, anything else its own stage block.
TEST_F(VyrModelInstances, InstanceLoadedByKind)
{
    cInstanceManageData* setModel = add(100, 0, 3);
    setModel->mBlock.mClassId = 0x06001852;
    cInstanceManageData* enemy = add(100, 0, 4);
    enemy->mBlock.mClassId = 0x03001F10;
    cInstanceManageData* other = add(-1, 0, 5);
    other->mBlock.mClassId = 0x07000010;
    other->mBlock.mLoadStage = 300;
    other->mBlock.mLoadBlock = 2;
    EXPECT_FALSE(system.isInstanceLoaded(*other)) << "no background loader";

    sBGLoad loader;
    EXPECT_FALSE(system.isInstanceLoaded(*setModel)) << "no placement record";
    auto* layout = new rVyrLayout;
    layout->setPath("lot000");
    auto placement = std::make_unique<cSetInfoCoord>();
    placement->mSubResources[1][0] = {2, 400, 6, true};
    placement->mSubResources[0][1] = {2, 500, 1, false};
    layout->addSetInfo(3, std::move(placement));
    system.registerLayout(layout, 100);
    layout->release();
    EXPECT_FALSE(system.isInstanceLoaded(*setModel));
    loader.addArchive(2, {500, 1, 0, false, false, false});
    EXPECT_FALSE(system.isInstanceLoaded(*setModel)) << "only sub-resources in use count";
    loader.addArchive(2, {400, 6, 0, false, false, false});
    EXPECT_TRUE(system.isInstanceLoaded(*setModel));

    loader.addArchive(2, {100, sBGLoad::kAny, 0, true, true, false});
    EXPECT_TRUE(system.isInstanceLoaded(*enemy));
    sPlayer players;
    uPlayer player;
    player.mStageNo = 200;
    players.setPlayer(0, &player);
    EXPECT_FALSE(system.isInstanceLoaded(*enemy)) << "the local player is elsewhere";
    player.mStageNo = 100;
    EXPECT_TRUE(system.isInstanceLoaded(*enemy));

    EXPECT_FALSE(system.isInstanceLoaded(*other));
    loader.addArchive(2, {300, 2, 0, true, true, false});
    EXPECT_TRUE(system.isInstanceLoaded(*other)) << "the load stage stands in for any stage";
    players.setPlayer(0, nullptr);
}

} // namespace
