#include "game/bgload/bg_load.h"

KX_DTI_DEFINE(sBGLoad, cSystem, 0, 0)

sBGLoad* sBGLoad::mpInstance = nullptr;

sBGLoad::sBGLoad()
{
    mpInstance = this;
}

sBGLoad::~sBGLoad()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

bool sBGLoad::hasArchive(uint32_t kind, int32_t stage, int32_t block, int32_t option) const
{
    if (kind >= kKindCount)
        return false;
    auto matches = [](int32_t a, int32_t b) { return a == kAny || b == kAny || a == b; };
    for (const Archive& archive : mArchives[kind]) {
        if (!matches(archive.mStageNo, stage) || !matches(archive.mBlockNo, block) ||
            (option != kAny && archive.mOption != option))
            continue;
        if (!archive.mbMade || (archive.mbLoaded && !archive.mbFailed))
            return true;
    }
    return false;
}

void sBGLoad::addArchive(uint32_t kind, const Archive& archive)
{
    if (kind < kKindCount)
        mArchives[kind].push_back(archive);
}
