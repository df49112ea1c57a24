#include "engine/sound/sound_start_overrides.h"

#include <algorithm>

#include "engine/sound/sound_bytes.h"

namespace {

constexpr int32_t kParameterKind = 6;
enum OverrideCode : int32_t { PRIORITY = 19, STEAL = 20, GROUP = 21, BANK_ENTRY = 23 };

// Byte offsets in the group override's payload.
enum GroupOffset : uint32_t {
    GROUP_KEY1 = 0,
    GROUP_KEY2 = 2,
    GROUP_KEY3 = 4,
    RETRIGGER = 6,
    MATCH_MODE = 8,
    MAX_INSTANCES = 9,
    GROUP_PRIORITY = 10,
    GROUP_STEAL = 11,
};
constexpr int32_t kMaxGroupKey = 255;
constexpr uint16_t kMaxRetriggerMs = 0x3FFF;
constexpr uint8_t kMaxMatchMode = 3;
constexpr uint8_t kLowestPriority = 127;

// The payload words as the little-endian bytes the caller wrote.
struct PayloadBytes {
    uint8_t b[SoundRequestEntry::kPayloadWords * 4];

    explicit PayloadBytes(const SoundRequestEntry& record)
    {
        for (uint32_t i = 0; i < SoundRequestEntry::kPayloadWords; ++i) {
            for (uint32_t k = 0; k < 4; ++k) {
                b[i * 4 + k] = uint8_t(record.payload[i] >> (8 * k));
            }
        }
    }
    int16_t s16(uint32_t at) const { return int16_t(nSoundBytes::le16(b + at)); }
};

} // namespace

SoundStartOverrides SoundStartOverrides::collect(cSoundRequestRing& ring, const SoundRequestEntry& start)
{
    SoundStartOverrides o;
    ring.forEachCommitted([&](const SoundRequestEntry& record) {
        if (record.kind != kParameterKind || !record.names(start.resource, start.requestNo, start.owner)) {
            return;
        }
        const PayloadBytes p(record);
        const Flag flag{true, record.followLinks != 0};
        switch (record.subKind) {
            case PRIORITY:
                o.priority = p.b[0];
                o.priorityFlag = flag;
                break;
            case STEAL:
                o.stealOnEqual = p.b[0];
                o.stealFlag = flag;
                break;
            case GROUP: {
                o.groupKey[0] = int16_t(std::clamp<int32_t>(p.s16(GROUP_KEY1), 0, kMaxGroupKey));
                o.groupKey[1] = int16_t(std::clamp<int32_t>(p.s16(GROUP_KEY2), -1, kMaxGroupKey));
                o.groupKey[2] = int16_t(std::clamp<int32_t>(p.s16(GROUP_KEY3), -1, kMaxGroupKey));
                o.retriggerMs = std::min<uint16_t>(uint16_t(p.s16(RETRIGGER)), kMaxRetriggerMs);
                o.matchMode = std::min(p.b[MATCH_MODE], kMaxMatchMode);
                o.maxInstances = p.b[MAX_INSTANCES];
                const int8_t priority = int8_t(p.b[GROUP_PRIORITY]);
                o.priority = priority < 0 ? kLowestPriority : uint8_t(priority);
                o.stealOnEqual = p.b[GROUP_STEAL] != 0 ? 1 : 0;
                o.groupFlag = flag;
                o.priorityFlag = flag;
                o.stealFlag = flag;
                break;
            }
            case BANK_ENTRY:
                o.bankEntry = std::max<int16_t>(p.s16(0), -1);
                o.bankEntryFlag = flag;
                break;
            default:
                break;
        }
    });
    return o;
}
