#include "game/game_systems/player_skill_table.h"

namespace {

constexpr uint32_t kKeyColumn = 0;
constexpr uint32_t kValue1Column = 1;
constexpr uint32_t kValue2Column = 2;
constexpr uint32_t kFirstParamColumn = 3;

} // namespace

int32_t findTableRowByKey(const rExcelToolTable* table, int32_t key)
{
    if (!table)
        return -1;
    for (uint32_t line = 0; line < table->getLineNum(); ++line) {
        int32_t value = 0;
        const TableData* cell = table->getCell(line, kKeyColumn);
        if (cell && cell->getS32(&value) && value == key)
            return int32_t(line);
    }
    return -1;
}

bool cPlayerSkillTable::getSkill(int32_t key, Skill* out) const
{
    const int32_t row = findTableRowByKey(getTable(), key);
    if (row < 0 || !out)
        return false;
    const uint32_t line = uint32_t(row);
    Skill skill;
    // Column 0 holds the key as a signed number: its bits are the key word.
    skill.mKey = uint32_t(key);
    if (const TableData* cell = getCell(line, kValue1Column))
        cell->getF32(&skill.mValue1);
    if (const TableData* cell = getCell(line, kValue2Column))
        cell->getF32(&skill.mValue2);
    for (uint32_t i = 0; i < 4; ++i) {
        if (const TableData* cell = getCell(line, kFirstParamColumn + i))
            cell->getU32(&skill.mParam[i]);
    }
    *out = skill;
    return true;
}
