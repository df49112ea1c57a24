#pragma once
#include <cstdint>

#include "engine/collision/collision_system.h"
#include "engine/collision/common_filter.h"
#include "engine/core/base/array.h"

class rCollisionHeightField;

// The world's height fields: entries of a resource, an enable flag and a
// filter, owned by the set. Every world query searches the enabled ones.
class sCollision::cSbcHeightField : public KxObject {
    KX_DTI_DECLARE(cSbcHeightField)

public:
    class cHeightField : public KxObject {
        KX_DTI_DECLARE(cHeightField)

    public:
        cHeightField() = default;
        // Gives back the entry's reference.
        ~cHeightField() override;
        cHeightField(const cHeightField&) = delete;
        cHeightField& operator=(const cHeightField&) = delete;

        bool mbEnable = true;
        nCollision::cScrCommonFilter mFilter;
        rCollisionHeightField* mpResource = nullptr;
    };

    cSbcHeightField();
    ~cSbcHeightField() override;

    // A new enabled entry holding a reference to the resource; null for a
    // null resource or when the entry cannot be stored.
    cHeightField* append(rCollisionHeightField* resource);
    // Deletes every entry.
    void clear();
    uint32_t getCount() const { return mEntries.getLength(); }
    cHeightField* get(uint32_t i) const { return static_cast<cHeightField*>(mEntries.get(i)); }

private:
    KxArray mEntries;
};

inline auto sCollision::getHeightField(uint32_t index) const
{
    return mpHeightFields->get(index);
}
