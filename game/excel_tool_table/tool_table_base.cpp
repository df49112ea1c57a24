#include "game/excel_tool_table/tool_table_base.h"

cToolTableBase::~cToolTableBase()
{
    setTable(nullptr);
}

void cToolTableBase::setTable(rExcelToolTable* table)
{
    if (table)
        table->addRef();
    if (mpTable)
        mpTable->release();
    mpTable = table;
}

TableData* cToolTableBase::getCell(uint32_t line, uint32_t column) const
{
    return mpTable ? mpTable->getCell(line, column) : nullptr;
}
