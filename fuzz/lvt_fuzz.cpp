// Loads arbitrary bytes as a tool table ("lvt") and reads every cell of a
// kept grid with each typed read, as the game's table classes do; the cells
// just past the grid must be none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "game/excel_tool_table/excel_tool_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    rExcelToolTable table;
    if (!table.load(&stream))
        return 0;
    const uint32_t cellNum = table.getTitle().getDataNum();
    if (table.getCell(table.getLineNum(), 0) || table.getCell(0, cellNum))
        std::abort();
    uint32_t sink = 0;
    for (uint32_t line = 0; line < table.getLineNum(); ++line) {
        for (uint32_t column = 0; column < cellNum; ++column) {
            const TableData* cell = table.getCell(line, column);
            if (!cell)
                std::abort();
            int32_t s = 0;
            uint32_t u = 0;
            float f = 0.0f;
            sink += uint32_t(cell->getS32(&s)) + uint32_t(cell->getU32(&u)) + uint32_t(cell->getF32(&f));
            sink += cell->getText()[0];
        }
    }
    volatile uint32_t keep = sink;
    (void)keep;
    return 0;
}
