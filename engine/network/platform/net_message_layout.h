#pragma once
#include <cstdint>
#include <span>

class KxNetBuffer;

// One set of control-message layouts (the local-network set or the lobby
// set): per kind a descriptor {size, kind, hash, variable flag} computed from
// its {field size, field code} pairs, and the set's layout signature. Also
// the envelope every message of a set travels in: an 8-byte big-endian
// header {size, crc, kind, layout hash}, the body scrambled by a running XOR
// and a CRC-16/CCITT-FALSE over the whole scrambled message.
class KxNetMessageLayouts {
public:
    static constexpr uint32_t kHeaderSize = 8;
    // A field size with this bit set is a variable byte block.
    static constexpr uint16_t kVariableField = 0x8000;

    struct Field {
        uint16_t mSize;
        uint16_t mCode;
    };
    struct Descriptor {
        uint16_t mSize = 0;
        uint16_t mKind = 0;
        uint16_t mHash = 0;
        uint16_t mVariable = 0;
    };

    // kinds[i] lists the fields of kind i + 1; at most 16 kinds.
    explicit KxNetMessageLayouts(std::span<const std::span<const Field>> kinds);

    uint32_t getKindCount() const { return mKindCount; }
    // Null for a kind outside 1..count.
    const Descriptor* find(uint16_t kind) const;
    uint32_t getSignature() const { return mSignature; }

    // Attaches buffer and writes the header of kind (crc 0, the layout's
    // size); false for an unknown kind or a buffer below the layout size.
    bool begin(KxNetBuffer& buffer, uint8_t* bytes, uint32_t capacity, uint16_t kind) const;
    // Stores the real length (variable layouts), scrambles the body and
    // stores the CRC; the message length, 0 when it does not match its
    // layout.
    uint32_t finish(KxNetBuffer& buffer) const;

    enum class Check { Ok, Skip, Discard };
    struct Opened {
        Check mCheck = Check::Discard;
        uint16_t mKind = 0;
        // Bytes the message takes (valid unless Discard).
        uint32_t mSize = 0;
    };
    // Checks and unscrambles the message at the front of bytes (available
    // bytes) in place: Discard for a header that does not fit, a size past
    // the bytes or below the header, a CRC mismatch or an unknown kind;
    // Skip for a size or hash that does not match the kind's layout.
    Opened open(uint8_t* bytes, uint32_t available) const;
    // One message per block (a peer-link delivery): anything but a message
    // filling exactly length bytes is Discard.
    Opened openBlock(uint8_t* bytes, uint32_t length) const;

    static uint8_t seedFor(uint16_t size, uint16_t hash) { return uint8_t(size | hash); }

private:
    static constexpr uint32_t kMaxKinds = 16;
    Descriptor mDescriptors[kMaxKinds];
    uint32_t mKindCount = 0;
    uint32_t mSignature = 0;
};
