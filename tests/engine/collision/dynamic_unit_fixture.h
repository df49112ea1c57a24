#pragma once
#include <cstdint>

#include "engine/collision/dynamic_sbc.h"

namespace dynamic_unit_fixture {

// A moving static-collision unit of one part: two sub-meshes over a
// triangle list that names the table's triangles out of order.
struct DynamicUnit {
    KxVector4 vertices[5] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}, {2, 2, 2, 1}, {2, 2, 2, 1}};
    uDynamicSbc::Triangle triangles[3] = {{{0, 1, 2}, 1}, {{3, 4, 3}, 0}, {{0, 2, 1}, 0}};
    uDynamicSbc::Attribute attributes[2] = {{{0x10, 1, 2, 3, 4, 5, 6, 7}}, {{0x20, 11, 12, 13, 14, 15, 16, 17}}};
    uint32_t list[3] = {2, 0, 1};
    uDynamicSbc::PartEntry part{0, list, 3};
    uDynamicSbc::CollisionData data;
    uDynamicSbc::PartSubMeshes subMeshes{0, {{0, 1}, {1, 2}}, 2};
    uDynamicSbc unit;

    DynamicUnit()
    {
        data = {triangles, 3, attributes, 2, &part, 1};
        unit.mpData = &data;
        unit.mpVertices = vertices;
        unit.mVertexNum = 5;
        unit.mpSubMeshes = &subMeshes;
        unit.mSubMeshPartNum = 1;
    }
};

} // namespace dynamic_unit_fixture
