#include "game/hit/damage_info.h"

#include "engine/core/object/object.h"

bool DamageInfo::hasHitEntry(KxObject* object, const void* part, uint32_t mode) const
{
    for (const HitEntry& entry : mHitEntries[1]) {
        if (!entry.mInUse)
            return false;
        if (mode == 0) {
            if (entry.mpObject == object && entry.mpPart == part)
                return true;
            continue;
        }
        if (!object)
            return false;
        // The record is asked for anew at every entry.
        if (object->getDTI()->getID() == entry.mClassId && entry.mpPart == part)
            return true;
    }
    return false;
}
