#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "game/excel_tool_table/excel_tool_table.h"
#include "game/excel_tool_table/tool_table_base.h"
#include "tests/fixtures/lvt_writer.h"

namespace {

using namespace lvt_writer;

bool load(rExcelToolTable& table, std::vector<uint8_t> bytes)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    return table.load(&stream);
}

// Two data lines of three cells: every cell type, and a type the format does
// not know between numbers (it must not eat the next cell's bytes).
std::vector<Line> grid()
{
    return {
        {text("key"), text("name"), text("rate")},
        {s32(-5), text("pistol"), f32(1.5f)},
        {u32(4294967295u), bare(7), s32(42)},
    };
}

} // namespace

TEST(ExcelToolTable, LoadsEveryCellTypeOfBothVersions)
{
    for (uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        rExcelToolTable table;
        ASSERT_TRUE(load(table, file(grid(), 77, version)));
        EXPECT_EQ(table.getUserData01(), version == 1 ? 0 : 77) << "a version-1 file has no user word";
        EXPECT_EQ(table.getLineNum(), 2u);
        ASSERT_EQ(table.getTitle().getDataNum(), 3u);
        EXPECT_STREQ(table.getTitle().getData(2)->getText(), "rate");

        int32_t s = 0;
        EXPECT_TRUE(table.getCell(0, 0)->getS32(&s));
        EXPECT_EQ(s, -5);
        EXPECT_STREQ(table.getCell(0, 1)->getText(), "pistol");
        float f = 0.0f;
        EXPECT_TRUE(table.getCell(0, 2)->getF32(&f));
        EXPECT_EQ(f, 1.5f);
        uint32_t u = 0;
        EXPECT_TRUE(table.getCell(1, 0)->getU32(&u));
        EXPECT_EQ(u, 4294967295u);
        EXPECT_EQ(table.getCell(1, 1)->getType(), uint32_t(TableData::TYPE_EMPTY));
        EXPECT_TRUE(table.getCell(1, 2)->getS32(&s));
        EXPECT_EQ(s, 42) << "the unknown type byte carried no payload";
    }
}

TEST(ExcelToolTable, CellsOutsideTheGridAreNone)
{
    rExcelToolTable table;
    ASSERT_TRUE(load(table, file(grid())));
    EXPECT_EQ(table.getCell(2, 0), nullptr);
    EXPECT_EQ(table.getCell(0, 3), nullptr);
    EXPECT_EQ(table.getCell(uint32_t(-1), 0), nullptr);
    float last = 0.0f;
    ASSERT_NE(table.getCell(0, 2), nullptr);
    EXPECT_TRUE(table.getCell(0, 2)->getF32(&last));
    EXPECT_EQ(last, 1.5f) << "the last cell of the first data line";
}

// The typed reads answer only for their types; the float read converts any
// number, an unsigned one staying positive.
TEST(ExcelToolTable, TypedReadsByCellType)
{
    struct Case {
        Cell cell;
        bool s32, u32, f32;
        float asFloat;
    };
    const Case cases[] = {
        {s32(-3), true, false, true, -3.0f},     {u32(4294967295u), false, true, true, 4294967296.0f},
        {f32(0.25f), false, false, true, 0.25f}, {text("12"), false, false, false, 9.0f},
        {bare(0), false, false, false, 9.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.cell.type));
        rExcelToolTable table;
        ASSERT_TRUE(load(table, file({{bare()}, {c.cell}})));
        const TableData* cell = table.getCell(0, 0);
        int32_t s = 9;
        uint32_t u = 9;
        float f = 9.0f;
        EXPECT_EQ(cell->getS32(&s), c.s32);
        EXPECT_EQ(cell->getU32(&u), c.u32);
        EXPECT_EQ(cell->getF32(&f), c.f32);
        EXPECT_EQ(f, c.asFloat) << "a refused read leaves its output";
        if (!c.s32) {
            EXPECT_EQ(s, 9);
        }
    }
}

TEST(ExcelToolTable, LongTextIsCutAndTheNextCellStillReads)
{
    const std::string longText(1500, 'x');
    rExcelToolTable table;
    ASSERT_TRUE(load(table, file({{bare(), bare()}, {text(longText), s32(8)}})));
    EXPECT_EQ(std::string(table.getCell(0, 0)->getText()), longText.substr(0, 1023));
    int32_t s = 0;
    EXPECT_TRUE(table.getCell(0, 1)->getS32(&s));
    EXPECT_EQ(s, 8);
}

TEST(ExcelToolTable, CellsPastTheEndOfTheDataAreEmpty)
{
    std::vector<uint8_t> bytes = file({{bare(), bare()}, {s32(1), s32(2)}});
    bytes.resize(bytes.size() - 5); // the last cell's type byte and value
    rExcelToolTable table;
    ASSERT_TRUE(load(table, bytes));
    int32_t s = 0;
    EXPECT_TRUE(table.getCell(0, 0)->getS32(&s));
    EXPECT_EQ(table.getCell(0, 1)->getType(), uint32_t(TableData::TYPE_EMPTY));
}

// A refused file leaves the table it was loaded into as it was.
TEST(ExcelToolTable, RefusesOtherFilesAndKeepsItsGrid)
{
    struct Patch {
        size_t at;
        uint32_t value;
    };
    struct Case {
        const char* what;
        std::vector<Patch> patches;
    };
    const Case cases[] = {
        {"magic", {{0, 0x3274766C}}},
        {"version 0", {{kVersionAt, 0}}},
        {"version 3", {{kVersionAt, 3}}},
        {"more lines than bytes", {{kLineNumAt, 0x40000000}}},
        {"more cells than bytes", {{kCellNumAt, 0xFFFFFFFF}}},
        {"more lines without cells than bytes", {{kCellNumAt, 0}, {kLineNumAt, 0x6C080000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rExcelToolTable table;
        ASSERT_TRUE(load(table, file(grid(), 5)));
        std::vector<uint8_t> bytes = file({{bare()}, {s32(1)}}, 9);
        for (const Patch& patch : c.patches)
            kx::test::patch32(bytes, patch.at, patch.value);
        EXPECT_FALSE(load(table, bytes));
        EXPECT_EQ(table.getUserData01(), 5);
        EXPECT_EQ(table.getLineNum(), 2u);
        EXPECT_STREQ(table.getCell(0, 1)->getText(), "pistol");
    }
    rExcelToolTable table;
    EXPECT_FALSE(table.load(nullptr));
}

TEST(TableData, TypeChangesDropTheTextAndRefuseUnknownTypes)
{
    TableData cell;
    cell.setText("abc");
    cell.setType(TableData::TYPE_S32);
    EXPECT_STREQ(cell.getText(), "");
    cell.setType(TableData::TYPE_TEXT);
    EXPECT_STREQ(cell.getText(), "") << "the text went with the old type";
    cell.setType(5);
    EXPECT_EQ(cell.getType(), uint32_t(TableData::TYPE_EMPTY));
}

// The holder keeps its table alive and gives its reference back when it goes
// or takes another (no resource system: the last release deletes).
TEST(ToolTableBase, HoldsOneReferenceOfItsTable)
{
    auto* table = new rExcelToolTable;
    ASSERT_TRUE(load(*table, file(grid())));
    {
        cToolTableBase holder;
        EXPECT_EQ(holder.getCell(0, 0), nullptr);
        holder.setTable(table);
        EXPECT_EQ(table->getRefCount(), 2);
        holder.setTable(table);
        EXPECT_EQ(table->getRefCount(), 2) << "setting the same table again";
        EXPECT_EQ(holder.getCell(0, 1), table->getCell(0, 1));
    }
    EXPECT_EQ(table->getRefCount(), 1);
    table->release();
}
