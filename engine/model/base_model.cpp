#include "engine/model/base_model.h"

#include <algorithm>
#include <iterator>

KX_DTI_DEFINE(uBaseModel, uCoord, 0, 0)

namespace {

constexpr uint64_t kSystemBaseModelBit = 1ull << 5;

} // namespace

uBaseModel::uBaseModel() = default;

uBaseModel::~uBaseModel() = default;

uint64_t uBaseModel::getSystemGroup()
{
    return kSystemBaseModelBit;
}

void uBaseModel::releaseMaterials()
{
    std::fill(std::begin(mCacheEntries), std::end(mCacheEntries), kEmptyEntry);
}

void uBaseModel::updateDrawCommandCache()
{
    if (mDrawState != mCachedDrawState) {
        mCachedDrawState = mDrawState;
        releaseMaterials();
        return;
    }
    std::sort(std::begin(mCacheEntries), std::end(mCacheEntries));
}
