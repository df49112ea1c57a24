#pragma once
#include <cstdint>

class KxAllocator;
class KxDTI;
class KxStream;

// An owned, zero-filled, 16-byte aligned block from the allocator of a
// class's memory category; the effect resources keep their file blocks in
// one and read them only through bounds-checked accessors.
class EffectBlock {
public:
    EffectBlock() = default;
    ~EffectBlock() { reset(); }
    EffectBlock(const EffectBlock&) = delete;
    EffectBlock& operator=(const EffectBlock&) = delete;

    // Frees the old block; false (and empty) for 0 bytes or a failed
    // allocation.
    bool allocate(const KxDTI& owner, uint32_t size);
    void reset();

    uint8_t* data() const { return mpData; }
    uint32_t size() const { return mSize; }
    explicit operator bool() const { return mpData != nullptr; }
    // True when [offset, offset + bytes) lies inside the block.
    bool holds(uint64_t offset, uint64_t bytes) const { return mpData && offset + bytes <= mSize; }

private:
    KxAllocator* mpAllocator = nullptr;
    uint8_t* mpData = nullptr;
    uint32_t mSize = 0;
};

// A whole stream read into a block of the TEMPORARY category: empty when the
// stream has no size, the block cannot be had or the read comes up short.
class EffectFileImage {
public:
    explicit EffectFileImage(KxStream* stream);
    ~EffectFileImage();
    EffectFileImage(const EffectFileImage&) = delete;
    EffectFileImage& operator=(const EffectFileImage&) = delete;

    const uint8_t* data() const { return mpData; }
    uint32_t size() const { return mSize; }
    // True when the image holds at least headerSize bytes starting with the
    // four-byte magic and, at offset 4, the 32-bit version.
    bool startsWith(const uint8_t (&magic)[4], uint32_t version, uint32_t headerSize) const;

private:
    KxAllocator* mpAllocator = nullptr;
    uint8_t* mpData = nullptr;
    uint32_t mSize = 0;
};

// One buffer of the TEMPORARY category for a save image: the four-byte
// magic, at offset 4 the 32-bit version, the rest of the header zero for the
// caller to fill through data(), and the body after the header. The bytes go
// to the stream in one write.
class EffectSaveImage {
public:
    EffectSaveImage(const uint8_t (&magic)[4], uint32_t version, uint32_t headerSize, const uint8_t* body,
                    uint32_t bodySize);
    ~EffectSaveImage();
    EffectSaveImage(const EffectSaveImage&) = delete;
    EffectSaveImage& operator=(const EffectSaveImage&) = delete;

    uint8_t* data() const { return mpData; }
    // True when the stream took every byte.
    bool writeTo(KxStream* stream) const;

private:
    KxAllocator* mpAllocator = nullptr;
    uint8_t* mpData = nullptr;
    uint32_t mSize = 0;
};
