#include "platform/capture/avi_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/file_system.h"

namespace platform::capture {

namespace {

// Where the headers put the values that are written back at close.
constexpr uint32_t kRiffSizeAt = 4;
constexpr uint32_t kTotalFramesAt = 48;
constexpr uint32_t kStreamLengthAt = 140;
constexpr uint32_t kMoviSizeAt = 234;
// The "movi" tag; frame offsets in the index count from it.
constexpr uint32_t kMoviTagAt = 238;
constexpr uint32_t kHeaderSize = 242;
constexpr uint32_t kChunkHeader = 8;
constexpr uint32_t kIndexEntry = 16;
constexpr uint32_t kKeyFrame = 0x10;
constexpr uint32_t kHasIndex = 0x10;
// The stream name's room in its chunk (a terminator included).
constexpr uint32_t kNameRoom = 9;

// Little-endian bytes, field by field.
class Bytes {
public:
    void tag(const char (&text)[5]) { mBytes.insert(mBytes.end(), text, text + 4); }
    void u16(uint32_t v)
    {
        mBytes.push_back(uint8_t(v));
        mBytes.push_back(uint8_t(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void zeros(uint32_t n) { mBytes.insert(mBytes.end(), n, 0); }
    void bytes(const void* source, uint32_t n)
    {
        const auto* p = static_cast<const uint8_t*>(source);
        mBytes.insert(mBytes.end(), p, p + n);
    }
    size_t size() const { return mBytes.size(); }
    const uint8_t* data() const { return mBytes.data(); }

private:
    std::vector<uint8_t> mBytes;
};

bool writeAll(int fd, const void* bytes, uint32_t size)
{
    return writeFile(fd, bytes, size) == int64_t(size);
}

bool writeU32At(int fd, uint64_t offset, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return seekFile(fd, int64_t(offset), SeekOrigin::Begin) == int64_t(offset) && writeAll(fd, bytes, 4);
}

} // namespace

AviWriter::~AviWriter()
{
    close();
}

uint32_t AviWriter::imageSize(uint32_t width, uint32_t height)
{
    return ((width * 3 + 3) & ~3u) * height;
}

bool AviWriter::open(const char* path, const AviFormat& format)
{
    close();
    const uint64_t image = uint64_t((uint64_t(format.width) * 3 + 3) & ~uint64_t(3)) * format.height;
    if (!path || image == 0 || image > 0xFFFFFFFFull - kHeaderSize || format.rate == 0)
        return false;
    mImageSize = uint32_t(image);
    const uint32_t microseconds = uint32_t(1000000ull * format.scale / format.rate);
    const uint32_t bytesPerSecond =
        uint32_t(std::min<uint64_t>(image * format.rate / (format.scale ? format.scale : 1), 0xFFFFFFFFu));
    Bytes b;
    b.tag("RIFF");
    b.u32(0);
    b.tag("AVI ");
    b.tag("LIST");
    b.u32(210);
    b.tag("hdrl");
    b.tag("avih");
    b.u32(56);
    b.u32(microseconds);
    b.u32(bytesPerSecond);
    b.u32(0);
    b.u32(kHasIndex);
    b.u32(0); // total frames
    b.u32(0);
    b.u32(1);
    b.u32(mImageSize);
    b.u32(format.width);
    b.u32(format.height);
    b.zeros(16);
    b.tag("LIST");
    b.u32(134);
    b.tag("strl");
    b.tag("strh");
    b.u32(56);
    b.tag("vids");
    b.tag("DIB ");
    b.u32(0);
    b.u16(0);
    b.u16(0);
    b.u32(0);
    b.u32(format.scale);
    b.u32(format.rate);
    b.u32(0);
    b.u32(format.length);
    b.u32(mImageSize);
    b.u32(0xFFFFFFFF); // default quality
    b.u32(0);
    b.u16(0);
    b.u16(0);
    b.u16(format.width);
    b.u16(format.height);
    b.tag("strf");
    b.u32(40);
    b.u32(40);
    b.u32(format.width);
    b.u32(format.height);
    b.u16(1);
    b.u16(24);
    b.u32(0);
    b.u32(mImageSize);
    b.zeros(16);
    b.tag("strn");
    b.u32(kNameRoom);
    // The name, its terminator and a pad byte to an even chunk end.
    char name[kNameRoom + 1] = {};
    std::strncpy(name, format.streamName ? format.streamName : "", kNameRoom - 1);
    b.bytes(name, kNameRoom + 1);
    b.tag("LIST");
    b.u32(4);
    b.tag("movi");

    mFd = openFile(path, FileAccess::ReadWrite, FileCreation::CreateAlways);
    if (mFd < 0)
        return false;
    if (!writeAll(mFd, b.data(), uint32_t(b.size()))) {
        closeFile(mFd);
        mFd = -1;
        return false;
    }
    mEnd = b.size();
    mFrameOffsets.clear();
    mbInFrame = false;
    mbFailed = false;
    return true;
}

bool AviWriter::beginFrame()
{
    if (mFd < 0 || mbInFrame)
        return false;
    const uint64_t index = uint64_t(mFrameOffsets.size() + 1) * kIndexEntry + kChunkHeader;
    if (mEnd + kChunkHeader + mImageSize + index > 0xFFFFFFFFull)
        return false;
    Bytes b;
    b.tag("00db");
    b.u32(mImageSize);
    if (seekFile(mFd, int64_t(mEnd), SeekOrigin::Begin) != int64_t(mEnd) ||
        !writeAll(mFd, b.data(), uint32_t(b.size()))) {
        mbFailed = true;
        return false;
    }
    mFrameStart = mEnd;
    mFrameWritten = 0;
    mbInFrame = true;
    return true;
}

bool AviWriter::writeFrameData(const void* bytes, uint32_t size)
{
    if (!mbInFrame || size > mImageSize - mFrameWritten)
        return false;
    if (!writeAll(mFd, bytes, size)) {
        mbFailed = true;
        return false;
    }
    mFrameWritten += size;
    return true;
}

bool AviWriter::endFrame()
{
    if (!mbInFrame)
        return false;
    mbInFrame = false;
    if (mFrameWritten != mImageSize) {
        // The chunk is dropped: the next frame is written over it.
        seekFile(mFd, int64_t(mFrameStart), SeekOrigin::Begin);
        return false;
    }
    mFrameOffsets.push_back(uint32_t(mFrameStart - kMoviTagAt));
    mEnd = mFrameStart + kChunkHeader + mImageSize;
    return true;
}

bool AviWriter::close()
{
    if (mFd < 0)
        return false;
    mbInFrame = false;
    bool ok = !mbFailed;
    Bytes index;
    index.tag("idx1");
    index.u32(uint32_t(mFrameOffsets.size() * kIndexEntry));
    for (uint32_t offset : mFrameOffsets) {
        index.tag("00db");
        index.u32(kKeyFrame);
        index.u32(offset);
        index.u32(mImageSize);
    }
    const uint32_t frames = uint32_t(mFrameOffsets.size());
    ok = seekFile(mFd, int64_t(mEnd), SeekOrigin::Begin) == int64_t(mEnd) &&
         writeAll(mFd, index.data(), uint32_t(index.size())) && ok;
    const uint64_t fileSize = mEnd + index.size();
    ok = setFileSize(mFd, fileSize) && ok;
    ok = writeU32At(mFd, kRiffSizeAt, uint32_t(fileSize - 8)) && ok;
    ok = writeU32At(mFd, kMoviSizeAt, uint32_t(mEnd - kMoviTagAt)) && ok;
    ok = writeU32At(mFd, kTotalFramesAt, frames) && ok;
    ok = writeU32At(mFd, kStreamLengthAt, frames) && ok;
    ok = closeFile(mFd) && ok;
    mFd = -1;
    return ok;
}

} // namespace platform::capture
