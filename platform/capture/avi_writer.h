#pragma once
#include <cstdint>
#include <vector>

namespace platform::capture {

// What a film of uncompressed frames is made of: W x H 24-bit bottom-up
// DIB frames shown at rate / scale frames a second.
struct AviFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t scale = 1000;
    uint32_t rate = 60000;
    // The frame count announced until the file is closed.
    uint32_t length = 0;
    const char* streamName = "";
};

// Writes an AVI file (RIFF) with one video stream of uncompressed "DIB "
// frames, every frame a key frame, and an index. Stands in for the
// platform's film library: no compressor is offered. Frame data is handed
// over in pieces so that a frame never has to be held whole. The frame
// count and sizes are written back when the file is closed.
class AviWriter {
public:
    AviWriter() = default;
    ~AviWriter();
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Creates the file (system path) and writes the headers; false (no
    // file left open) when it cannot, or when the size is 0.
    bool open(const char* path, const AviFormat& format);
    // One frame: begin, its bytes (rows padded to 4 bytes, bottom row
    // first), end. A frame that would pass the 4 GiB the RIFF sizes hold,
    // or whose byte count is not the image size, is refused.
    bool beginFrame();
    bool writeFrameData(const void* bytes, uint32_t size);
    bool endFrame();
    // Writes the index and the final sizes and closes; false when any of
    // it could not be written. Nothing when not open.
    bool close();

    bool isOpen() const { return mFd >= 0; }
    uint32_t getFrameCount() const { return uint32_t(mFrameOffsets.size()); }
    // Bytes of one frame: rows of width x 3 bytes padded to 4, times height.
    static uint32_t imageSize(uint32_t width, uint32_t height);

private:
    int mFd = -1;
    uint32_t mImageSize = 0;
    uint64_t mEnd = 0;
    // The offset of each frame's chunk from the "movi" tag.
    std::vector<uint32_t> mFrameOffsets;
    uint64_t mFrameStart = 0;
    uint32_t mFrameWritten = 0;
    bool mbInFrame = false;
    bool mbFailed = false;
};

} // namespace platform::capture
