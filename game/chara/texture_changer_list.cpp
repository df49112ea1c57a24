#include "game/chara/texture_changer_list.h"

#include <cstring>

int32_t rTextureChangerList::keyOf(const char* name)
{
    int32_t key = 0;
    for (const char* c = name; *c; ++c)
        key += int32_t(static_cast<signed char>(*c));
    return key;
}

uint32_t rTextureChangerList::home(int32_t key) const
{
    const int64_t count = int64_t(mSlots.size());
    return uint32_t(((int64_t(key) % count) + count) % count);
}

uint32_t rTextureChangerList::find(const char* name) const
{
    if (!name || mSlots.empty())
        return 0;
    const int32_t key = keyOf(name);
    const uint32_t count = uint32_t(mSlots.size());
    uint32_t at = home(key);
    for (uint32_t n = 0; n < count; ++n, at = (at + 1) % count) {
        const Slot& slot = mSlots[at];
        if (slot.mKey == kEmptyKey)
            return 0;
        if (slot.mKey == key && slot.mName == name)
            return slot.mValue;
    }
    return 0;
}

bool rTextureChangerList::add(const char* name, uint32_t value)
{
    if (!name || mSlots.empty())
        return false;
    const int32_t key = keyOf(name);
    const uint32_t count = uint32_t(mSlots.size());
    uint32_t at = home(key);
    for (uint32_t n = 0; n < count; ++n, at = (at + 1) % count) {
        if (mSlots[at].mKey == kEmptyKey) {
            mSlots[at] = {key, name, value};
            return true;
        }
    }
    return false;
}
