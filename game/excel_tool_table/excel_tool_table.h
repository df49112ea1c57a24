#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/object/dti.h"
#include "engine/framework/resource.h"
#include "game/excel_tool_table/table_data.h"

// A grid of typed cells exported from a spreadsheet ("lvt"): one title line
// and data lines of the same cell count. Game table classes read it through
// cToolTableBase.
class rExcelToolTable : public cResource {
    KX_DTI_DECLARE(rExcelToolTable)

public:
    static constexpr uint32_t kMagic = 0x3174766C; // "lvt1"
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kBufferSize = 4096;
    // A text cell keeps at most this many bytes with its zero.
    static constexpr uint32_t kTextBufferSize = 1024;

    rExcelToolTable() = default;
    ~rExcelToolTable() override = default;

    const char* getExtension() override { return "lvt"; }
    // False for another magic or version, or for a grid of more cells than
    // the file has bytes.
    bool load(KxStream* stream) override;
    void unload() override;

    // The cell of data line `line` (the title line not counted); none
    // outside the grid.
    TableData* getCell(uint32_t line, uint32_t column) const;
    uint32_t getLineNum() const { return mLineNum; }
    const LineData& getTitle() const { return mTitle; }
    int32_t getUserData01() const { return mUserData01; }

private:
    int32_t mUserData01 = 0;
    LineData mTitle;
    std::unique_ptr<LineData[]> mpLines;
    uint32_t mLineNum = 0;
};
