#pragma once
#include "engine/core/base/string.h"
#include "engine/core/io/cipher.h"
#include "engine/core/io/stream.h"

class KxAllocator;

// A stream that enciphers what it writes to, and deciphers what it reads
// from, an inner stream, block by block. The inner data has no header:
// every block is stored whole except the last, which is the remaining
// plain bytes padded with zeros to a multiple of 8. The plain size is
// therefore given at open. The inner stream is not owned, but close closes
// it and forgets it.
class KxCipherStream : public KxStream {
    KX_DTI_DECLARE(KxCipherStream)

public:
    enum Mode : uint32_t { MODE_READ = 1, MODE_WRITE = 2 };

    KxCipherStream();
    ~KxCipherStream() override;

    // Closes what is open, binds the inner stream and schedules the key
    // (null: the cipher's own pass phrase, kept by the stream). size is
    // the plain size. False (nothing bound) for a block size that is not a
    // non-zero multiple of 8 or a key that cannot be scheduled.
    bool open(KxStream* inner, uint32_t mode, const char* key, uint32_t size, uint32_t blockSize);

    bool isReadable() override;
    bool isWritable() override;
    bool isSeekable() override;
    uint32_t tell() override;
    void close() override;
    // Writes the buffered block (padded), flushes the inner stream and
    // rebuilds the key schedule; the position moves to the inner stream's.
    void flush() override;
    // Reads nothing at or past the plain size.
    uint32_t read(void* destination, uint32_t n) override;
    uint32_t readAsync(void* destination, uint32_t n) override;
    uint32_t write(const void* source, uint32_t n) override;
    // Only ever shrinks; the inner stream is resized to match.
    void resize(uint32_t n) override;
    uint32_t getSize() override;
    // A target before the start becomes 0.
    uint32_t seek(int32_t offset, uint32_t origin) override;
    // Works on an unseekable inner stream too.
    void skip(int32_t n) override;

private:
    // The buffer, allocated (zeroed) when missing; false when it cannot be.
    bool ensureBlock();
    void dropBlock();
    // Reads the inner stream's next block into the buffer and deciphers it.
    void readBlock();
    // Before a write into a block that holds data already: reads and
    // deciphers it, then steps the inner stream back over it.
    void loadExistingBlock();

    uint32_t mMode = 0;
    KxCipher mCipher;
    KxString mKey;
    KxStream* mpInner = nullptr;
    uint32_t mPosition = 0;     // in plain bytes
    uint32_t mSize = 0;         // the plain size
    uint8_t* mpBlock = nullptr; // one deciphered block
    uint32_t mBlockStart = 0;   // a multiple of the block size
    uint32_t mBlockSize = 0;    // a multiple of 8
    KxAllocator* mpAllocator = nullptr;
};
