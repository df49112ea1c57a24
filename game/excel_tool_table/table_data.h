#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/base/string.h"
#include "engine/core/object/dti.h"
#include "engine/core/object/object.h"

// One cell of a tool table: empty, a signed or unsigned 32-bit number, a
// float or a shared text.
class TableData : public KxObject {
    KX_DTI_DECLARE(TableData)

public:
    enum Type : uint32_t {
        TYPE_EMPTY = 0,
        TYPE_S32 = 1,
        TYPE_U32 = 2,
        TYPE_F32 = 3,
        TYPE_TEXT = 4,
    };

    uint32_t getType() const { return mType; }
    // A type outside 1-4 makes the cell empty; leaving the text type drops
    // the text. The value word is kept.
    void setType(uint32_t type);
    void setS32(int32_t value);
    void setU32(uint32_t value);
    void setF32(float value);
    void setText(const char* text);
    // The text of a text cell, else the empty text.
    const char* getText() const;

    // Each stores the value and answers true only for its own type.
    bool getS32(int32_t* out) const;
    bool getU32(uint32_t* out) const;
    // Any number converts: an unsigned one stays positive.
    bool getF32(float* out) const;

private:
    uint32_t mType = TYPE_EMPTY;
    union {
        int32_t s;
        uint32_t u;
        float f;
    } mValue{};
    KxString mText;
};

// One line of a tool table: a fixed number of cells.
class LineData {
public:
    // Replaces the cells by num empty ones.
    void resize(uint32_t num);
    uint32_t getDataNum() const { return mNum; }
    // None at or past the cell count.
    TableData* getData(uint32_t index) const { return index < mNum ? &mpData[index] : nullptr; }

private:
    std::unique_ptr<TableData[]> mpData;
    uint32_t mNum = 0;
};
