#include "game/excel_tool_table/table_data.h"

KX_DTI_DEFINE(TableData, KxObject, 0, 0)

void TableData::setType(uint32_t type)
{
    if (type > TYPE_TEXT)
        type = TYPE_EMPTY;
    if (type != TYPE_TEXT)
        mText.release();
    mType = type;
}

void TableData::setS32(int32_t value)
{
    setType(TYPE_S32);
    mValue.s = value;
}

void TableData::setU32(uint32_t value)
{
    setType(TYPE_U32);
    mValue.u = value;
}

void TableData::setF32(float value)
{
    setType(TYPE_F32);
    mValue.f = value;
}

void TableData::setText(const char* text)
{
    setType(TYPE_TEXT);
    mText = text;
}

const char* TableData::getText() const
{
    return mType == TYPE_TEXT ? mText.getText() : "";
}

bool TableData::getS32(int32_t* out) const
{
    if (mType != TYPE_S32 || !out)
        return false;
    *out = mValue.s;
    return true;
}

bool TableData::getU32(uint32_t* out) const
{
    if (mType != TYPE_U32 || !out)
        return false;
    *out = mValue.u;
    return true;
}

bool TableData::getF32(float* out) const
{
    if (!out)
        return false;
    switch (mType) {
        case TYPE_S32:
            *out = float(mValue.s);
            return true;
        case TYPE_U32:
            *out = float(mValue.u);
            return true;
        case TYPE_F32:
            *out = mValue.f;
            return true;
        default:
            return false;
    }
}

void LineData::resize(uint32_t num)
{
    mpData = num ? std::make_unique<TableData[]>(num) : nullptr;
    mNum = num;
}
