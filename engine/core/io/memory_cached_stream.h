#pragma once
#include "engine/core/base/string.h"
#include "engine/core/io/stream.h"

class KxAllocator;
class KxFile;

// A stream kept in a scratch file and seen through a memory window of a
// fixed size: only the window's bytes are in memory, and moving the window
// writes it back whole and reads the next one. The scratch file is created
// empty on first need and owned by the stream.
class KxMemoryCachedStream : public KxStream {
    KX_DTI_DECLARE(KxMemoryCachedStream)

public:
    KxMemoryCachedStream();
    ~KxMemoryCachedStream() override;

    // Closes what is open and sets the scratch file's path and the window
    // size. False (nothing set) for a window size of 0.
    bool open(const char* scratchPath, uint32_t windowSize);

    bool isReadable() override;
    bool isWritable() override;
    bool isSeekable() override;
    uint32_t tell() override;
    // Writes the window back and drops the file; path and window size stay.
    void close() override;
    // Writes the whole window back.
    void flush() override;
    uint32_t read(void* destination, uint32_t n) override;
    uint32_t write(const void* source, uint32_t n) override;
    // Only ever shrinks.
    void resize(uint32_t n) override;
    uint32_t getSize() override;
    // A target past the size is refused (the position stays); one before
    // the start becomes 0.
    uint32_t seek(int32_t offset, uint32_t origin) override;

private:
    // The scratch file, opened when needed; false when it is not writable.
    bool openFile();
    // Moves the position on by count; false when the window could not follow.
    bool advance(uint32_t count);

    uint8_t* mpWindow = nullptr;
    uint32_t mPosition = 0;
    uint32_t mWindowSize = 0;
    uint32_t mWindowStart = 0; // a multiple of the window size
    uint32_t mSize = 0;        // one past the highest byte written
    KxString mPath;
    KxFile* mpFile = nullptr;
    KxAllocator* mpAllocator = nullptr;
};
