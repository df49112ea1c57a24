#pragma once
#include "game/excel_tool_table/tool_table_base.h"

// The weapon-parts table of the game data tables; its rows are read by the
// weapon code through the tool-table cells.
class cWeaponPartsTable : public cToolTableBase {};
