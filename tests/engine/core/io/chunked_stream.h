#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/io/stream.h"

// A stream for the JSON tests and fuzz target: reads hand out the input at
// most piece bytes at a time; writes are kept up to a limit and the bytes
// past it are refused.
class ChunkedStream : public KxStream {
public:
    explicit ChunkedStream(std::string_view input = {}, uint32_t piece = UINT32_MAX, size_t writeLimit = SIZE_MAX)
        : mInput(input), mPiece(piece), mWriteLimit(writeLimit)
    {}

    bool isReadable() override { return true; }
    bool isWritable() override { return true; }
    uint32_t read(void* destination, uint32_t n) override
    {
        const size_t count = std::min<size_t>({n, mPiece, mInput.size() - mPosition});
        std::memcpy(destination, mInput.data() + mPosition, count);
        mPosition += count;
        return uint32_t(count);
    }
    uint32_t write(const void* source, uint32_t n) override
    {
        const size_t count = std::min<size_t>(n, mWriteLimit - mWritten.size());
        mWritten.append(static_cast<const char*>(source), count);
        ++mWrites;
        return uint32_t(count);
    }

    const std::string& written() const { return mWritten; }
    uint32_t writes() const { return mWrites; }

private:
    std::string_view mInput;
    size_t mPosition = 0;
    uint32_t mPiece;
    size_t mWriteLimit;
    std::string mWritten;
    uint32_t mWrites = 0;
};
