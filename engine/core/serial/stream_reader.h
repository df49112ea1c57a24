#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/property/property_value.h"
#include "engine/math/vector.h"

class KxStream;

// Buffered little-endian reader over a KxStream, used by the load code of
// every binary format. Reads at the end of the data yield zero values,
// empty texts and short counts instead of failing; hasReadPastEnd tells the
// caller afterwards whether that happened. The reader owns its buffer (from
// the TEMPORARY category) but not the stream; on destruction (and on sync)
// it seeks the stream back over the bytes it buffered but did not hand out,
// so that the next user continues at the reader's logical position.
class KxStreamReader {
public:
    // The object readers use 4096 bytes.
    KxStreamReader(KxStream* stream, uint32_t bufferSize);
    virtual ~KxStreamReader();
    KxStreamReader(const KxStreamReader&) = delete;
    KxStreamReader& operator=(const KxStreamReader&) = delete;

    // A reader on the heap lives in the GLOBAL category.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p);

    uint8_t readU8();
    virtual uint16_t readU16();
    virtual uint32_t readU32();
    virtual uint64_t readU64();
    virtual int16_t readS16();
    virtual int32_t readS32();
    virtual int64_t readS64();
    virtual float readF32();
    virtual double readF64();
    // x and y.
    virtual void readVector2(KxPropertyValue::Float2& out);
    // x, y and z; the fourth float is left as it was.
    virtual void readVector3(KxVector3& out);
    virtual void readVector4(KxVector4& out);
    // Copies up to n bytes; returns the number delivered.
    virtual uint32_t read(void* destination, uint32_t n);

    // A zero-terminated text: stores at most size - 1 characters and a
    // terminating zero (nothing for size 0), consumes and drops the rest up
    // to and including the zero byte. Returns the characters stored.
    uint32_t readString(char* destination, uint32_t size);
    // Moves n bytes forward, or to the end of the data.
    void skip(uint64_t n);
    // Origins as KxStream's; the current origin counts from the logical
    // position. Empties the buffer; returns the stream's new position.
    uint32_t seek(int32_t offset, uint32_t origin);
    // Skips to the next multiple of n (a power of two) of the logical
    // position.
    void align(uint32_t n);
    // The logical position: the stream position of the next unread byte.
    uint32_t tell() const;
    // Refills the buffer after what is left in it; false when no byte is
    // left at all.
    bool fill();
    // Hands the stream back at the logical position (seeking back over the
    // buffered bytes) and empties the buffer; the next read continues from
    // wherever the stream then stands.
    void sync();

    // A read asked for more bytes than the data held (zero values followed).
    bool hasReadPastEnd() const { return mbPastEnd; }
    KxStream* getStream() const { return mpStream; }

private:
    // Makes n bytes available in the buffer when the data holds them; else
    // drops what is left, marks the end and returns false.
    bool ensure(uint32_t n);
    // Bytes into the buffer behind what is left; the number received.
    uint32_t refill();
    void readBytes(void* destination, uint32_t n);

    KxStream* mpStream = nullptr;
    uint8_t* mpBuffer = nullptr;
    uint32_t mPosition = 0;
    uint32_t mFilled = 0;
    uint32_t mCapacity = 0;
    bool mbPastEnd = false;
};
