#pragma once
#include <cstdint>

#include "engine/sound/sound_request_ring.h"

// What the committed parameter records of a ring (codes 19, 20, 21 and 23)
// say about a start: they override the request's and bank's values for the
// new handle. Each group remembers whether it also holds for the linked
// requests of the start's chain.
struct SoundStartOverrides {
    struct Flag {
        bool isSet = false;
        bool followsLinks = false;
    };

    Flag priorityFlag;
    uint8_t priority = 0;
    Flag stealFlag;
    uint8_t stealOnEqual = 0;
    Flag groupFlag;
    int16_t groupKey[3] = {0, -1, -1};
    uint16_t retriggerMs = 0;
    uint8_t matchMode = 0;
    uint8_t maxInstances = 0;
    Flag bankEntryFlag;
    int16_t bankEntry = -1;

    // Walks every committed record of the ring in order (a later one
    // overwrites an earlier one) that names the start's target.
    static SoundStartOverrides collect(cSoundRequestRing& ring, const SoundRequestEntry& start);
};
