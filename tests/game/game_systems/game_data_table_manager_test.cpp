#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_systems/game_data_table_manager.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/fixtures/lvt_writer.h"

namespace {

using namespace lvt_writer;

constexpr const char* kWeaponFile = "soft/chara/wp/WeaponPartsTable/WeaponPartsTable.lvt";
constexpr const char* kSkillFile = "soft/chara/pl/plcommon/PlayerSkillCampaignTable.lvt";

Line skillRow(int32_t key, float value1, float value2, uint32_t first)
{
    return {s32(key), f32(value1), f32(value2), u32(first), u32(first + 1), u32(first + 2), u32(first + 3)};
}

// Skill rows with a repeated key (the first row wins), a key held as an
// unsigned cell (not a key), and a row whose numbers have other types.
std::vector<Line> skillTable()
{
    return {
        {text("key"), text("v1"), text("v2"), text("a"), text("b"), text("c"), text("d")},
        skillRow(100, 1.5f, 2.5f, 10),
        skillRow(100, 9.0f, 9.0f, 90),
        {u32(200), f32(7.0f), f32(7.0f), u32(1), u32(1), u32(1), u32(1)},
        {s32(-3), s32(4), u32(5), text("x"), s32(6), f32(1.0f), bare()},
    };
}

class GameDataTableManager : public ResourceFixture {
protected:
    void writeTables()
    {
        writeResource(kWeaponFile, asString(file({{text("id")}, {s32(1)}}, 11)));
        writeResource(kSkillFile, asString(file(skillTable(), 22)));
    }
};

} // namespace

TEST_F(GameDataTableManager, LoadsBothTablesIntoTheHoldersTheirNamesMatch)
{
    writeTables();
    sGameDataTableManager manager;
    EXPECT_EQ(sGameDataTableManager::mpInstance, &manager);
    manager.loadTables();
    ASSERT_NE(manager.getWeaponPartsTable().getTable(), nullptr);
    ASSERT_NE(manager.getPlayerSkillTable().getTable(), nullptr);
    EXPECT_EQ(manager.getWeaponPartsTable().getTable()->getUserData01(), 11);
    EXPECT_EQ(manager.getPlayerSkillTable().getTable()->getUserData01(), 22);
    EXPECT_EQ(manager.getPlayerSkillTable().getTable()->getRefCount(), 1) << "only the holder keeps a reference";
    EXPECT_EQ(manager.getSkillValue1(100), 1.5f);
    EXPECT_EQ(manager.getSkillValue2(100), 2.5f);
}

TEST_F(GameDataTableManager, SkillRowsByKey)
{
    writeTables();
    sGameDataTableManager manager;
    manager.loadTables();
    const cPlayerSkillTable& skills = manager.getPlayerSkillTable();

    cPlayerSkillTable::Skill skill;
    ASSERT_TRUE(skills.getSkill(100, &skill));
    EXPECT_EQ(skill.mKey, 100u);
    EXPECT_EQ(skill.mValue1, 1.5f) << "the first row of a repeated key";
    EXPECT_EQ(skill.mValue2, 2.5f);
    EXPECT_EQ(std::vector<uint32_t>(skill.mParam, skill.mParam + 4), (std::vector<uint32_t>{10, 11, 12, 13}));

    // Values convert from any number; parameters of another type read 0.
    ASSERT_TRUE(skills.getSkill(-3, &skill));
    EXPECT_EQ(skill.mKey, uint32_t(-3));
    EXPECT_EQ(skill.mValue1, 4.0f);
    EXPECT_EQ(skill.mValue2, 5.0f);
    EXPECT_EQ(std::vector<uint32_t>(skill.mParam, skill.mParam + 4), (std::vector<uint32_t>{0, 0, 0, 0}));

    struct Case {
        int32_t key;
        int32_t row;
    };
    const Case rows[] = {{100, 0}, {-3, 3}, {200, -1}, {0, -1}};
    for (const Case& c : rows) {
        EXPECT_EQ(findTableRowByKey(skills.getTable(), c.key), c.row) << c.key;
    }
    EXPECT_EQ(findTableRowByKey(nullptr, 100), -1);
}

// No row, no table or no output: false, and the output keeps what it held.
TEST_F(GameDataTableManager, MissingSkillLeavesTheOutputUntouched)
{
    writeTables();
    sGameDataTableManager manager;
    cPlayerSkillTable::Skill untouched;
    untouched.mKey = 7;
    untouched.mValue1 = 8.0f;
    untouched.mParam[3] = 9;

    cPlayerSkillTable::Skill skill = untouched;
    EXPECT_FALSE(manager.getPlayerSkillTable().getSkill(100, &skill)) << "not loaded yet";
    manager.loadTables();
    EXPECT_FALSE(manager.getPlayerSkillTable().getSkill(200, &skill)) << "an unsigned key cell is no key";
    EXPECT_FALSE(manager.getPlayerSkillTable().getSkill(100, nullptr));
    EXPECT_EQ(skill.mKey, untouched.mKey);
    EXPECT_EQ(skill.mValue1, untouched.mValue1);
    EXPECT_EQ(skill.mParam[3], untouched.mParam[3]);
    EXPECT_EQ(manager.getSkillValue1(200), 0.0f);
}

// Tables that do not load leave their holders empty, and lookups find
// nothing.
TEST_F(GameDataTableManager, TablesThatDoNotLoadLeaveEmptyHolders)
{
    writeResource(kSkillFile, "not a table");
    sGameDataTableManager manager;
    manager.loadTables();
    EXPECT_EQ(manager.getWeaponPartsTable().getTable(), nullptr);
    EXPECT_EQ(manager.getPlayerSkillTable().getTable(), nullptr);
    EXPECT_EQ(manager.getSkillValue2(100), 0.0f);
}

TEST_F(GameDataTableManager, DestructorGivesTheTablesBackAndClearsTheInstance)
{
    writeTables();
    auto* manager = new sGameDataTableManager;
    manager->loadTables();
    rExcelToolTable* skills = manager->getPlayerSkillTable().getTable();
    ASSERT_NE(skills, nullptr);
    skills->addRef();
    delete manager;
    EXPECT_EQ(sGameDataTableManager::mpInstance, nullptr);
    EXPECT_EQ(skills->getRefCount(), 1) << "only the test's own reference is left";
    skills->release();
}
