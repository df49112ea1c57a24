#pragma once
#include <cstdint>

#include "engine/core/base/string.h"
#include "engine/framework/resource.h"

// The layout of an open field: its size in blocks, how block files are
// named, and per block the count of its boundary way points (the first that
// many nodes of its graph). Filled by the open field's owner; no file form.
class rAIOpenFieldLayout : public cResource {
    KX_DTI_DECLARE(rAIOpenFieldLayout)

public:
    rAIOpenFieldLayout() = default;
    ~rAIOpenFieldLayout() override;
    rAIOpenFieldLayout(const rAIOpenFieldLayout&) = delete;
    rAIOpenFieldLayout& operator=(const rAIOpenFieldLayout&) = delete;

    // n zeroed boundary counts in place of the old ones; false (none) when
    // they cannot be had.
    bool setNumberOfBlock(uint32_t n);
    // The boundary count of a block; 0 past the list.
    uint32_t getBoundaryNode(uint32_t block) const { return block < mNumberOfBlock ? mpBoundaryNode[block] : 0; }

    uint32_t mFieldWidth = 0;
    uint32_t mFieldHeight = 0;
    uint32_t mDigit = 0;
    uint32_t mTwoIndex = 0;
    uint32_t mColumnOffset = 0;
    uint32_t mRowOffset = 0;
    uint32_t mNumberOfBlock = 0;
    uint16_t* mpBoundaryNode = nullptr;
    KxString mNameHead;
    KxString mNameMiddle;
    KxString mNameTail;
};
