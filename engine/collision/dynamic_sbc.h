#pragma once
#include <cstdint>

#include "engine/framework/unit.h"
#include "engine/math/vector.h"

// The base of the units that carry collision along with a model. It adds
// nothing to the unit.
class uScrollCollision : public cUnit {
    KX_DTI_DECLARE(uScrollCollision)

public:
    uScrollCollision() = default;
};

// A triangle mesh that deforms with its owner model, found by the world
// queries like a static body. So far what the hit records read: the mesh
// data (triangles, attribute records, the parts' triangle lists), the
// deformed vertices and the parts' sub-mesh ranges. The unit owns none of
// them here; the skinning and the registry fill them.
class uDynamicSbc : public uScrollCollision {
    KX_DTI_DECLARE(uDynamicSbc)

public:
    // Three vertex numbers and an attribute record number.
    struct Triangle {
        uint16_t mVertex[3];
        uint16_t mAttribute;
    };
    struct Attribute {
        uint32_t mWord[8];
    };
    // One part's triangles: numbers into the triangle table.
    struct PartEntry {
        uint32_t mPartNo;
        const uint32_t* mpTriangles;
        uint32_t mTriangleNum;
    };
    struct CollisionData {
        const Triangle* mpTriangles = nullptr;
        uint32_t mTriangleNum = 0;
        const Attribute* mpAttributes = nullptr;
        uint32_t mAttributeNum = 0;
        const PartEntry* mpParts = nullptr;
        uint32_t mPartNum = 0;
    };
    // A run of a part's triangle list.
    struct SubMesh {
        uint32_t mFirstTriangle;
        uint32_t mTriangleNum;
    };
    static constexpr uint32_t kSubMeshMax = 4;
    struct PartSubMeshes {
        uint32_t mPartNo;
        SubMesh mSubMesh[kSubMeshMax];
        uint32_t mSubMeshNum;
    };

    uDynamicSbc() = default;

    virtual cUnit* getOwner() const { return mpOwner; }
    // Entry triangle of sub-mesh block of part part: its record in the
    // triangle table, null for any number outside its table.
    const Triangle* getPartTriangle(uint32_t part, uint32_t block, uint32_t triangle) const;
    // The record of triangle number triangle of the table, null beyond it.
    const Attribute* getTriangleAttribute(uint32_t triangle) const;
    // Vertex n of the deformed array, null beyond it.
    const KxVector4* getVertex(uint32_t n) const { return n < mVertexNum ? &mpVertices[n] : nullptr; }

    cUnit* mpOwner = nullptr;
    const CollisionData* mpData = nullptr;
    const KxVector4* mpVertices = nullptr;
    uint32_t mVertexNum = 0;
    const PartSubMeshes* mpSubMeshes = nullptr;
    uint32_t mSubMeshPartNum = 0;
};
