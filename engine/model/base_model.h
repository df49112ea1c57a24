#pragma once
#include <cstdint>

#include "engine/framework/coord.h"

// The base of every model unit. So far it carries the per-part draw-command
// cache the unit system drives: a draw-state word the model's drawing keeps
// current and a cached copy with the sort keys of up to 16 cached parts.
// Base models join the system group "SystemBaseModel" (group 5).
class uBaseModel : public uCoord {
    KX_DTI_DECLARE(uBaseModel)

public:
    static constexpr uint32_t kCacheEntryCount = 16;
    // A cache entry holding no work.
    static constexpr uint32_t kEmptyEntry = 0;

    uBaseModel();
    ~uBaseModel() override;

    // Bit 5: group 5, "SystemBaseModel".
    uint64_t getSystemGroup() override;

    // Drops the cached per-part draw work and marks every entry empty.
    void releaseMaterials();
    // When the draw state differs from the cached copy, takes the copy and
    // drops the cache; otherwise sorts the cached entries. Touches only this
    // model, so it may run as a job.
    void updateDrawCommandCache();

    uint32_t getDrawState() const { return mDrawState; }
    void setDrawState(uint32_t state) { mDrawState = state; }
    uint32_t getCachedDrawState() const { return mCachedDrawState; }
    uint32_t getCacheEntry(uint32_t i) const { return i < kCacheEntryCount ? mCacheEntries[i] : kEmptyEntry; }
    void setCacheEntry(uint32_t i, uint32_t key)
    {
        if (i < kCacheEntryCount)
            mCacheEntries[i] = key;
    }

private:
    uint32_t mDrawState = 0;
    uint32_t mCachedDrawState = 0;
    uint32_t mCacheEntries[kCacheEntryCount] = {};
};
