#pragma once
#include <cstdint>

#include "game/excel_tool_table/excel_tool_table.h"

// Base of the game's table classes: holds one reference to a tool table and
// gives it back when it goes.
class cToolTableBase {
public:
    cToolTableBase() = default;
    virtual ~cToolTableBase();
    cToolTableBase(const cToolTableBase&) = delete;
    cToolTableBase& operator=(const cToolTableBase&) = delete;

    // None until a table is set.
    rExcelToolTable* getTable() const { return mpTable; }
    // Takes a reference of table (none empties the holder) and gives back
    // the one held before.
    void setTable(rExcelToolTable* table);
    // The table's cell; none without a table or outside its grid.
    TableData* getCell(uint32_t line, uint32_t column) const;

private:
    rExcelToolTable* mpTable = nullptr;
};
