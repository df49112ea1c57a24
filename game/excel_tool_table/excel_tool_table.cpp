#include "game/excel_tool_table/excel_tool_table.h"

#include <algorithm>

#include "engine/core/io/stream.h"
#include "engine/core/serial/stream_reader.h"

KX_DTI_DEFINE(rExcelToolTable, cResource, 0, 0)

namespace {

// Version 1 files have no user word.
constexpr uint32_t kFirstVersion = 1;

void readCell(KxStreamReader& reader, TableData& cell)
{
    switch (reader.readU8()) {
        case TableData::TYPE_S32:
            cell.setS32(reader.readS32());
            break;
        case TableData::TYPE_U32:
            cell.setU32(reader.readU32());
            break;
        case TableData::TYPE_F32:
            cell.setF32(reader.readF32());
            break;
        case TableData::TYPE_TEXT: {
            char text[rExcelToolTable::kTextBufferSize];
            reader.readString(text, sizeof(text));
            cell.setText(text);
            break;
        }
        default: // an unknown type carries no payload
            break;
    }
}

void readLine(KxStreamReader& reader, const LineData& line)
{
    for (uint32_t i = 0; i < line.getDataNum(); ++i)
        readCell(reader, *line.getData(i));
}

} // namespace

bool rExcelToolTable::load(KxStream* stream)
{
    if (!stream)
        return false;
    const uint32_t base = stream->tell();
    const uint64_t fileSize = stream->getSize() > base ? stream->getSize() - base : 0;
    KxStreamReader reader(stream, kBufferSize);
    const uint32_t magic = reader.readU32();
    const uint32_t version = reader.readU32();
    if (magic != kMagic || version < kFirstVersion || version > kVersion)
        return false;
    const int32_t userData = version >= 2 ? reader.readS32() : 0;
    const uint32_t cellNum = reader.readU32();
    const uint32_t lineNum = reader.readU32();
    // Every cell a saver writes takes at least its type byte: a header
    // asking for more cells than the file has bytes is not a table, and
    // would have us allocate a grid of its choosing. Lines without cells
    // count one each, so their number is bounded too.
    if ((uint64_t(lineNum) + 1) * std::max(cellNum, 1u) > fileSize)
        return false;
    unload();
    mUserData01 = userData;
    mTitle.resize(cellNum);
    mpLines = lineNum ? std::make_unique<LineData[]>(lineNum) : nullptr;
    mLineNum = lineNum;
    for (uint32_t i = 0; i < lineNum; ++i)
        mpLines[i].resize(cellNum);
    // Cells past the end of the data read as empty ones.
    readLine(reader, mTitle);
    for (uint32_t i = 0; i < lineNum; ++i)
        readLine(reader, mpLines[i]);
    return true;
}

void rExcelToolTable::unload()
{
    mUserData01 = 0;
    mTitle.resize(0);
    mpLines.reset();
    mLineNum = 0;
}

TableData* rExcelToolTable::getCell(uint32_t line, uint32_t column) const
{
    return line < mLineNum ? mpLines[line].getData(column) : nullptr;
}
