#include "engine/network/platform/net_unique_id_list.h"

void KxNetUniqueIdList::init()
{
    KxNetLock hold(*this);
    mCount = 0;
    for (KxNetUniqueId& entry : mEntries)
        entry.reset();
}

void KxNetUniqueIdList::add(const KxNetUniqueId* id)
{
    if (!id)
        return;
    KxNetLock hold(*this);
    if (mCount >= kCapacity)
        return;
    for (int32_t i = 0; i < mCount; ++i)
        if (mEntries[i].equals(id))
            return;
    KxNetUniqueId& entry = mEntries[mCount++];
    entry.reset();
    entry.assign(*id);
}

bool KxNetUniqueIdList::contains(const KxNetUniqueId* id)
{
    KxNetLock hold(*this);
    for (int32_t i = 0; i < mCount; ++i)
        if (mEntries[i].equals(id))
            return true;
    return false;
}

int32_t KxNetUniqueIdList::copyOut(KxNetUniqueId* out, int32_t n)
{
    if (!out)
        return 0;
    KxNetLock hold(*this);
    int32_t visited = 0;
    for (; visited < n && visited < mCount; ++visited)
        if (mEntries[visited].isValid())
            out[visited].assign(mEntries[visited]);
    return visited;
}

int32_t KxNetUniqueIdList::getCount()
{
    KxNetLock hold(*this);
    return mCount;
}
