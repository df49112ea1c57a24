#pragma once
#include <cstdint>

#include "game/excel_tool_table/tool_table_base.h"

// Index of the first data line whose column 0 holds the signed key; -1 when
// none does or there is no table.
int32_t findTableRowByKey(const rExcelToolTable* table, int32_t key);

// The player-skill table of the game data tables: one row per skill key.
class cPlayerSkillTable : public cToolTableBase {
public:
    // A skill's row: the key (column 0), two values (columns 1 and 2) and
    // four parameters (columns 3-6). A cell of another type reads 0.
    struct Skill {
        uint32_t mKey = 0;
        float mValue1 = 0.0f;
        float mValue2 = 0.0f;
        uint32_t mParam[4] = {};
    };

    // Fills out from the first row of the key; false (out untouched) when
    // no table is loaded, out is null or no row has the key.
    bool getSkill(int32_t key, Skill* out) const;
};
