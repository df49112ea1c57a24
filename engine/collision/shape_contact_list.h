#pragma once
#include <cstdint>

#include "engine/collision/collision_system.h"
#include "engine/collision/sbc_info.h"
#include "engine/collision/work_pool.h"

// The collision records a query shape touches, collected by
// sCollision::collectShapeContacts into memory of the collision system's
// work pool. Owned by the caller, who gives the memory back with
// sCollision::freeWork (the next collection does it too). Records are
// plain hit records copied whole; they own nothing they point to.
class cShapeContactList : public cWorkPool::Holder {
public:
    static constexpr uint32_t kRecordSize = sizeof(sCollision::SbcInfo);

    uint32_t getCount() const { return mCount; }
    // Null past the count.
    const sCollision::SbcInfo* get(uint32_t i) const
    {
        return i < mCount ? static_cast<const sCollision::SbcInfo*>(mpBuffer) + i : nullptr;
    }
    // The pool ran out during the collection: the records before stay.
    bool hasOverflowed() const { return mOverflow != 0; }

    uint8_t mOverflow = 0;
};
