#pragma once
#include "engine/core/io/stream.h"

class KxAllocator;

// The clipboard as a stream. Reading works on a copy of one format's data
// taken at open; writing fills a growing buffer that close puts on the
// clipboard (replacing every format) followed by a zero byte.
class KxClipboardStream : public KxStream {
    KX_DTI_DECLARE(KxClipboardStream)

public:
    enum Mode : uint32_t { MODE_READ = 1, MODE_WRITE = 2 };

    // The plain-text format.
    static constexpr uint32_t kFormatText = 1;
    // Write buffers start at least this large, so doubling always grows.
    static constexpr uint32_t kMinCapacity = 64;

    KxClipboardStream();
    ~KxClipboardStream() override;

    // Closes what is open. Reading: false when the format has no data or
    // it cannot be copied. Writing: false when the buffer cannot be had.
    bool open(uint32_t mode, uint32_t format, uint32_t capacity = kMinCapacity);

    bool isReadable() override;
    bool isWritable() override;
    bool isSeekable() override;
    uint32_t tell() override;
    void close() override;
    uint32_t read(void* destination, uint32_t n) override;
    uint32_t write(const void* source, uint32_t n) override;
    // Writing: grows the buffer to n bytes.
    void resize(uint32_t n) override;
    // Reading: the data's size; writing: the buffer's capacity.
    uint32_t getSize() override;
    // The end origin counts back from the end. A target before the start
    // becomes 0, one past the size the size (a writer: the size - 1).
    uint32_t seek(int32_t offset, uint32_t origin) override;

private:
    // Replaces the buffer by one of the capacity, keeping the written bytes.
    bool grow(uint32_t capacity);

    uint8_t* mpData = nullptr;
    uint32_t mPosition = 0;
    uint32_t mFormat = 0;
    uint32_t mSize = 0;
    uint32_t mMode = 0;
    KxAllocator* mpAllocator = nullptr;
};
