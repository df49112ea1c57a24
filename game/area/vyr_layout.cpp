#include "game/area/vyr_layout.h"

#include <cstring>

KX_DTI_DEFINE(rVyrLayout, cResource, 0, 0)

rVyrLayout::rVyrLayout()
{
    mIdToIndex.fill(-1);
}

rVyrLayout::~rVyrLayout() = default;

bool rVyrLayout::addSetInfo(int16_t id, std::unique_ptr<KxObject> info, const char* unitClassName)
{
    if (id < 0 || uint32_t(id) >= kIdCount || mSetInfos.size() >= size_t(INT16_MAX))
        return false;
    mIdToIndex[uint32_t(id)] = int16_t(mSetInfos.size());
    mSetInfos.push_back({id, unitClassName ? unitClassName : "", std::move(info)});
    return true;
}

int32_t rVyrLayout::getSetInfoId(int32_t index) const
{
    if (index < 0 || uint32_t(index) >= mSetInfos.size())
        return -1;
    return mSetInfos[uint32_t(index)].mID;
}

rVyrLayout::SetInfo* rVyrLayout::findSetInfo(int32_t id)
{
    if (id < 0 || uint32_t(id) >= kIdCount)
        return nullptr;
    const int16_t index = mIdToIndex[uint32_t(id)];
    if (index < 0 || uint32_t(index) >= mSetInfos.size())
        return nullptr;
    return &mSetInfos[uint32_t(index)];
}

int32_t rVyrLayout::getGroupNo() const
{
    const char* path = getPath();
    const size_t length = std::strlen(path);
    if (length < 3)
        return -1;
    int32_t group = 0;
    for (size_t i = length - 3; i < length; ++i) {
        if (path[i] < '0' || path[i] > '9')
            return -1;
        group = group * 10 + (path[i] - '0');
    }
    return group;
}
