#include "engine/model/base_model.h"

#include <algorithm>
#include <iterator>

#include "engine/framework/unit_system.h"

KX_DTI_DEFINE(uBaseModel, uCoord, 0, 0)

namespace {

constexpr uint64_t kSystemBaseModelBit = 1ull << 5;

// The unit system drives the draw-command cache of every base model.
void releaseMaterials(cUnit* model)
{
    static_cast<uBaseModel*>(model)->releaseMaterials();
}

void updateDrawCommandCache(cUnit* model)
{
    static_cast<uBaseModel*>(model)->updateDrawCommandCache();
}

const UnitModelInterface kUnitModelInterface{&uBaseModel::DTI(), &releaseMaterials, &updateDrawCommandCache};

[[maybe_unused]] const bool kUnitModelRegistered = (sUnit::setModelInterface(&kUnitModelInterface), true);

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
