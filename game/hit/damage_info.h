#pragma once
#include <cstdint>

class KxObject;

// The damage record every hit carries; here only the two hit lists. The hit
// resolver fills the first list; the second tells which strikes have already
// been counted, so that one strike is not delivered twice.
class DamageInfo {
public:
    static constexpr uint32_t kHitEntryNum = 8;

    struct HitEntry {
        // Striking object, for an entry made in object mode.
        KxObject* mpObject;
        // Striking part; compared by address only.
        const void* mpPart;
        // Class id of the striking object, for an entry made in class mode.
        uint32_t mClassId;
        float mValue;
        // Entries are filled from the front: the first one not in use ends
        // the list.
        bool mInUse;
    };

    // Whether the second list holds the striking part with the object (mode
    // 0) or with any object of the object's class (any other mode). A null
    // object in class mode has no class and matches nothing.
    bool hasHitEntry(KxObject* object, const void* part, uint32_t mode) const;

    HitEntry mHitEntries[2][kHitEntryNum] = {};
};
