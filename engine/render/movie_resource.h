#pragma once
#include <cstdint>

#include "engine/core/base/string.h"
#include "engine/framework/resource.h"

// A film resource: the film player either reopens a loose file itself
// (the disk kinds) or plays the whole file from memory (the memory kinds).
// The base creates nothing.
class rMovie : public cResource {
    KX_DTI_DECLARE(rMovie)

public:
    rMovie();
    ~rMovie() override;

    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;

    virtual bool isOnMemory() { return false; }
    virtual bool isOnDisk() { return false; }
    // The memory block of a memory kind; null otherwise.
    virtual const uint8_t* getData() { return nullptr; }
    virtual uint32_t getDataSize() { return 0; }
    // The path of a disk kind (empty when it has none); null otherwise.
    virtual const char* getFilePath() { return nullptr; }
};

// Remembers the path of the loose file it was loaded from; no film bytes
// are read.
class rMovieOnDisk : public rMovie {
    KX_DTI_DECLARE(rMovieOnDisk)

public:
    static constexpr uint32_t kAttr = 0x810;

    rMovieOnDisk();
    ~rMovieOnDisk() override;

    const char* getExtension() override { return "wmv"; }
    // False unless the stream is a file stream: a disk film cannot come
    // from an archive.
    bool load(KxStream* stream) override;
    void unload() override;

    bool isOnDisk() override { return true; }
    const char* getFilePath() override { return mFilePath.getText(); }

private:
    KxString mFilePath;
};

class rMovieOnDiskInterMediate : public rMovieOnDisk {
    KX_DTI_DECLARE(rMovieOnDiskInterMediate)

public:
    static constexpr uint32_t kAttr = 0x808;

    rMovieOnDiskInterMediate();
    ~rMovieOnDiskInterMediate() override;
};

// Holds the whole film file in a block of its own.
class rMovieOnMemory : public rMovie {
    KX_DTI_DECLARE(rMovieOnMemory)

public:
    static constexpr uint32_t kAttr = 0x10;

    rMovieOnMemory();
    ~rMovieOnMemory() override;

    const char* getExtension() override { return "mem.wmv"; }
    // Reads the whole stream. A short read still loads; the size is then
    // the bytes that arrived, so the player never reads past them.
    bool load(KxStream* stream) override;
    // Frees the block; the size stays.
    void unload() override;

    bool isOnMemory() override { return true; }
    const uint8_t* getData() override { return mpData; }
    uint32_t getDataSize() override { return mDataSize; }

private:
    void freeData();

    uint8_t* mpData = nullptr;
    uint32_t mDataSize = 0;
};

class rMovieOnMemoryInterMediate : public rMovieOnMemory {
    KX_DTI_DECLARE(rMovieOnMemoryInterMediate)

public:
    static constexpr uint32_t kAttr = 0x8;

    rMovieOnMemoryInterMediate();
    ~rMovieOnMemoryInterMediate() override;
};
