#include "engine/core/io/stream.h"

#include <algorithm>

KX_DTI_DEFINE(KxStream, KxObject, 0, 0)

KxStream::~KxStream() = default;

bool KxStream::isReadable()
{
    return false;
}

bool KxStream::isWritable()
{
    return false;
}

bool KxStream::isSeekable()
{
    return false;
}

bool KxStream::isAsync()
{
    return false;
}

uint32_t KxStream::tell()
{
    return 0;
}

void KxStream::close() {}

void KxStream::flush() {}

uint32_t KxStream::read(void*, uint32_t)
{
    return 0;
}

uint32_t KxStream::readAsync(void*, uint32_t)
{
    return 0;
}

void KxStream::wait() {}

bool KxStream::isBusy()
{
    return false;
}

uint32_t KxStream::write(const void*, uint32_t)
{
    return 0;
}

void KxStream::resize(uint32_t) {}

uint32_t KxStream::getSize()
{
    return 0;
}

bool KxStream::seekTarget(int32_t offset, uint32_t origin, uint32_t position, uint32_t size, int64_t* target)
{
    switch (origin) {
        case ORIGIN_BEGIN:
            *target = offset;
            return true;
        case ORIGIN_CURRENT:
            *target = int64_t(position) + offset;
            return true;
        case ORIGIN_END:
            *target = int64_t(size) - offset;
            return true;
        default:
            return false;
    }
}

uint32_t KxStream::seek(int32_t, uint32_t)
{
    return 0;
}

void KxStream::skip(int32_t n)
{
    if (n <= 0)
        return;
    if (isSeekable()) {
        seek(n, ORIGIN_CURRENT);
        return;
    }
    // Each piece counts whole, whatever the read returns, so a stream at
    // its end cannot hold the loop.
    unsigned char scratch[kSkipPiece];
    for (int64_t remaining = n; remaining > 0; remaining -= kSkipPiece)
        read(scratch, static_cast<uint32_t>(std::min<int64_t>(remaining, kSkipPiece)));
}

bool KxStream::isAvailable()
{
    return true;
}
