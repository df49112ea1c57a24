#pragma once
#include "engine/core/io/stream.h"

class KxAllocator;

// A stream over a block of memory. The size is also the block's capacity:
// reads stop there. An owning stream frees its block at close and grows it
// by doubling when a write does not fit; any other stream refuses such a
// write and records it in hasError. A block the stream allocated itself is
// always freed at close, owning or not.
class KxMemoryStream : public KxStream {
    KX_DTI_DECLARE(KxMemoryStream)

public:
    enum Flag : uint32_t {
        FLAG_READ = 1,
        FLAG_WRITE = 2,
        FLAG_OWN = 4, // frees the block at close and may grow it
    };
    enum Status : uint32_t { STATUS_OVERFLOW = 1 };

    // Owned blocks of a stream grown from nothing start at this size.
    static constexpr uint32_t kFirstGrowth = 16;

    // A growable write stream: 4096 bytes from the TEMPORARY category.
    KxMemoryStream();
    // Allocates capacity bytes from the allocator, or from the TEMPORARY
    // category's one when none is given. A capacity of 0 allocates nothing;
    // an owning stream then grows a block on its first write.
    KxMemoryStream(uint32_t capacity, uint32_t flags, KxAllocator* allocator = nullptr);
    // Wraps a block. Given a size, the block is never freed or grown
    // (FLAG_OWN is dropped); an owned block must come from the TEMPORARY
    // category's allocator.
    KxMemoryStream(void* block, uint32_t size, uint32_t flags);
    ~KxMemoryStream() override;

    bool isReadable() override;
    bool isWritable() override;
    bool isSeekable() override;
    uint32_t tell() override;
    void close() override;
    uint32_t read(void* destination, uint32_t n) override;
    uint32_t readAsync(void* destination, uint32_t n) override;
    uint32_t write(const void* source, uint32_t n) override;
    // Grows an owned block to n bytes, keeping its contents.
    void resize(uint32_t n) override;
    uint32_t getSize() override;
    // The end origin counts back from the end. A target before the start
    // becomes 0, one past the size the size.
    uint32_t seek(int32_t offset, uint32_t origin) override;

    virtual void* getBuffer();
    // A write did not fit.
    virtual bool hasError();

private:
    // Replaces the block by one of the new size keeping the first count
    // bytes; false (nothing changed) when it cannot be allocated.
    bool reallocate(uint32_t size, uint32_t count);

    uint8_t* mpBlock = nullptr;
    uint32_t mPosition = 0;
    uint32_t mSize = 0;
    uint32_t mFlags = 0;
    uint32_t mStatus = 0;
    KxAllocator* mpAllocator = nullptr;
    // The block came from the capacity constructor.
    bool mbAllocated = false;
};
