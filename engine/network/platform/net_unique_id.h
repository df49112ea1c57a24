#pragma once
#include <cstdint>

#include "engine/network/platform/net_buffer.h"

// Names a player, a lobby or a platform object across every service: 64
// inline bytes, byte 0 the kind (1-21; anything else is no id), bytes 1-3
// zero, bytes 4-63 the id bytes. The system creates kinds 1 (local network)
// and 15 (platform user); the others only arrive as data.
class KxNetUniqueId : public KxNetBuffer {
    KX_DTI_DECLARE(KxNetUniqueId)

public:
    static constexpr uint32_t kSize = 64;
    static constexpr uint32_t kIdBytes = 60;
    static constexpr uint32_t kIdOffset = 4;
    enum : uint8_t {
        KIND_LAN = 1,
        KIND_STRING = 3,
        KIND_WORDS = 5,
        KIND_PLATFORM_USER = 15,
        KIND_WIDE = 20,
        KIND_STRING_2 = 21,
        KIND_MAX = 21,
    };

    KxNetUniqueId();
    // Copies only an id of a valid kind; otherwise stays empty.
    KxNetUniqueId(const KxNetUniqueId& other);
    KxNetUniqueId& operator=(const KxNetUniqueId& other);
    ~KxNetUniqueId() override = default;

    void registerProperties(KxPropertyList* list) override;

    void assign(const KxNetUniqueId& other);
    // Back to no id: all bytes zero, length 0.
    void reset();
    // Ignored for null bytes, n 0 or n above 60. Kind 5 takes exactly 16
    // bytes as four host-order words.
    void set(uint8_t kind, const void* bytes, uint32_t n);
    // The bytes given to set (kind 5: the four words, only for n 16).
    void get(void* out, uint32_t n) const;
    bool isValid() const;
    uint8_t getKind() const { return mData[0]; }
    // By the kind's rule; never equal for kinds without one.
    bool equals(const KxNetUniqueId* other) const;
    // The kind's text, cut to size - 1 characters and terminated.
    void toText(char* out, uint32_t size) const;
    // The first 8 id bytes as a big-endian number.
    uint64_t getU64() const;
    // A platform user (kind 15) whose first 8 id bytes are user, big-endian.
    void setPlatformUser(uint64_t user);
    // True when the platform reports the user named by the first 8 id
    // bytes as a friend (never for kind 5, which names no user).
    static bool isPlatformFriend(const KxNetUniqueId* id);

    // The 64 bytes as they travel.
    const uint8_t* getRaw() const { return mData; }
    void setRaw(const uint8_t* raw);

private:
    void words(uint32_t out[4]) const;

    uint8_t mData[kSize] = {};
};
