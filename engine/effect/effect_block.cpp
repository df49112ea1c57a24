#include "engine/effect/effect_block.h"

#include <cstring>

#include "engine/core/io/stream.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/object/dti.h"
#include "engine/framework/little_endian.h"
#include "engine/framework/stream_read.h"

namespace {

KxAllocator* temporaryAllocator()
{
    return KxAllocator::getCategoryAllocator(KxMemoryAllocator::TEMPORARY);
}

} // namespace

bool EffectBlock::allocate(const KxDTI& owner, uint32_t size)
{
    reset();
    if (size == 0)
        return false;
    KxAllocator* allocator = owner.getAllocator();
    void* p = allocator ? allocator->allocate(size, 16) : nullptr;
    if (!p)
        return false;
    std::memset(p, 0, size);
    mpAllocator = allocator;
    mpData = static_cast<uint8_t*>(p);
    mSize = size;
    return true;
}

void EffectBlock::reset()
{
    if (mpData)
        mpAllocator->free(mpData);
    mpAllocator = nullptr;
    mpData = nullptr;
    mSize = 0;
}

EffectFileImage::EffectFileImage(KxStream* stream)
{
    const uint32_t size = stream ? stream->getSize() : 0;
    if (size == 0)
        return;
    mpAllocator = temporaryAllocator();
    mpData = mpAllocator ? static_cast<uint8_t*>(mpAllocator->allocate(size, 16)) : nullptr;
    if (!mpData)
        return;
    if (readUpTo(stream, mpData, size) != size) {
        mpAllocator->free(mpData);
        mpData = nullptr;
        return;
    }
    mSize = size;
}

EffectFileImage::~EffectFileImage()
{
    if (mpData)
        mpAllocator->free(mpData);
}

bool EffectFileImage::startsWith(const uint8_t (&magic)[4], uint32_t version, uint32_t headerSize) const
{
    return mpData && mSize >= headerSize && headerSize >= 8 && std::memcmp(mpData, magic, 4) == 0 &&
           nLittleEndian::read32(mpData + 4) == version;
}

EffectSaveImage::EffectSaveImage(const uint8_t (&magic)[4], uint32_t version, uint32_t headerSize, const uint8_t* body,
                                 uint32_t bodySize)
{
    const uint64_t size = uint64_t(headerSize) + bodySize;
    if (headerSize < 8 || size > 0xFFFFFFFFu)
        return;
    mpAllocator = temporaryAllocator();
    mpData = mpAllocator ? static_cast<uint8_t*>(mpAllocator->allocate(uint32_t(size), 16)) : nullptr;
    if (!mpData)
        return;
    mSize = uint32_t(size);
    std::memset(mpData, 0, headerSize);
    std::memcpy(mpData, magic, 4);
    nLittleEndian::write32(mpData + 4, version);
    if (bodySize)
        std::memcpy(mpData + headerSize, body, bodySize);
}

EffectSaveImage::~EffectSaveImage()
{
    if (mpData)
        mpAllocator->free(mpData);
}

bool EffectSaveImage::writeTo(KxStream* stream) const
{
    return mpData && stream && stream->write(mpData, mSize) == mSize;
}
