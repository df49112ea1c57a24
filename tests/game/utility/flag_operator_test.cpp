#include <gtest/gtest.h>

#include "engine/core/property/property_list.h"
#include "engine/framework/unit.h"
#include "game/utility/flag_operator.h"
#include "tests/game/game_records_fixture.h"

namespace {

class FlagOperator : public testing::Test {
protected:
    void SetUp() override { mWorld.base().mStageNo = 1008; }

    cFlagOperator make(uint32_t type, uint32_t no)
    {
        cFlagOperator op;
        op.setType(type);
        cFlagOperator raw;
        raw.setType(cFlagOperator::TYPE_NONE);
        raw.setNo(no);
        op.copy(raw); // copy takes the number unclamped
        op.setType(type);
        return op;
    }

    GameRecordsFixture mWorld;
};

TEST_F(FlagOperator, FlagNumbersByType)
{
    const struct {
        uint32_t type;
        uint32_t no;
        uint32_t flag;
    } cases[] = {
        {cFlagOperator::TYPE_STAGE, 30, 1008030},      {cFlagOperator::TYPE_STAGE, 1000, 1000},
        {cFlagOperator::TYPE_STAGE, 2005042, 2005042}, {cFlagOperator::TYPE_GLOBAL, 7, 99007},
        {cFlagOperator::TYPE_ORDER, 700, 700},         {cFlagOperator::TYPE_NONE, 12, 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(make(c.type, c.no).getFlagNo(), c.flag) << c.type << " " << c.no;
}

TEST_F(FlagOperator, AnOwnerGivesItsStageUntilItIsGone)
{
    cFlagOperator op = make(cFlagOperator::TYPE_STAGE, 30);
    cUnit* unit = new cUnit;
    unit->setState(cUnit::STATE_ACTIVE);
    op.setOwner(unit, 1100);
    EXPECT_EQ(op.getFlagNo(), 1100030u);
    op.setOwner(nullptr, 1100);
    EXPECT_EQ(op.getFlagNo(), 1008030u) << "no owner: the current stage";
    delete unit;
}

TEST_F(FlagOperator, NumberSetterClampsByType)
{
    const struct {
        uint32_t type;
        uint32_t in;
        uint32_t stored;
    } cases[] = {{cFlagOperator::TYPE_STAGE, 600, 511},
                 {cFlagOperator::TYPE_GLOBAL, 511, 511},
                 {cFlagOperator::TYPE_ORDER, 5000, 1023},
                 {cFlagOperator::TYPE_NONE, 0xFFFFFFFF, 0x7FFFFFFE},
                 {7, 0x80000000u, 0x7FFFFFFE}};
    for (const auto& c : cases) {
        cFlagOperator op;
        KxPropertyList list;
        op.registerProperties(&list);
        list.find("mType")->setU32(c.type);
        list.find("mNo")->setU32(c.in);
        EXPECT_EQ(op.getNo(), c.stored) << c.type;
    }
}

TEST_F(FlagOperator, TestsAndAppliesEachStore)
{
    cFlagOperator stage = make(cFlagOperator::TYPE_STAGE, 30);
    EXPECT_FALSE(stage.isOn());
    stage.apply(true, false, false);
    EXPECT_TRUE(mWorld.mFlags.isScenarioFlag(1008030));
    EXPECT_TRUE(stage.isOn());
    // Off is no operation for scenario flags.
    stage.apply(false, true, true);
    EXPECT_TRUE(stage.isOn());

    cFlagOperator global = make(cFlagOperator::TYPE_GLOBAL, 7);
    global.apply(true, true, false); // shared: offline the session sets it
    EXPECT_TRUE(mWorld.mFlags.isScenarioFlag(99007));

    cFlagOperator order = make(cFlagOperator::TYPE_ORDER, 700);
    order.apply(true, false, false);
    EXPECT_TRUE(cFSMOrder::checkFlag(700));
    EXPECT_TRUE(order.isOn());
    order.apply(false, false, false);
    EXPECT_FALSE(order.isOn());

    cFlagOperator none = make(cFlagOperator::TYPE_NONE, 3);
    none.apply(true, false, true);
    EXPECT_FALSE(none.isOn());
    EXPECT_FALSE(mWorld.mFlags.isScenarioFlag(3));
}

} // namespace
