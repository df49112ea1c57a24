#pragma once
#include <atomic>
#include <cstdint>

#include "engine/core/io/file.h"
#include "engine/core/io/file_stream.h"
#include "platform/critical_section.h"
#include "platform/film/film_reader.h"

// The byte source a film reader reads through: a loose file or a memory
// block held by a film resource (the block is not owned). Reference
// counted; only the count is guarded, since one reader thread reads it.
// Positions are kept in 64 bits and clamped to the size.
class cMovieStream : public platform::film::ByteSource {
public:
    using StatData = platform::film::StreamStat;

    static constexpr uint32_t kTypeStream = 2;
    static constexpr uint32_t kStatNoName = 1;

    // Seek origins.
    enum Origin : uint32_t { SEEK_SET_ORIGIN = 0, SEEK_CUR_ORIGIN = 1, SEEK_END_ORIGIN = 2 };

    // A stream with one reference and neither source.
    cMovieStream();
    cMovieStream(const cMovieStream&) = delete;
    cMovieStream& operator=(const cMovieStream&) = delete;

    uint32_t QueryInterface(uint32_t iid, void** out);
    uint32_t AddRef();
    // The last reference destroys the stream.
    uint32_t Release();

    // S_FALSE when nothing is left to read.
    uint32_t Read(void* buffer, uint32_t count, uint32_t* read) override;
    uint32_t Seek(int64_t move, uint32_t origin, uint64_t* newPosition) override;
    uint32_t Stat(StatData* stat, uint32_t flag) override;
    uint32_t Write(const void* buffer, uint32_t count, uint32_t* written);
    uint32_t SetSize(uint64_t size);
    uint32_t CopyTo(cMovieStream* target, uint64_t count, uint64_t* read, uint64_t* written);
    uint32_t Commit(uint32_t flags);
    uint32_t Revert();
    uint32_t LockRegion(uint64_t offset, uint64_t count, uint32_t type);
    uint32_t UnlockRegion(uint64_t offset, uint64_t count, uint32_t type);
    uint32_t Clone(cMovieStream** out);

    // Reads the file from now on; false when it cannot be opened.
    bool openFile(const char* path);
    // Reads the block from now on, from its first byte.
    void setMemory(const uint8_t* block, uint32_t size);
    // From now on every read and seek fails, so that a reader blocked on
    // this source returns; safe from any thread.
    void abort();

    uint32_t getRefCount() const { return mRefCount; }

private:
    ~cMovieStream() override;

    bool isFileReadable() { return mFileStream.isReadable(); }

    uint32_t mRefCount = 1;
    KxFile mFile;
    KxFileStream mFileStream;
    platform::CriticalSection mLock;
    const uint8_t* mpBlock = nullptr;
    uint64_t mSize = 0;
    uint64_t mPosition = 0;
    std::atomic<bool> mbAborted{false};
};
