#include "engine/framework/inflate_stream.h"

#include <algorithm>

cInflateStream::~cInflateStream()
{
    end();
}

bool cInflateStream::begin(uint32_t size)
{
    end();
    mZ = z_stream{};
    // inflateInit passes the zlib version this program was built with.
    if (inflateInit(&mZ) != Z_OK)
        return false;
    mbActive = true;
    mbEnded = false;
    mbFailed = false;
    mSize = size;
    mDelivered = 0;
    return true;
}

void cInflateStream::end()
{
    if (mbActive)
        inflateEnd(&mZ);
    mbActive = false;
}

bool cInflateStream::pump(uint8_t* out, uint32_t n, uint32_t* produced)
{
    mZ.next_out = out;
    mZ.avail_out = n;
    while (mZ.avail_out > 0 && !mbEnded) {
        if (mZ.avail_in == 0) {
            const uint8_t* data = nullptr;
            uint32_t length = 0;
            if (!nextInput(&data, &length) || length == 0)
                return false;
            mZ.next_in = const_cast<Bytef*>(data);
            mZ.avail_in = length;
        }
        const int result = inflate(&mZ, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            mbEnded = true;
        else if (result != Z_OK && !(result == Z_BUF_ERROR && mZ.avail_in == 0))
            return false;
    }
    *produced = n - mZ.avail_out;
    return true;
}

uint32_t cInflateStream::read(void* destination, uint32_t n)
{
    if (!mbActive || mbFailed || n == 0 || mDelivered >= mSize)
        return 0;
    n = std::min(n, mSize - mDelivered);
    uint32_t produced = 0;
    bool ok = pump(static_cast<uint8_t*>(destination), n, &produced);
    mDelivered += produced;
    if (ok && mDelivered == mSize && !mbEnded) {
        // The declared size is all there is: the zlib stream must end here.
        uint8_t extra = 0;
        uint32_t more = 0;
        ok = pump(&extra, 1, &more) && more == 0 && mbEnded;
    }
    afterRead(mZ.total_in);
    if (!ok) {
        mbFailed = true;
        return 0;
    }
    return produced;
}
