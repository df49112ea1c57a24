#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/framework/area_system.h"
#include "engine/framework/unit_system.h"
#include "game/game_systems/vyr_main.h"

namespace {

class PassUnit : public cUnit {
public:
    explicit PassUnit(std::vector<std::string>* log) : mpLog(log) {}
    void move() override { mpLog->push_back("move"); }
    void postMove() override { mpLog->push_back("post"); }
    void lateUpdate() override { mpLog->push_back("late"); }
    std::vector<std::string>* mpLog;
};

// The game's main system with its unit system: true when it is built with
// the game's values, the area system exists and one frame runs the three
// passes.
bool unitSystemRunsInTheGamesFrame()
{
    auto* game = new sVyrMain;
    sUnit* units = game->getUnitSystem();
    if (!units || sUnit::mpInstance != units || units->getLineCount() != 49 || units->getGroupCount() != 64 ||
        units->mDrawCommandCacheEnable || !game->getAreaSystem() || sArea::mpInstance != game->getAreaSystem())
        return false;
    std::vector<std::string> log;
    units->getLine(48).setParallel(false);
    units->addBottom(48, new PassUnit(&log), 0);
    game->move();
    delete game;
    return log == std::vector<std::string>{"move", "post", "late"} && !sUnit::mpInstance && !sArea::mpInstance;
}

// In a fresh process: the heap set-up test of this binary ends by taking
// every category heap down.
TEST(VyrMain, BuildsTheGamesUnitSystemAndRunsItsThreePassesEachFrame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(unitSystemRunsInTheGamesFrame() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
