#pragma once
#include <cstdint>

#include "engine/network/platform/net_unique_id.h"

// A locked set of up to 250 ids: a platform user's friends, filled from
// platform callbacks while the main thread reads it.
class KxNetUniqueIdList : public KxNetObject {
public:
    static constexpr int32_t kCapacity = 250;

    // Count 0, every entry emptied.
    void init();
    // Ignored for null, when full, or when an equal id is present.
    void add(const KxNetUniqueId* id);
    bool contains(const KxNetUniqueId* id);
    // Copies up to n entries in order, each only when its kind is valid;
    // returns the number of entries visited.
    int32_t copyOut(KxNetUniqueId* out, int32_t n);
    int32_t getCount();

private:
    int32_t mCount = 0;
    KxNetUniqueId mEntries[kCapacity];
};
