#include "engine/render/instancing_from_matrices.h"

#include <algorithm>
#include <new>

KX_DTI_DEFINE(cInstancingFromMatrices, cInstancingDynamic, 0, 0)

namespace {

constexpr uint32_t kTransformFloats = 12;

} // namespace

void storeInstanceTransform(const KxMatrix44& matrix, float* out)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            out[c * 4 + r] = matrix.m[r][c];
}

KxMatrix44 loadInstanceTransform(const float* transform)
{
    KxMatrix44 m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = transform[c * 4 + r];
        m.m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
    return m;
}

cInstancingFromMatrices::cInstancingFromMatrices() = default;

cInstancingFromMatrices::~cInstancingFromMatrices()
{
    cInstancingDynamic::clear();
    for (Group& g : mGroups)
        delete[] g.mpTransforms;
}

int32_t cInstancingFromMatrices::findFreeGroup() const
{
    for (uint32_t g = 0; g < kGroupNum; ++g) {
        if (mGroups[g].mFlags & kGroupFree)
            return int32_t(g);
    }
    return -1;
}

bool cInstancingFromMatrices::addGroup(int32_t group, const KxMatrix44* matrices, uint32_t count)
{
    if (group < 0 || uint32_t(group) >= kGroupNum || !(mGroups[group].mFlags & kGroupFree) || count > kMaxGroupCount ||
        (count && !matrices))
        return false;
    auto* transforms = count ? new (std::nothrow) float[count * kTransformFloats] : nullptr;
    if (count && !transforms)
        return false;
    Group& g = mGroups[group];
    g.mFlags = 0;
    g.mFirst = uint16_t(mTotal);
    g.mCount = uint8_t(count);
    g.mpTransforms = transforms;
    for (uint32_t i = 0; i < count; ++i)
        storeInstanceTransform(matrices[i], transforms + i * kTransformFloats);
    mTotal += count;
    mOrder[mGroupNum++] = uint8_t(group);
    for (uint32_t i = 0; i < count; ++i)
        addInstance(uint32_t(group) << 8 | i);
    return true;
}

void cInstancingFromMatrices::removeGroup(int32_t group)
{
    if (group < 0 || uint32_t(group) >= kGroupNum || (mGroups[group].mFlags & kGroupFree))
        return;
    removeInstances(uint32_t(group) << 8, 0xFF00);
    Group& g = mGroups[group];
    delete[] g.mpTransforms;
    g = Group();
    uint8_t* end = std::remove(mOrder, mOrder + mGroupNum, uint8_t(group));
    mGroupNum = uint32_t(end - mOrder);
    mTotal = 0;
    for (uint32_t i = 0; i < mGroupNum; ++i) {
        Group& later = mGroups[mOrder[i]];
        later.mFirst = uint16_t(mTotal);
        mTotal += later.mCount;
    }
}

float* cInstancingFromMatrices::findTransform(uint32_t id) const
{
    const Group& g = mGroups[id >> 8 & 0xFF];
    if ((g.mFlags & kGroupFree) || (id & 0xFF) >= g.mCount || (id >> 16 & 0xFF))
        return nullptr;
    return g.mpTransforms + (id & 0xFF) * kTransformFloats;
}

void cInstancingFromMatrices::setInstanceMatrix(uint32_t id, const KxMatrix44& matrix)
{
    if (mTotal == 0)
        return;
    if (float* t = findTransform(id))
        storeInstanceTransform(matrix, t);
}

void cInstancingFromMatrices::getInstanceMatrix(KxMatrix44* out, uint32_t id) const
{
    if (const float* t = findTransform(id))
        *out = loadInstanceTransform(t);
}

const float* cInstancingFromMatrices::getInstanceData(uint32_t id) const
{
    return findTransform(id);
}
