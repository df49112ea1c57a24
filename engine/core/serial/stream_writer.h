#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/math/vector.h"

class KxStream;

// Buffered little-endian writer over a KxStream, used by the save code of
// every binary format. Besides typed values it keeps a table of forward
// references: writeReference leaves a 32-bit placeholder where the offset of
// some later data belongs, and patchReference fills it in once that data's
// position is known. Nested frames make such offsets relative to the start
// of an enclosing block. The writer owns its buffer and table (TEMPORARY
// category) but not the stream.
//
// Errors are sticky: a stream that takes fewer bytes than handed to it, a
// buffer or table that could not be allocated, a 65th nested frame or a full
// reference table set hasError, and the output is then unusable.
class KxStreamWriter {
public:
    static constexpr uint32_t kMaxFrames = 64;

    struct Frame {
        // Reference-table entries [first, end) belong to the frame.
        uint32_t first;
        uint32_t end;
        // Logical position at which the frame was opened.
        uint32_t base;
    };
    struct Reference {
        // Used only as an identity.
        const void* object;
        // Bits 0-30: the placeholder's logical position while pending, else
        // the placed value; bit 31: pending.
        uint32_t word;
    };

    // The object savers use 4096 bytes and 4096 references.
    KxStreamWriter(KxStream* stream, uint32_t bufferSize, uint32_t referenceCapacity);
    // Hands the pending bytes to the stream.
    virtual ~KxStreamWriter();
    KxStreamWriter(const KxStreamWriter&) = delete;
    KxStreamWriter& operator=(const KxStreamWriter&) = delete;

    // A writer on the heap lives in the GLOBAL category.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p);

    void writeU8(uint8_t value);
    virtual void writeU16(uint16_t value);
    virtual void writeU32(uint32_t value);
    virtual void writeU64(uint64_t value);
    virtual void writeS16(int16_t value);
    virtual void writeS32(int32_t value);
    virtual void writeS64(int64_t value);
    virtual void writeF32(float value);
    virtual void writeF64(double value);
    // Three or four floats through writeF32.
    void writeVector3(const KxVector3& v);
    void writeVector4(const KxVector4& v);
    // The characters and the terminating zero; a null text as an empty one.
    void writeString(const char* text);
    // Returns n, or for a block at least as large as the buffer (which goes
    // straight to the stream) what the stream took.
    virtual uint32_t write(const void* source, uint32_t n);
    // count records laid out as the format text says: B 1 byte, W 2, D 4,
    // Q 8, L a pointer written as a reference, {...} a 32-bit word; other
    // characters consume nothing.
    virtual void writeRecords(const void* data, const char* format, uint32_t count);
    virtual void flush();
    // The logical position: the stream's position plus the pending bytes.
    virtual uint32_t tell();
    // Flushes, then seeks the stream; returns its new position.
    virtual uint32_t seek(int32_t offset, uint32_t origin);
    // Places object at the logical position: patches its pending
    // placeholders with the position relative to the current frame. False
    // for a null object, an object placed before, or a full table.
    virtual bool patchReference(const void* object);
    // A 32-bit reference to object: its placed value, or a placeholder.
    virtual void writeReference(const void* object);
    // The stream's size; pending bytes are not counted.
    virtual uint32_t getSize();
    // Overwrite a value still in the buffer; offset counts from the first
    // pending byte. Ignored (and an error) outside the pending bytes.
    virtual void patchU32(uint32_t offset, uint32_t value);
    virtual void patchU64(uint32_t offset, uint64_t value);
    // Zero bytes up to the next multiple of n (a power of two) of the
    // logical position.
    void align(uint32_t n);
    // A nested frame starts without references of its own and counts
    // positions from here; popFrame discards the references made inside.
    // pushFrame fails (false, and an error) beyond kMaxFrames frames; its
    // popFrame is still expected.
    bool pushFrame();
    void popFrame();

    bool hasError() const { return mbError; }
    KxStream* getStream() const { return mpStream; }
    uint32_t getDepth() const { return mDepth; }

protected:
    // Bytes at the end of the buffer, flushing first when they would reach
    // the limit.
    void put(const void* bytes, uint32_t n);
    void fail() { mbError = true; }
    // writeRecords; bitFields: brace groups are reordered as the big-endian
    // writer does.
    void writeRecordsAs(const void* data, const char* format, uint32_t count, bool bitFields);
    // A brace group's text, from after "{"; returns the closing brace, or
    // the terminating zero when there is none.
    static const char* skipBraces(const char* text);

    KxStream* mpStream = nullptr;
    uint8_t* mpBuffer = nullptr;
    uint32_t mPending = 0;
    uint32_t mLimit = 0;
    uint32_t mCapacity = 0;

private:
    Frame mFrames[kMaxFrames] = {};
    uint32_t mDepth = 0;
    // Frames pushed beyond the limit, so that their pops stay balanced.
    uint32_t mOverflow = 0;
    Reference* mpReferences = nullptr;
    uint32_t mReferenceCapacity = 0;
    bool mbError = false;
};

// Writes every typed multi-byte value (the floats included) with its bytes
// reversed, for big-endian targets; raw bytes and patchU64 are unchanged. In
// writeRecords a brace group lists the bit-field widths of its word, the
// first field landing in the most significant bits.
class KxBigEndianStreamWriter : public KxStreamWriter {
public:
    using KxStreamWriter::KxStreamWriter;

    void writeU16(uint16_t value) override;
    void writeU32(uint32_t value) override;
    void writeU64(uint64_t value) override;
    void writeS16(int16_t value) override;
    void writeS32(int32_t value) override;
    void writeS64(int64_t value) override;
    void writeF32(float value) override;
    void writeF64(double value) override;
    void writeRecords(const void* data, const char* format, uint32_t count) override;
    void patchU32(uint32_t offset, uint32_t value) override;

    // The word with its bit fields moved as a brace group's widths say.
    static uint32_t reorderBitFields(uint32_t word, const char* widths);
};
