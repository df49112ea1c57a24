#pragma once
#include <cstdint>

#include "engine/core/base/string.h"
#include "engine/core/base/time.h"
#include "engine/core/object/object.h"
#include "platform/async_read.h"
#include "platform/directory_listing.h"

class KxAllocator;

// How a sector-aligned read of n bytes at a position splits at 2048-byte
// boundaries: a head from the first, partly wanted sector, a middle run of
// whole sectors read straight into the destination, and a tail from the
// last, partly wanted sector. Counts of 0 mean the piece is absent.
struct KxSectorSplit {
    uint32_t headSector; // file offset of the head's sector
    uint32_t headSkip;   // bytes of that sector before the wanted ones
    uint32_t headCount;
    uint32_t middleOffset;
    uint32_t middleCount;
    uint32_t tailSector;
    uint32_t tailCount;

    static KxSectorSplit plan(uint32_t position, uint32_t n);
};

// The engine's file object: every file the engine opens is one, normally
// read or written through a KxFileStream. Paths are engine texts: Shift-JIS
// names with backslashes between them; each call into the platform layer
// gets them as UTF-8 with slashes (a text that is not valid Shift-JIS keeps
// its bytes), and listed names come back as Shift-JIS. A file that
// cannot be opened, read or written ends the program with the fatal error
// "Failed open file. %s %d\n" (exit code 1). Owned by whoever created it and
// used by one thread at a time.
//
// The module's static operations (existence, copy, move, delete, folders,
// listings) report failure by false and leave the error in getLastError.
class KxFile : public KxObject {
    KX_DTI_DECLARE(KxFile)

public:
    enum Mode : uint32_t {
        MODE_CLOSED = 16,
        MODE_READ = 17,
        MODE_READ_SECTOR = 18, // whole 2048-byte sectors, with a background variant
        MODE_WRITE_NEW = 19,
        MODE_WRITE = 20, // existing or new file
        MODE_READ_WRITE_NEW = 21,
        MODE_READ_WRITE = 22, // existing or new file
    };

    // Seek origins. The end origin counts back from the end in every mode.
    enum Origin : uint32_t { ORIGIN_BEGIN = 1, ORIGIN_CURRENT = 2, ORIGIN_END = 3 };

    static constexpr uint32_t kSectorSize = 2048;
    // Path buffers hold 259 characters and a terminator.
    static constexpr uint32_t kMaxPath = 260;

    class FileInfo;

    // A closed file.
    KxFile();
    // Opens the first platform-variant candidate of the path that exists,
    // else the path itself. A null path leaves the file closed.
    KxFile(const char* path, uint32_t mode);
    ~KxFile() override;
    KxFile(const KxFile&) = delete;
    KxFile& operator=(const KxFile&) = delete;

    // Closes what is open and opens the path; true, or the fatal error.
    virtual bool open(const char* path, uint32_t mode);
    // As open, but a file that cannot be opened leaves it closed and
    // answers false (the error stays in getError).
    bool tryOpen(const char* path, uint32_t mode);
    // Waits for a pending background read first.
    virtual void close();
    // Sector mode: stops at the size learnt at open and returns the bytes
    // actually delivered, fewer when the file has shrunk or cannot be read.
    virtual uint32_t read(void* destination, uint32_t n);
    // Sector mode: reads the head and tail at once and the middle in the
    // background, and returns the count requested. When the head or tail
    // cannot be read, everything is read at once and the bytes actually
    // delivered are returned. Other modes read synchronously.
    virtual uint32_t readAsync(void* destination, uint32_t n);
    // Waits for a pending background read. When it delivered less than
    // asked, the position moves back to the first byte that did not arrive
    // and the error is kept.
    virtual void wait();
    // A background read is still running.
    virtual bool isBusy();
    virtual uint32_t write(const void* source, uint32_t n);
    // The new position; 0 for an unknown origin. A target before the start
    // becomes 0; in sector mode a target past the size becomes the size.
    virtual uint32_t seek(int32_t offset, uint32_t origin);
    virtual uint32_t tell();
    virtual uint32_t getSize();
    // Cuts or extends the file to the size; the position stays.
    virtual void setEnd(uint32_t size);
    virtual bool isReadable();
    virtual bool isWritable();
    virtual bool isAsync();
    virtual bool isReadMode(uint32_t mode);
    virtual bool isWriteMode(uint32_t mode);
    virtual bool isAsyncMode(uint32_t mode);

    uint32_t getMode() const { return mMode; }
    // The path as opened; empty while closed.
    const char* getName() const { return mName; }
    // The error number of the file's last system call.
    uint32_t getError() const { return mLastError; }

    // Copies the path into the buffer of kMaxPath characters and returns
    // it. Over-long paths and paths with two separators in a row (after a
    // leading network "\\") give the empty text, so the call using it fails.
    static const char* checkPath(const char* path, char* buffer);

    static bool exists(const char* path);
    static bool deleteFile(const char* path);
    // Replaces an existing target.
    static bool copyFile(const char* from, const char* to);
    // Never replaces an existing target.
    static bool moveFile(const char* from, const char* to);
    // False when the path already exists.
    static bool createDirectory(const char* path);
    // Creates every missing folder of the path's folder part (a file name
    // at the end is not created), outermost first; true when the folder
    // exists afterwards.
    static bool createDirectoryChain(const char* path);
    // Deletes the folder's files and folders, leaving entries whose names
    // begin with '.' (and so the folder holding them); true when the
    // folder is gone afterwards or never existed.
    static bool deleteDirectory(const char* path);
    // With a pattern, starts a listing in the entry; without, continues it.
    // True while an entry was delivered.
    static bool findFiles(FileInfo* info, const char* pattern);

    // Remembers at most 259 characters (false when the text is longer);
    // relative paths resolve against the remembered text. The process's
    // own working directory is never changed.
    static bool setCurrentDirectory(const char* path);
    static const char* getCurrentDirectory();
    // The per-user data folder ($XDG_DATA_HOME or ~/.local/share); the
    // empty text when it cannot be had.
    static const char* getLocalAppDataFolder();
    // The per-user settings folder ($XDG_CONFIG_HOME or ~/.config); the
    // empty text when it cannot be had.
    static const char* getUserConfigFolder();

    // The engine path as the platform layer takes it: UTF-8 names with '/'
    // between them; the empty text when it does not fit.
    static void toSystemPath(const char* path, char (&out)[kMaxPath * 3]);

    // The error number of the calling thread's last static operation.
    static uint32_t getLastError();

private:
    uint32_t readSectors(uint8_t* destination, uint32_t n, bool background);
    // Reads the sector at the offset into the sector buffer and copies
    // count bytes from skip; returns the bytes copied.
    uint32_t readThroughSector(uint32_t sector, uint32_t skip, uint32_t count, uint8_t* destination);
    uint32_t readRun(uint8_t* destination, uint32_t offset, uint32_t count);

    int mHandle = -1;
    uint32_t mMode = MODE_CLOSED;
    // Size learnt at open and position, both kept by the file in sector mode.
    uint32_t mSize = 0;
    uint32_t mPosition = 0;
    char mName[kMaxPath] = {};
    uint8_t* mpSector = nullptr; // sector mode: kSectorSize bytes
    KxAllocator* mpSectorAllocator = nullptr;
    uint32_t mLastError = 0;

    // The background read of a middle run, and where it belongs.
    platform::AsyncRead mAsync;
    bool mbAsyncPending = false;
    uint32_t mAsyncOffset = 0;
    uint32_t mAsyncCount = 0;
};

// One directory entry of a listing (KxFile::findFiles); an open listing is
// closed when the entry is destroyed or starts another.
class KxFile::FileInfo : public KxObject {
    KX_DTI_DECLARE(FileInfo)

public:
    enum FileAttr : uint32_t {
        ATTR_FOLDER = 1,
        ATTR_ARCHIVE = 2,
        ATTR_HIDDEN = 4,
        ATTR_NORMAL = 8,
        ATTR_READONLY = 16,
        ATTR_SYSTEM = 32,
    };

    // Every entry read-only: the name, size, attributes, the computed type
    // and the three times.
    void registerProperties(KxPropertyList* list) override;

    // "Folder" for a folder; otherwise the text after the first '.' of the
    // name, or the empty text when the name has none or begins with it.
    const char* getType() const;

    KxString mName;
    uint64_t mSize = 0;
    uint32_t mAttr = 0;
    // Local calendar time read back as standard time.
    KxTime mCreation;
    KxTime mLastAccess;
    KxTime mLastWrite;

private:
    friend class KxFile;
    platform::DirectoryListing mListing;
    uint32_t mError = 0;
};
