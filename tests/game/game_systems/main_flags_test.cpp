#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>

#include "engine/framework/system.h"
#include "game/game_systems/main_flags.h"
#include "game/info/game_info.h"

namespace {

class MainFlags : public testing::Test {
protected:
    void SetUp() override
    {
        mFlags.setGameInfo(mpInfo);
        mpInfo->mTempData.mBase.mStageNo = 1008;
    }

    // A word of the campaign record, found without claiming.
    uint32_t word(uint32_t n) const
    {
        const uint32_t* w = mpInfo->getScenarioFlagWord(n, false);
        return w ? *w : 0xDEADBEEF;
    }

    cSystem mLock;
    // Alone in a block of the global heap (not the category heaps): the
    // sanitizer sees any write past either end.
    struct Alone {
        cGameInfo info;
    };
    std::unique_ptr<Alone> mpAlone = std::make_unique<Alone>();
    cGameInfo* mpInfo = &mpAlone->info;
    cMainFlags mFlags{mLock};
};

// Each flag number lands on one bit of one word, most significant bit
// first, and is the same flag as its long form stage * 1000 + index.
TEST_F(MainFlags, ScenarioFlagNumbersSelectTheirWordAndBit)
{
    const struct {
        uint32_t n;
        uint32_t alias;      // the same flag by another number
        uint32_t wordOf;     // a flag whose word comes first in its block
        uint32_t wordOffset; // words past that one
        uint32_t mask;
    } cases[] = {
        {0, 1008000, 0, 0, 0x80000000u},
        {31, 1008031, 0, 0, 0x00000001u},
        {32, 1008032, 0, 1, 0x80000000u},
        {511, 1008511, 0, 15, 0x00000001u},
        {99000, 99000, 99000, 0, 0x80000000u},
        {99999, 99999, 99000, 31, 0x01000000u},
        {2005040, 2005040, 2005000, 1, 0x00800000u},
    };
    for (const auto& c : cases) {
        mFlags.setScenarioFlag(c.n);
        EXPECT_TRUE(mFlags.isScenarioFlag(c.n)) << c.n;
        EXPECT_TRUE(mFlags.isScenarioFlag(c.alias)) << c.n;
        EXPECT_EQ(mpInfo->getScenarioFlagWord(c.n, false), mpInfo->getScenarioFlagWord(c.wordOf, false) + c.wordOffset)
            << c.n;
        EXPECT_EQ(word(c.n), c.mask) << c.n;
        mFlags.clearScenarioFlag(c.alias);
        EXPECT_FALSE(mFlags.isScenarioFlag(c.n)) << c.n;
        EXPECT_EQ(word(c.n), 0u) << c.n;
    }
}

// Small numbers follow the current stage; the other stage's flags stay
// where they were, reachable by their long form.
TEST_F(MainFlags, SwitchingTheStageSwitchesTheGroupOfSmallNumbers)
{
    mFlags.setScenarioFlag(5);
    mpInfo->mTempData.mBase.mStageNo = 1009;
    EXPECT_FALSE(mFlags.isScenarioFlag(5));
    EXPECT_TRUE(mFlags.isScenarioFlag(1008005));
    mFlags.setScenarioFlag(6);
    EXPECT_TRUE(mFlags.isScenarioFlag(1009006));
    EXPECT_FALSE(mFlags.isScenarioFlag(1008006));
}

// Numbers no record can hold, a 21st group and the empty mark as a stage:
// tests answer false and changes touch nothing.
TEST_F(MainFlags, ScenarioFlagsWithoutRoomAreRefused)
{
    // Index 512-999 of a stage group, and flag 600 (group 0, index 600).
    for (uint32_t n : {512u, 600u, 999u, 1008512u, 1008999u}) {
        mFlags.setScenarioFlag(n);
        EXPECT_FALSE(mFlags.isScenarioFlag(n)) << n;
    }
    // Tests claim nothing: fifty unknown groups leave every record free.
    for (uint32_t g = 200; g < 250; ++g)
        EXPECT_FALSE(mFlags.isScenarioFlag(g * 1000));
    for (uint32_t g = 1; g <= 20; ++g) {
        mFlags.setScenarioFlag(g * 1000 + 7);
        EXPECT_TRUE(mFlags.isScenarioFlag(g * 1000 + 7)) << g;
    }
    mFlags.setScenarioFlag(21007);
    EXPECT_FALSE(mFlags.isScenarioFlag(21007));
    // The global block needs no record.
    mFlags.setScenarioFlag(99007);
    EXPECT_TRUE(mFlags.isScenarioFlag(99007));

    mpInfo->mTempData.mBase.mStageNo = -1;
    mFlags.setScenarioFlag(3);
    EXPECT_FALSE(mFlags.isScenarioFlag(3));
}

TEST_F(MainFlags, EveryScenarioChangeMarksTheFlagsChangedUntilCleared)
{
    EXPECT_FALSE(mFlags.isScenarioFlagChanged());
    mFlags.setScenarioFlag(3);
    EXPECT_TRUE(mFlags.isScenarioFlagChanged());
    mFlags.clearScenarioFlagChanged();
    mFlags.clearScenarioFlag(3);
    EXPECT_TRUE(mFlags.isScenarioFlagChanged());
    mFlags.clearScenarioFlagChanged();
    mFlags.setEnemyFlag(5, 0, 0);
    EXPECT_FALSE(mFlags.isScenarioFlagChanged());
}

// The object stores: numbers past a record fold onto word 0, each family
// keeps its own records, key 0 (the empty mark) and a 21st key are refused.
TEST_F(MainFlags, ObjectFlagStoresFoldLargeNumbersAndRefuseWithoutRoom)
{
    const struct {
        const char* family;
        void (cMainFlags::*set)(int32_t, uint32_t);
        bool (cMainFlags::*is)(int32_t, uint32_t) const;
        uint32_t n, alias;
    } cases[] = {
        {"item", &cMainFlags::setItemFlag, &cMainFlags::isItemFlag, 128, 0},
        {"item", &cMainFlags::setItemFlag, &cMainFlags::isItemFlag, 159, 31},
        {"item", &cMainFlags::setItemFlag, &cMainFlags::isItemFlag, 127, 127},
        {"set model", &cMainFlags::setSetModelFlag, &cMainFlags::isSetModelFlag, 257, 1},
        {"set model", &cMainFlags::setSetModelFlag, &cMainFlags::isSetModelFlag, 255, 255},
    };
    for (const auto& c : cases) {
        (mFlags.*c.set)(40, c.n);
        EXPECT_TRUE((mFlags.*c.is)(40, c.alias)) << c.family << " " << c.n;
        EXPECT_FALSE((mFlags.*c.is)(41, c.alias)) << c.family << " " << c.n;
    }
    EXPECT_FALSE(mFlags.isSetModelFlag(40, 128)) << "families are apart";
    mFlags.clearItemFlag(40, 0);
    EXPECT_FALSE(mFlags.isItemFlag(40, 128));

    mFlags.setEnemyFlag(40, 255, 3);
    EXPECT_TRUE(mFlags.isEnemyFlag(40, 0, 3));
    mFlags.setEnemyFlag(40, 254, 32);
    EXPECT_TRUE(mFlags.isEnemyFlag(40, 254, 0));
    EXPECT_EQ(*mpInfo->getEnemyFlagWord(40, 254, false), 0x80000000u);
    mFlags.clearEnemyFlag(40, 254, 0);
    EXPECT_FALSE(mFlags.isEnemyFlag(40, 254, 32));

    mFlags.setItemFlag(0, 1);
    EXPECT_FALSE(mFlags.isItemFlag(0, 1));
    for (int32_t key = 1; key <= 20; ++key)
        mFlags.setSetModelFlag(key, 2);
    // Key 40 already holds a record of its own.
    EXPECT_TRUE(mFlags.isSetModelFlag(40, 255));
    mFlags.setSetModelFlag(21, 2);
    EXPECT_FALSE(mFlags.isSetModelFlag(21, 2));
}

TEST_F(MainFlags, CountersWrapAtEightBitsAndFoldLargeIndexes)
{
    mFlags.setCounter(3, 0x1FF);
    EXPECT_EQ(mFlags.getCounter(3), 0xFF);
    mFlags.incCounter(3);
    EXPECT_EQ(mFlags.getCounter(3), 0);
    mFlags.decCounter(3);
    EXPECT_EQ(mFlags.getCounter(3), 0xFF);
    mFlags.incCounter(16);
    mFlags.incCounter(1000);
    EXPECT_EQ(mFlags.getCounter(0), 2);
    EXPECT_EQ(mFlags.getCounter(15), 0);
}

TEST_F(MainFlags, MainWordsCountBitsFromTheTopAndMixTheStopLevels)
{
    mFlags.setRequestBit(31);
    mFlags.setSystemBit(28);
    mFlags.setSystemBit(26 + 32);
    EXPECT_EQ(mFlags.getStatusFlag(), 1u);
    EXPECT_EQ(mFlags.getSystemFlag(), 0x28u);
    mFlags.clearSystemBit(28);
    mFlags.clearRequestBit(63);
    EXPECT_EQ(mFlags.getSystemFlag(), 0x20u);
    EXPECT_EQ(mFlags.getStatusFlag(), 0u);

    mFlags.setStopBit(0, cMainFlags::STP_L_SYS);
    mFlags.orStopMask(0x30, cMainFlags::STP_L_MES);
    mFlags.setStopBit(31, cMainFlags::STP_L_EVENT);
    mFlags.setStopBit(1, 4);
    mFlags.orStopMask(0xFF, 7);
    EXPECT_EQ(mFlags.getStopFlag(cMainFlags::STP_L_MIX), 0u) << "mixed once a frame";
    mFlags.updateStopMix();
    EXPECT_EQ(mFlags.getStopFlag(cMainFlags::STP_L_MIX), 0x80000031u);
    mFlags.clearStopBit(0, cMainFlags::STP_L_SYS);
    mFlags.updateStopMix();
    EXPECT_EQ(mFlags.getStopFlag(cMainFlags::STP_L_MIX), 0x31u);
    EXPECT_EQ(mFlags.getStopFlag(4), 0u);
    mFlags.clearStopFlags();
    for (uint32_t level = 0; level < cMainFlags::STP_L_NUM; ++level)
        EXPECT_EQ(mFlags.getStopFlag(level), 0u) << level;
}

TEST_F(MainFlags, WithoutACampaignRecordTestsAreFalseAndChangesDoNothing)
{
    mFlags.setGameInfo(nullptr);
    mFlags.setScenarioFlag(1);
    mFlags.setEnemyFlag(1, 1, 1);
    mFlags.setItemFlag(1, 1);
    mFlags.setSetModelFlag(1, 1);
    mFlags.incCounter(1);
    EXPECT_FALSE(mFlags.isScenarioFlag(1));
    EXPECT_FALSE(mFlags.isEnemyFlag(1, 1, 1));
    EXPECT_FALSE(mFlags.isItemFlag(1, 1));
    EXPECT_FALSE(mFlags.isSetModelFlag(1, 1));
    EXPECT_EQ(mFlags.getCounter(1), 0);
}

// Any numbers at all: every change lands inside the record (the sanitizer
// watches its edges) and a set flag reads back set unless refused.
TEST_F(MainFlags, RandomNumbersNeverWriteOutsideTheStores)
{
    std::mt19937 random(80);
    std::uniform_int_distribution<int32_t> keys(-2, 30);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t n = random();
        const int32_t key = keys(random);
        const uint32_t small = random() % 600;
        switch (random() % 6) {
            case 0:
                mFlags.setScenarioFlag(random() % 2 ? n : n % 100000000);
                break;
            case 1:
                mFlags.setScenarioFlag(small);
                break;
            case 2:
                mFlags.setEnemyFlag(key, small, random() % 64);
                break;
            case 3:
                mFlags.setItemFlag(key, n);
                EXPECT_EQ(mFlags.isItemFlag(key, n), mpInfo->getItemFlagWord(key, n, false) != nullptr);
                break;
            case 4:
                mFlags.setSetModelFlag(key, n);
                break;
            default:
                mFlags.incCounter(n);
                break;
        }
        mpInfo->mTempData.mBase.mStageNo = keys(random) * 100;
    }
}

} // namespace
