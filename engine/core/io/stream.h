#pragma once
#include <cstdint>

#include "engine/core/object/object.h"

// The engine's byte-stream interface. Every kind (file, memory, cached,
// cipher, clipboard and the decompressing streams of other systems)
// derives from it; the buffered reader and writer and every format above
// them use only these operations. Sizes and positions are 32-bit byte
// counts; a read or write returns the bytes moved, and 0 is its only
// failure signal. A stream that cannot do something answers 0, false or
// nothing. One stream is used by one thread at a time.
class KxStream : public KxObject {
    KX_DTI_DECLARE(KxStream)

public:
    // Seek origins; the end origin counts back from the end.
    enum Origin : uint32_t { ORIGIN_BEGIN = 0, ORIGIN_CURRENT = 1, ORIGIN_END = 2 };

    // Unseekable streams skip by reading pieces of at most this size.
    static constexpr uint32_t kSkipPiece = 1024;

    KxStream() = default;
    ~KxStream() override;
    KxStream(const KxStream&) = delete;
    KxStream& operator=(const KxStream&) = delete;

    virtual bool isReadable();
    virtual bool isWritable();
    virtual bool isSeekable();
    // readAsync really runs in the background.
    virtual bool isAsync();
    virtual uint32_t tell();
    virtual void close();
    virtual void flush();
    virtual uint32_t read(void* destination, uint32_t n);
    // Returns the bytes requested; they are there after wait.
    virtual uint32_t readAsync(void* destination, uint32_t n);
    virtual void wait();
    // A readAsync is pending.
    virtual bool isBusy();
    virtual uint32_t write(const void* source, uint32_t n);
    virtual void resize(uint32_t n);
    virtual uint32_t getSize();
    // Returns the new position.
    virtual uint32_t seek(int32_t offset, uint32_t origin);
    // Nothing for n <= 0; a seekable stream seeks, any other reads and
    // drops n bytes.
    virtual void skip(int32_t n);
    virtual bool isAvailable();

protected:
    // Where a seek from origin lands, unclamped, in a stream of size bytes
    // now at position; false for an unknown origin.
    static bool seekTarget(int32_t offset, uint32_t origin, uint32_t position, uint32_t size, int64_t* target);
};
