#pragma once
#include <cstdint>

#include "engine/collision/dynamic_sbc.h"

namespace dynamic_unit_fixture {

// A moving static-collision unit of one part: two tree slots over a
// triangle list that names the table's triangles out of order. The unit
// holds the mesh's only reference.
struct DynamicUnit {
    uDynamicSbc unit;

    DynamicUnit()
    {
        auto* data = new rDynamicSbc;
        data->mTriangles = {{{0, 1, 2}, 1}, {{3, 4, 3}, 0}, {{0, 2, 1}, 0}};
        data->mAttributes = {{{0x10, 1, 2, 3, 4, 5, 6, 7}}, {{0x20, 11, 12, 13, 14, 15, 16, 17}}};
        data->mParts = {{0, {2, 0, 1}}};
        unit.mpStaticData = data;
        unit.mSkinnedPositions = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}, {2, 2, 2, 1}, {2, 2, 2, 1}};
        unit.mpPartTrees = std::make_unique<uDynamicSbc::cPartTreeInfo[]>(1);
        uDynamicSbc::cPartTreeInfo& info = unit.mpPartTrees[0];
        info.mPartNo = 0;
        info.mBVHNum = 2;
        info.mTree[0].mElementNum = 1;
        info.mTree[1].mFirstElement = 1;
        info.mTree[1].mElementNum = 2;
        unit.mPartNum = 1;
    }
};

} // namespace dynamic_unit_fixture
