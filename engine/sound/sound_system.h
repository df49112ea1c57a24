#pragma once
#include <cstdint>

#include "engine/framework/system.h"

class cResource;

// The sound system. For now it holds what the sound resources ask of it:
// the ring of recent bank picks that keeps a no-repeat entry from playing
// twice in a row, and the test whether a stream request plays. One
// instance at a time, reached through mpInstance; the ring is guarded by
// the system lock.
class sSound : public cSystem {
    KX_DTI_DECLARE(sSound)

public:
    class NativeSystemXAudio2;

    static constexpr uint32_t kRecentRequestNum = 16;

    // One remembered pick; an empty record has no object.
    struct RecentRequest {
        const void* mpObject = nullptr;
        uint16_t mNumber = 0;
        uint16_t mValue = 0;
    };

    sSound();
    ~sSound() override;

    // The value of the newest record of (object, number), walking back from
    // the cursor over at most 15 records and stopping at an empty one; -1
    // when not found.
    int32_t findRecentPick(const void* object, uint32_t number);
    // Writes the record at the cursor and advances it, wrapping after 16.
    void rememberPick(const void* object, uint32_t number, uint32_t value);
    // Empties every record of (object, number); the cursor stays.
    void forgetRecentPick(const void* object, uint32_t number);
    // The state of the first live stream handle matching (resource, number,
    // owner), 0 when none; null and -1 match anything. No stream handle
    // plays yet, so nothing matches.
    uint32_t findStreamHandle(const cResource* resource, int32_t number, int32_t owner);

    static sSound* mpInstance;

private:
    RecentRequest mRecentRequest[kRecentRequestNum];
    uint32_t mRecentCursor = 0;
};
