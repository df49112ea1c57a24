#include "game/game_systems/vyr_unit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/chara/pl/player_system.h"

namespace {

std::vector<std::string> gLog;

class LoggingUnit : public cUnit {
public:
    void init() override { gLog.push_back("init"); }
    void move() override { gLog.push_back("move"); }
    void postMove() override { gLog.push_back("post"); }
};

class HookedPlayers : public sPlayer {
public:
    void beforeLine6() override { gLog.push_back("hook6"); }
    void beforeLine13() override { gLog.push_back("hook13"); }
};

class VyrUnitTest : public ::testing::Test {
protected:
    void SetUp() override { gLog.clear(); }
    sVyrUnit units{49};
};

TEST_F(VyrUnitTest, PlayerHooksRunBeforeLinesSixAndThirteen)
{
    HookedPlayers players;
    for (uint32_t line : {5u, 6u, 7u, 13u, 14u}) {
        auto* unit = new LoggingUnit;
        units.addBottom(line, unit, 0);
        unit->setState(cUnit::STATE_ACTIVE);
    }
    units.move();
    EXPECT_EQ(gLog, (std::vector<std::string>{"move", "hook6", "move", "move", "hook13", "move", "move"}));
}

// The unit runs both passes at once even with its moves held, then leaves
// the line, which keeps the flags it had.
TEST_F(VyrUnitTest, MoveUnitNowRunsBothPassesAndRestoresEverything)
{
    const struct {
        bool parallel, paused, moving;
    } cases[] = {{false, true, true}, {true, true, false}, {true, false, true}, {false, false, false}};
    for (const auto& c : cases) {
        gLog.clear();
        sUnit::MoveLine& line = units.getLine(sVyrUnit::kNowLine);
        line.setParallel(c.parallel);
        line.setPause(c.paused);
        LoggingUnit unit;
        unit.setMove(c.moving);
        ASSERT_TRUE(units.moveUnitNow(&unit));
        EXPECT_EQ(gLog, (std::vector<std::string>{"init", "move", "post"}));
        gLog.clear();
        ASSERT_TRUE(units.moveUnitNow(&unit));
        EXPECT_EQ(gLog, (std::vector<std::string>{"move", "post"}));
        EXPECT_EQ(unit.getMoveLine(), cUnit::kNoLine);
        EXPECT_EQ(unit.hasFlag(cUnit::FLAG_MOVE), c.moving);
        EXPECT_EQ(line.getParallel(), c.parallel);
        EXPECT_EQ(line.getPause(), c.paused);
        EXPECT_EQ(units.getUnitNum(sVyrUnit::kNowLine), 0u);
    }
}

TEST_F(VyrUnitTest, MoveUnitNowRefusesUnitsOnALineOrDead)
{
    auto* placed = new LoggingUnit;
    units.addBottom(3, placed, 0);
    EXPECT_FALSE(units.moveUnitNow(placed));
    EXPECT_EQ(placed->getMoveLine(), 3u);
    LoggingUnit dying;
    dying.setState(cUnit::STATE_DYING);
    EXPECT_FALSE(units.moveUnitNow(&dying));
    EXPECT_FALSE(units.moveUnitNow(nullptr));
    EXPECT_TRUE(gLog.empty());
}

} // namespace
