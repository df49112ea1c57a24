#include "engine/collision/dynamic_sbc.h"

KX_DTI_DEFINE(uScrollCollision, cUnit, 0, 0)
KX_DTI_DEFINE(uDynamicSbc, uScrollCollision, 0, 0)

const uDynamicSbc::Triangle* uDynamicSbc::getPartTriangle(uint32_t part, uint32_t block, uint32_t triangle) const
{
    if (!mpData || !mpSubMeshes || part >= mSubMeshPartNum || part >= mpData->mPartNum)
        return nullptr;
    const PartSubMeshes& sets = mpSubMeshes[part];
    if (block >= sets.mSubMeshNum || block >= kSubMeshMax)
        return nullptr;
    const PartEntry& entry = mpData->mpParts[part];
    const uint64_t index = uint64_t(sets.mSubMesh[block].mFirstTriangle) + triangle;
    if (index >= entry.mTriangleNum || !entry.mpTriangles)
        return nullptr;
    const uint32_t number = entry.mpTriangles[index];
    return number < mpData->mTriangleNum ? &mpData->mpTriangles[number] : nullptr;
}

const uDynamicSbc::Attribute* uDynamicSbc::getTriangleAttribute(uint32_t triangle) const
{
    if (!mpData || triangle >= mpData->mTriangleNum)
        return nullptr;
    const uint16_t a = mpData->mpTriangles[triangle].mAttribute;
    return a < mpData->mAttributeNum ? &mpData->mpAttributes[a] : nullptr;
}
