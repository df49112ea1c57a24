#pragma once
#include <cstdint>

#include "engine/network/platform/net_object.h"

class KxNetUniqueId;

// A message buffer over a byte array of fixed capacity: values are written
// at the end of the data and read (consumed) from the front, integers
// big-endian. The bytes belong to whoever attached them. A value that does
// not fit is not written; a read with too few bytes left takes nothing.
class KxNetBuffer : public KxNetObject {
public:
    // A caller's block: write sends mSize bytes from mpData; read takes
    // mSize as the capacity and gives back the length.
    struct Block {
        uint8_t* mpData = nullptr;
        uint16_t mSize = 0;
    };

    KxNetBuffer() = default;
    ~KxNetBuffer() override = default;

    void registerProperties(KxPropertyList* list) override;

    // Views buffer (capacity bytes), zero-filled, length 0.
    virtual void attach(uint8_t* buffer, uint32_t capacity);
    // Zero-fills the whole capacity; the length stays.
    virtual void clear();
    // Views buffer whose size bytes are all data.
    virtual void attachFilled(uint8_t* buffer, uint32_t size);
    // The length, 0 when empty, -1 without buffer or destination or when
    // size is below the length.
    virtual int32_t copyOut(uint8_t* destination, uint32_t size) const;
    // n, 0 for n == 0 (nothing changes), -1 without buffer or source or
    // when n exceeds the capacity.
    virtual int32_t set(const uint8_t* source, uint32_t n);
    virtual int32_t copyFrom(const KxNetBuffer& other);
    // Same length and bytes; false without a buffer on either side.
    virtual bool equals(const KxNetBuffer& other) const;
    // b = seed; each byte becomes b ^= byte. xorDifference undoes it with
    // the same seed. Ranges past the capacity are left alone.
    virtual void xorAccumulate(uint8_t seed, uint32_t offset, uint32_t n);
    virtual void xorDifference(uint8_t seed, uint32_t offset, uint32_t n);
    // CRC-16/CCITT-FALSE over the first n bytes (cut at the capacity);
    // 0xFFFF without a buffer.
    virtual uint16_t crc16(uint32_t n) const;

    bool readU8(uint8_t& out);
    // Any non-zero byte; false when empty.
    bool readBool();
    bool readU16(uint16_t& out);
    // 0 when fewer than 4 bytes remain (nothing consumed).
    uint32_t readU32();
    bool tryReadU32(uint32_t& out);
    bool readU64(uint64_t& out);
    // A 16-bit length and the bytes. The length is consumed even when the
    // rest is refused (longer than the data or the block): size 0 then.
    bool readBlock(Block& block);
    // 64 raw bytes.
    bool readId(KxNetUniqueId& id);

    bool writeU8(uint8_t value);
    bool writeBool(bool value);
    bool writeU16(uint16_t value);
    bool writeU32(uint32_t value);
    bool writeU64(uint64_t value);
    bool writeBlock(const Block& block);
    bool writeId(const KxNetUniqueId& id);

    const uint8_t* getData() const { return mpBuffer; }
    uint32_t getBufferSize() const { return mBufferSize; }
    uint32_t getDataLength() const { return mDataLength; }

protected:
    // Takes n bytes from the front into out (may be null): false when
    // fewer remain.
    bool take(uint8_t* out, uint32_t n);
    // Appends n bytes; false when they do not fit.
    bool append(const uint8_t* bytes, uint32_t n);

    uint8_t* mpBuffer = nullptr;
    uint32_t mBufferSize = 0;
    uint32_t mDataLength = 0;
};
