#pragma once
#include <cstdint>

#include "engine/framework/inflate_stream.h"
#include "engine/framework/resource.h"

class KxAllocator;

// A resource archive: a file below the native root holding many resources
// of any class, each a zlib stream. Loading it creates, caches and loads
// them all; while it lives it holds one reference to each. "ARC\0"
// archives are plain, "ARCC" ones enciphered (the key comes from sKeyHook
// alone), "ARCS" ones only gather references to resources already cached.
// Archive files are untrusted: every count, offset and size is checked
// against the file, and a bad archive fails with a log line. An archive
// never holds itself or an archive whose load encloses its own (a cycle
// would never be freed, and the pipeline would reload a live archive), and
// the sizes its entries declare add up to at most kMaxInflateRatio times
// its file: entries that share compressed bytes cannot multiply its memory.
class rArchive : public cResource {
    KX_DTI_DECLARE(rArchive)

public:
    static constexpr uint32_t kMagicPlain = 0x00435241;      // "ARC\0"
    static constexpr uint32_t kMagicReferences = 0x53435241; // "ARCS"
    static constexpr uint32_t kMagicEnciphered = 0x43435241; // "ARCC"
    static constexpr uint16_t kVersion = 7;
    static constexpr uint32_t kHeaderSize = 8;
    static constexpr uint32_t kEntrySize = 80;
    static constexpr uint32_t kReferenceSize = 8;
    static constexpr uint32_t kEntryPathSize = 64;
    // Entry size word: bits 0-28 the size, 29-31 the quality adjustment.
    static constexpr uint32_t kSizeMask = 0x1FFFFFFF;
    // No zlib stream inflates to more than about 1032 times its size.
    static constexpr uint32_t kMaxInflateRatio = 1032;
    static constexpr uint32_t kKeyCapacity = 64;

    // Writes the key text (at most capacity - 1 characters) and answers
    // true, or answers false.
    using KeyHook = bool (*)(char* key, uint32_t capacity, rArchive* archive);
    // Whether the entry is to be loaded.
    using EntryFilter = bool (*)(uintptr_t context, const char* archivePath, const KxDTI* type, const char* entryPath);

    // None installed by the program.
    static KeyHook sKeyHook;
    static EntryFilter sEntryFilter;
    static uintptr_t sEntryFilterContext;

    class DecompressStream;

    // Marks, for its scope, the archive whose entries this thread loads:
    // archives loaded meanwhile on this thread take it as their parent.
    class LoadScope {
    public:
        explicit LoadScope(rArchive* archive);
        ~LoadScope();
        LoadScope(const LoadScope&) = delete;
        LoadScope& operator=(const LoadScope&) = delete;

    private:
        rArchive* mpPrevious;
    };

    rArchive();
    ~rArchive() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "arc"; }
    bool load(KxStream* stream) override;
    bool save(KxStream*) override { return false; }
    void unload() override;

    uint32_t getResourceNum() const { return mEntryCount; }
    // The entry's resource; none for entries not loaded.
    cResource* getEntry(uint32_t index) const;
    // Present entries' sizes; a nested archive counts 8 + 8 per entry.
    uint32_t getTotalSize() const;
    // Uncompressed sizes of all entries as the table declares them.
    uint32_t getDeclaredSize() const { return mDeclaredSize; }
    uint32_t getProcessedSize() const { return mProcessedSize; }
    bool isEnciphered() const { return mbEnciphered; }
    // The resource key is this archive's or that of an archive whose load
    // encloses this one's.
    bool isLoadingKey(uint64_t key) const;

private:
    struct Entry;

    // load without the parent bookkeeping.
    bool loadFrom(KxStream* stream);
    bool allocateEntries(uint32_t count);
    bool loadReferences(KxStream* stream, uint32_t count, uint32_t fileSize);
    // Reads and checks the entry table; false with a log line when it does
    // not fit the file.
    bool readTable(KxStream* stream, Entry* entries, uint32_t count, uint32_t fileSize);
    bool loadSequential(KxStream* data, const Entry* entries, uint32_t count);
    bool loadParallel(KxStream* data, const Entry* entries, uint32_t count);
    // Jobs in file order, without overlaps, within the job table.
    bool suitsPipeline(const Entry* entries, uint32_t count) const;
    // The entries to load declare at most kMaxInflateRatio times the file.
    bool withinInflateBound(const Entry* entries, uint32_t count, uint32_t fileSize) const;
    bool filterEntry(const KxDTI* type, const char* entryPath) const;
    uint32_t entryQuality(uint32_t adjustment) const;
    void addDeclaredSize(uint32_t size);
    void fail(const char* reason, const char* detail) const;

    cResource* getEntryObject(uint32_t index) const { return getEntry(index); }

    cResource** mpEntries = nullptr;
    uint32_t mEntryCount = 0;
    uint32_t mDeclaredSize = 0;
    uint32_t mProcessedSize = 0;
    float mElapsedTime = 0.0f;
    bool mbEnciphered = false;
    // While loading: the archive whose load encloses this one's, or null.
    const rArchive* mpLoadParent = nullptr;
    // The innermost archive whose entries this thread loads.
    static thread_local rArchive* stpLoading;
};

// Inflates one entry at a time on the sequential path, reading the archive
// stream in 128 KiB chunks at multiples of 128 KiB through two buffers:
// the chunk in use and the next one, read ahead in the background. A chunk
// shared by consecutive entries is read once.
class rArchive::DecompressStream : public cInflateStream {
public:
    static constexpr uint32_t kChunkSize = 128 * 1024;

    explicit DecompressStream(KxStream* archiveStream);
    ~DecompressStream() override;

    // The buffers could be allocated.
    bool isReady() const { return mpBuffer[0] && mpBuffer[1]; }
    // Starts the entry at offset with its compressed and inflated sizes.
    bool reset(uint32_t offset, uint32_t compressedSize, uint32_t size);

protected:
    bool nextInput(const uint8_t** data, uint32_t* length) override;

private:
    // Makes the chunk the current buffer's; false when it cannot be read.
    bool loadChunk(uint32_t chunk);
    // Starts the background read of the chunk after the current one.
    void readAhead();
    void finishReadAhead();

    static constexpr uint32_t kNoChunk = 0xFFFFFFFF;

    KxStream* mpStream;
    KxAllocator* mpAllocator;
    uint32_t mStreamSize;
    // Where the archive stream stands; unknown until the first seek.
    uint32_t mStreamPosition = kNoChunk;
    uint8_t* mpBuffer[2] = {};
    uint32_t mChunk[2] = {kNoChunk, kNoChunk};
    uint32_t mValid[2] = {};
    uint32_t mCurrent = 0;
    bool mbReadPending = false;
    // The entry: next compressed byte to hand out and the end of its data.
    uint32_t mPosition = 0;
    uint32_t mEnd = 0;
};
