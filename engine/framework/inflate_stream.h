#pragma once
#include <cstdint>
#include <zlib.h>

#include "engine/core/io/stream.h"

// A read-only stream that inflates one zlib stream of a known size from
// compressed runs its subclass supplies: the base of the archive readers'
// entry streams. Output stops at the declared size; a zlib error, input
// that runs out, or data that goes on past the declared size make the read
// answer 0 and the stream failed. Used by one thread at a time.
class cInflateStream : public KxStream {
public:
    cInflateStream() = default;
    ~cInflateStream() override;

    bool isReadable() override { return true; }
    bool isWritable() override { return false; }
    bool isSeekable() override { return false; }
    uint32_t tell() override { return mDelivered; }
    uint32_t getSize() override { return mSize; }
    uint32_t read(void* destination, uint32_t n) override;

    bool hasFailed() const { return mbFailed; }

protected:
    // Starts a new zlib stream that inflates to size bytes; false when zlib
    // cannot start one.
    bool begin(uint32_t size);
    // Drops the inflation state.
    void end();
    // The next run of compressed input; false when there is none.
    virtual bool nextInput(const uint8_t** data, uint32_t* length) = 0;
    // Runs after every read with the compressed bytes taken so far.
    virtual void afterRead(uint64_t consumed) { (void)consumed; }

private:
    // Inflates into out until n bytes are there or the zlib stream ends;
    // false on an error or missing input.
    bool pump(uint8_t* out, uint32_t n, uint32_t* produced);

    z_stream mZ{};
    bool mbActive = false;
    bool mbEnded = false;
    bool mbFailed = false;
    uint32_t mSize = 0;
    uint32_t mDelivered = 0;
};
